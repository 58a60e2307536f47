// Sets and clears the variables the program reads, the same way on every system.
#pragma once

#include <cstdlib>
#include <string>

inline void SetEnvironment(const char* name, const std::string& value)
{
#ifdef _WIN32
    _putenv_s(name, value.c_str());
#else
    setenv(name, value.c_str(), 1);
#endif
}

inline void ClearEnvironment(const char* name)
{
#ifdef _WIN32
    _putenv_s(name, ""); // an empty value removes it
#else
    unsetenv(name);
#endif
}
