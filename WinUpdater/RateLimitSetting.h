// The run's download rate limit, for the window and the console alike: --limit-rate
// (which main hands over before any run), else QUORV_LIMIT_RATE, else the user's
// setting limit-rate (UserSetting, beside the remembered game folder). A rate is
// written as for curl --limit-rate: a number of bytes a second, or with k, M or G
// after it, 1024-based (500k, 2M); 0 is no limit.
#pragma once

#include <cstdint>
#include <string>

// False, with why, when text is no rate the updater takes.
bool ParseRate(const std::string& text, uint64_t& bytesPerSecond, std::string& why);
// The command line's limit, for every run from then on.
void UseRateLimitFromCommandLine(uint64_t bytesPerSecond);
// The limit in force, 0 for none. A value that is no rate is not used (the next place
// is asked), and warning names it and where it was.
uint64_t RateLimitSetting(std::string& warning);
