#include "ReleaseStatePlatform.h"

#include <cerrno>

bool SystemUtcTime(std::tm fields, std::time_t& time)
{
    // -1 is also a time (a second before 1970): only errno tells it from a failure.
    errno = 0;
    time = timegm(&fields);
    return time != static_cast<std::time_t>(-1) || errno == 0;
}

bool SystemUtcFields(std::time_t time, std::tm& fields)
{
    return gmtime_r(&time, &fields) != nullptr;
}
