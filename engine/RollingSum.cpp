#include "RollingSum.h"

namespace {

constexpr size_t kStep = 16;

} // namespace

void RollingSum::Start(const unsigned char* data, size_t length)
{
    // b = sum of (length - i) * x[i] = length * a - sum of i * x[i], the second taken 16
    // bytes at a time as base * (their sum) + sum of j * x[base + j]: small weights,
    // so no 32-bit multiply a byte (this runs over every byte make reads).
    uint32_t a = 0, weighted = 0;
    size_t i = 0;
    for (; i + kStep <= length; i += kStep) {
        const unsigned char* p = data + i;
        uint32_t sum = 0, near = 0;
        for (size_t j = 0; j < kStep; ++j) {
            sum += p[j];
            near += static_cast<uint32_t>(j) * p[j];
        }
        weighted += static_cast<uint32_t>(i) * sum + near;
        a += sum;
    }
    for (; i < length; ++i) {
        a += data[i];
        weighted += static_cast<uint32_t>(i) * data[i];
    }
    m_a = a;
    m_b = static_cast<uint32_t>(length) * a - weighted;
    m_length = static_cast<uint32_t>(length);
}
