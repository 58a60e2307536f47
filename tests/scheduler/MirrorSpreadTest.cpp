// Which mirror each file of a weighted run asks first: the counts per mirror for files
// of one size, and for any sizes and any tie order no mirror further from its share of
// the bytes than one file.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MirrorSpread.h"

namespace {

using Sizes = std::vector<std::optional<uint64_t>>;

Sizes Same(size_t files, uint64_t bytes)
{
    return Sizes(files, bytes);
}

// pairs of a big file and a small one.
Sizes Alternating(size_t pairs, uint64_t big, uint64_t small)
{
    Sizes sizes;
    for (size_t i = 0; i < pairs; ++i) {
        sizes.push_back(big);
        sizes.push_back(small);
    }
    return sizes;
}

// One file of known size, then files of unknown size.
Sizes WithUnknown(uint64_t known, size_t unknown)
{
    Sizes sizes(1 + unknown, std::nullopt);
    sizes.front() = known;
    return sizes;
}

std::vector<size_t> Counts(const std::vector<size_t>& first, size_t mirrors)
{
    std::vector<size_t> counts(mirrors, 0);
    for (const size_t mirror : first)
        ++counts.at(mirror);
    return counts;
}

} // namespace

TEST(SpreadFiles, EachMirrorGetsItsShareToWithinOneFile)
{
    struct Case {
        const char* name;
        std::vector<uint32_t> weights;
        Sizes sizes;
        std::vector<size_t> tieOrder;
        std::vector<size_t> counts; // files per mirror; empty: sizes differ, only the bytes are bounded
        size_t firstMirror;         // of the first file
    } const cases[] = {
        {"1:1:1 over 30", {1, 1, 1}, Same(30, 50000), {0, 1, 2}, {10, 10, 10}, 0},
        {"1:1:1 from the tie order", {1, 1, 1}, Same(30, 50000), {2, 0, 1}, {10, 10, 10}, 2},
        {"3:1 over 30", {3, 1}, Same(30, 50000), {0, 1}, {22, 8}, 0},
        {"3:1 with the light one first", {3, 1}, Same(30, 50000), {1, 0}, {22, 8}, 1},
        {"3:1:1 over 30", {3, 1, 1}, Same(30, 50000), {0, 1, 2}, {18, 6, 6}, 0},
        {"weight 0 gets none first", {0, 1, 1}, Same(30, 50000), {1, 2, 0}, {0, 15, 15}, 1},
        {"one file", {1, 5}, Same(1, 50000), {1, 0}, {0, 1}, 1},
        {"empty files spread too", {1, 1}, Same(10, 0), {0, 1}, {5, 5}, 0},
        {"a big file and small ones", {1, 1}, {4000000, 100000, 100000, 100000, 100000, 100000, 100000}, {0, 1}, {}, 0},
        {"big and small in turn", {1, 1}, Alternating(10, 1000000, 1000), {0, 1}, {}, 0},
        {"sizes unknown count as the mean", {1, 1}, WithUnknown(1000000, 9), {0, 1}, {5, 5}, 0},
        {"mixed sizes 3:1:1", {3, 1, 1}, {9000000, 1, 70000, 2500000, 640000, 33, 1200000, 8, 400000, 5000000, 77777},
         {0, 1, 2}, {}, 0},
    };
    for (const Case& c : cases) {
        const std::vector<size_t> first = SpreadFiles(c.weights, c.sizes, c.tieOrder);
        ASSERT_EQ(first.size(), c.sizes.size()) << c.name;
        if (!c.counts.empty()) {
            EXPECT_EQ(Counts(first, c.weights.size()), c.counts) << c.name;
        }
        EXPECT_EQ(first.front(), c.firstMirror) << c.name;
        // The bound holds whatever breaks the ties: every order of the mirrors.
        std::vector<size_t> order = c.tieOrder;
        std::sort(order.begin(), order.end());
        do {
            const std::vector<size_t> spread = SpreadFiles(c.weights, c.sizes, order);
            uint64_t known = 0, knownCount = 0;
            for (const auto& size : c.sizes) {
                known += size.value_or(0);
                knownCount += size ? 1 : 0;
            }
            const uint64_t mean = knownCount > 0 ? known / knownCount : 0;
            uint64_t total = 0, largest = 0;
            std::vector<uint64_t> bytes(c.weights.size(), 0);
            for (size_t i = 0; i < spread.size(); ++i) {
                const uint64_t size = c.sizes[i].value_or(mean);
                bytes[spread[i]] += size;
                total += size;
                largest = std::max(largest, size);
            }
            uint64_t weightSum = 0;
            for (const uint32_t weight : c.weights)
                weightSum += weight;
            // One file, and the byte an empty one counts for.
            const double slack = static_cast<double>(largest) + 1.0;
            for (size_t m = 0; m < c.weights.size(); ++m) {
                const double share = static_cast<double>(total) * c.weights[m] / static_cast<double>(weightSum);
                EXPECT_LE(std::abs(static_cast<double>(bytes[m]) - share), slack) << c.name << ", mirror " << m;
            }
        } while (std::next_permutation(order.begin(), order.end()));
    }
}

// Players who fetch one file each spread by weight: the first of the tie order is drawn
// so; a mirror of weight 0 always comes last.
TEST(WeightedOrder, FirstDrawnByWeight)
{
    constexpr int kDraws = 20000;
    const std::vector<uint32_t> weights = {3, 0, 1, 1};
    std::mt19937_64 random(7);
    std::vector<int> first(weights.size(), 0);
    for (int i = 0; i < kDraws; ++i) {
        const std::vector<size_t> order = WeightedOrder(weights, random);
        ASSERT_EQ(order.size(), weights.size());
        EXPECT_EQ(order.back(), 1u);
        std::vector<size_t> sorted = order;
        std::sort(sorted.begin(), sorted.end());
        ASSERT_EQ(sorted, (std::vector<size_t>{0, 1, 2, 3}));
        ++first[order.front()];
    }
    // Shares 0.6, 0, 0.2, 0.2; each bound is over eight standard deviations away.
    EXPECT_NEAR(first[0] / double(kDraws), 0.6, 0.03);
    EXPECT_EQ(first[1], 0);
    EXPECT_NEAR(first[2] / double(kDraws), 0.2, 0.025);
    EXPECT_NEAR(first[3] / double(kDraws), 0.2, 0.025);
}
