// The system's UTC calendar, one file a system (ReleaseStatePosix.cpp,
// ReleaseStateWin32.cpp): included by ReleaseState's own files only.
#pragma once

#include <ctime>

// The time of fields read as UTC (timegm, _mkgmtime), fields outside their ranges
// carried over as the system does; false when the system cannot give it.
bool SystemUtcTime(std::tm fields, std::time_t& time);
// time's UTC calendar fields; false when the system cannot give them.
bool SystemUtcFields(std::time_t time, std::tm& fields);
