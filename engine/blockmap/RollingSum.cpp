#include "RollingSum.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr size_t kStep = 16;

// a = sum of x[i], weighted = sum of i * x[i], both modulo 2^32.
void Sums(const unsigned char* data, size_t length, uint32_t& a, uint32_t& weighted)
{
    uint32_t sum = 0, near = 0;
    size_t i = 0;
#if defined(__SSE2__)
    // 16 bytes a step, as the publisher's tool runs this over every byte it reads: the
    // byte sum S_c of step c by psadbw, the sum of j * x[16c + j] by pmaddwd, and the
    // sum of c * S_c as steps * total - (the sum of the running totals after each step).
    const __m128i zero = _mm_setzero_si128();
    const __m128i low = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
    const __m128i high = _mm_setr_epi16(8, 9, 10, 11, 12, 13, 14, 15);
    __m128i total = zero, runningTotals = zero, weights = zero;
    for (; i + kStep <= length; i += kStep) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        total = _mm_add_epi64(total, _mm_sad_epu8(bytes, zero));
        runningTotals = _mm_add_epi64(runningTotals, total);
        weights = _mm_add_epi32(weights, _mm_madd_epi16(_mm_unpacklo_epi8(bytes, zero), low));
        weights = _mm_add_epi32(weights, _mm_madd_epi16(_mm_unpackhi_epi8(bytes, zero), high));
    }
    alignas(16) uint64_t totals[2], running[2];
    alignas(16) uint32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(totals), total);
    _mm_store_si128(reinterpret_cast<__m128i*>(running), runningTotals);
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), weights);
    sum = static_cast<uint32_t>(totals[0] + totals[1]);
    const uint64_t steps = i / kStep;
    near = static_cast<uint32_t>(kStep * (steps * (totals[0] + totals[1]) - (running[0] + running[1]))) + lanes[0]
           + lanes[1] + lanes[2] + lanes[3];
#endif
    for (; i < length; ++i) {
        sum += data[i];
        near += static_cast<uint32_t>(i) * data[i];
    }
    a = sum;
    weighted = near;
}

} // namespace

void RollingSum::Start(const unsigned char* data, size_t length)
{
    // b = sum of (length - i) * x[i] = length * a - sum of i * x[i].
    uint32_t a = 0, weighted = 0;
    Sums(data, length, a, weighted);
    m_a = a;
    m_b = static_cast<uint32_t>(length) * a - weighted;
    m_length = static_cast<uint32_t>(length);
}
