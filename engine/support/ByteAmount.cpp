/*
 * Formats a byte count in decimal units, dividing by 1000 until the value is below 1000 or TB is
 * reached, with one decimal place.
 */
#include "ByteAmount.h"

#include <cstdio>

namespace {

constexpr double kStep = 1000.0;

} // namespace

std::string ByteAmount(uint64_t bytes)
{
    if (bytes < kStep)
        return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    const char* const units[] = {"kB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes) / kStep;
    size_t unit = 0;
    // Example: 1,500,000 bytes gives 1500.0 kB, then 1.5 after one division, so "1.5 MB".
    while (value >= kStep && unit + 1 < sizeof units / sizeof units[0]) {
        value /= kStep;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
    return text;
}
