// Which transfers of a multiplexed mirror may send their requests, from the local port
// of the connection libcurl gave each: one past what the shared connection takes is held
// back; a connection that takes no more while it carries fewer is closing and hands
// over; a request sent again leaves its first connection. Each row is a run of joins
// and leaves of numbered transfers, with what each join answers and how many the
// shared connection then carries.
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SharedConnection.h"

namespace {

constexpr int kA = 40001; // local ports of three connections
constexpr int kB = 40002;
constexpr int kC = 40003;
constexpr int kLeave = 0; // a step's port: the transfer leaves

struct Step {
    int transfer;
    int port;
    bool taken; // Join's answer (a leave: unused)
    int carried;
};

struct Scenario {
    const char* name;
    bool multiplexed;
    std::vector<Step> steps;
};

// The name alone, so that the test's name holds no addresses that change each build.
void PrintTo(const Scenario& scenario, std::ostream* out)
{
    *out << scenario.name;
}

const Scenario kScenarios[] = {
    {"FullConnectionHoldsTheNextBack", true,
     {{0, kA, true, 1}, {1, kA, true, 2}, {2, kA, true, 3}, {3, kB, false, 3}}},
    {"StaysFullAtTheSameCount", true,
     {{0, kA, true, 1}, {1, kA, true, 2}, {2, kB, false, 2}, {0, kLeave, true, 1}, {3, kA, true, 2},
      {4, kB, false, 2}}},
    {"ClosingConnectionHandsOver", true,
     {{0, kA, true, 1}, {1, kA, true, 2}, {2, kA, true, 3}, {3, kB, false, 3}, {0, kLeave, true, 2},
      {3, kB, true, 1}, {1, kLeave, true, 1}, {4, kB, true, 2}}},
    {"RequestSentAgainLeavesItsFirstConnection", true,
     {{0, kA, true, 1}, {1, kA, true, 2}, {2, kB, false, 2}, {0, kC, true, 1}, {1, kLeave, true, 1},
      {5, kC, true, 2}}},
    {"EndedTransferIsNoLongerCarried", true, {{0, kA, true, 1}, {0, kLeave, true, 0}, {1, kB, true, 1}}},
    {"ConnectionATransferTakesEvery", false, {{0, kA, true, 1}, {1, kB, true, 1}, {2, kC, true, 1}}},
};

class SharedConnectionTest : public ::testing::TestWithParam<Scenario> {};

TEST_P(SharedConnectionTest, AnswersEachJoin)
{
    const Scenario& scenario = GetParam();
    SharedConnection connection;
    std::vector<SharedConnection::Place> places(8);
    for (size_t i = 0; i < scenario.steps.size(); ++i) {
        const Step& step = scenario.steps[i];
        SCOPED_TRACE("step " + std::to_string(i));
        if (step.port == kLeave) {
            connection.Leave(places[step.transfer]);
        } else {
            EXPECT_EQ(connection.Join(places[step.transfer], step.port, scenario.multiplexed), step.taken);
        }
        EXPECT_EQ(connection.Carried(), step.carried);
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, SharedConnectionTest, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });

} // namespace
