#include "MirrorSpread.h"

#include <algorithm>
#include <queue>
#include <utility>

namespace {

// Costs are counted in units of at most this many in all, and a weight counts up to the
// other, so that a unit count times a weight stays inside 64 bits.
constexpr uint64_t kMostUnits = uint64_t(1) << 40;
constexpr uint32_t kMostWeight = uint32_t(1) << 20;

struct Load {
    uint64_t assigned; // units handed to the mirror so far
    uint32_t weight;
    size_t rank; // its place in the tie order
    size_t mirror;
};

// For the queue: a comes out after b when a is less far behind its share (assigned per
// weight), or as far and later in the tie order.
bool ComesAfter(const Load& a, const Load& b)
{
    const uint64_t aShare = a.assigned * b.weight, bShare = b.assigned * a.weight;
    return aShare != bShare ? aShare > bShare : a.rank > b.rank;
}

std::vector<uint64_t> CostUnits(const std::vector<std::optional<uint64_t>>& sizes)
{
    uint64_t known = 0, knownBytes = 0;
    for (const auto& size : sizes) {
        if (size) {
            ++known;
            knownBytes += std::min(*size, kMostUnits);
        }
    }
    const uint64_t unknownSize = known > 0 ? knownBytes / known : 0;
    std::vector<uint64_t> costs;
    uint64_t total = 0;
    for (const auto& size : sizes) {
        costs.push_back(std::min(size ? *size : unknownSize, kMostUnits));
        total += costs.back();
    }
    const uint64_t unit = std::max<uint64_t>(1, (total + kMostUnits - 1) / kMostUnits);
    // A request costs a mirror something whatever its size: so that empty files spread too.
    for (uint64_t& cost : costs)
        cost = std::max<uint64_t>(1, cost / unit);
    return costs;
}

} // namespace

std::vector<size_t> WeightedOrder(const std::vector<uint32_t>& weights, std::mt19937_64& random)
{
    // Each mirror draws a waiting time at the rate of its weight and the mirrors line up
    // by it: the first is drawn in proportion to weight, and so on among those left
    // (Efraimidis and Spirakis), in one sort however many mirrors there are.
    std::vector<std::pair<double, size_t>> drawn;
    for (size_t i = 0; i < weights.size(); ++i) {
        if (weights[i] > 0)
            drawn.emplace_back(std::exponential_distribution<double>(weights[i])(random), i);
    }
    std::sort(drawn.begin(), drawn.end());
    std::vector<size_t> order;
    for (const auto& [wait, mirror] : drawn)
        order.push_back(mirror);
    for (size_t i = 0; i < weights.size(); ++i) {
        if (weights[i] == 0)
            order.push_back(i);
    }
    return order;
}

std::vector<size_t> SpreadFiles(const std::vector<uint32_t>& weights,
                                const std::vector<std::optional<uint64_t>>& sizes,
                                const std::vector<size_t>& tieOrder)
{
    std::priority_queue<Load, std::vector<Load>, decltype(&ComesAfter)> behind(&ComesAfter);
    for (size_t rank = 0; rank < tieOrder.size(); ++rank) {
        const size_t mirror = tieOrder[rank];
        if (weights[mirror] > 0)
            behind.push(Load{0, std::min(weights[mirror], kMostWeight), rank, mirror});
    }
    if (behind.empty())
        return std::vector<size_t>(sizes.size(), 0);
    std::vector<size_t> first;
    first.reserve(sizes.size());
    for (const uint64_t cost : CostUnits(sizes)) {
        Load next = behind.top();
        behind.pop();
        first.push_back(next.mirror);
        next.assigned += cost;
        behind.push(next);
    }
    return first;
}

std::vector<size_t> SpreadFiles(const std::vector<uint32_t>& weights,
                                const std::vector<std::optional<uint64_t>>& sizes)
{
    std::random_device source;
    std::mt19937_64 random((static_cast<uint64_t>(source()) << 32) ^ source());
    return SpreadFiles(weights, sizes, WeightedOrder(weights, random));
}
