#include "ReleaseStatePlatform.h"

bool SystemUtcTime(std::tm fields, std::time_t& time)
{
    // Before 1970 (or past 3000) the system gives no time at all.
    time = _mkgmtime(&fields);
    return time != static_cast<std::time_t>(-1);
}

bool SystemUtcFields(std::time_t time, std::tm& fields)
{
    return gmtime_s(&fields, &time) == 0;
}
