// Which mirror each file of a run asks first when the manifest weighs its mirrors.
// Each file goes to the mirror furthest behind its share of the bytes handed out so far
// (stride scheduling), so a run gives every mirror its share of the bytes to within one
// file, whatever the order or sizes of the files; a mirror of weight 0 gets none first.
// Ties go to the mirror earlier in a tie order drawn per run by weight, so that players
// who fetch a single file spread too. Called by the scheduler at the start of its Run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

// The mirrors in a random order in which each comes next with a chance in proportion to
// its weight among those left; those of weight 0 last, in manifest order.
std::vector<size_t> WeightedOrder(const std::vector<uint32_t>& weights, std::mt19937_64& random);

// Per file, the index of its first mirror. sizes: what each file will fetch, none where
// unknown (counted as the mean of the known). tieOrder: a permutation of the mirrors.
// A weight past 2^20 counts as 2^20.
// With no positive weight, every file starts at the first.
std::vector<size_t> SpreadFiles(const std::vector<uint32_t>& weights,
                                const std::vector<std::optional<uint64_t>>& sizes,
                                const std::vector<size_t>& tieOrder);

// SpreadFiles with a tie order drawn from the system's random source.
std::vector<size_t> SpreadFiles(const std::vector<uint32_t>& weights,
                                const std::vector<std::optional<uint64_t>>& sizes);
