// A bound on a wait that has no timeout of its own (a call into the user-interface
// thread, a thread join): if the guard is still alive when its time is up, the test
// process ends with a line naming what did not happen, instead of hanging.
#pragma once

#include <chrono>
#include <string>

class Deadline {
public:
    static constexpr std::chrono::seconds kDefault{60};
    explicit Deadline(std::string what, std::chrono::seconds limit = kDefault);
    ~Deadline();
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

private:
    unsigned long m_id;
};

// Ends the test process with the same kind of line; for waits that timed out.
[[noreturn]] void FailHung(const std::string& what, std::chrono::seconds limit);
