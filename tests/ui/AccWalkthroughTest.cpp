// What a screen-reader user hears: the demo's success scenario pressed
// through with real Enter presses, its windows read at every step from
// another process through the platform's accessibility interface
// (tests/ui/AccReader.h). The language is the one this run's environment
// names (LC_ALL), as the program takes it.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/ui/AccReader.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The first window whose tree satisfies the test, read over and over until
// one does or the time is up; the windows last read, for the message.
std::optional<AccTree> AwaitWindow(CAccProgram& program, const std::function<bool(const AccTree&)>& fnWanted,
                                   Clock::duration timeout, std::vector<AccTree>& listLast)
{
    const Clock::time_point tEnd = Clock::now() + timeout;
    do {
        listLast = program.ReadWindows();
        for (const AccTree& tree : listLast)
            if (!tree.empty() && fnWanted(tree))
                return tree;
        std::this_thread::sleep_for(50ms);
    } while (Clock::now() < tEnd);
    return std::nullopt;
}

TEST(AccReader, ReadsTheProgramsShownWindowsAndTheirObjects)
{
    CAccProgram program(QUELT_DEMO_EXE, {"--scenario", "success"});
    ASSERT_TRUE(program.Started());
    std::vector<AccTree> listLast;
    // The title shows by itself, then the connect screen: a window of
    // several objects (its shown buttons).
    const std::optional<AccTree> window =
        AwaitWindow(program, [](const AccTree& tree) { return tree.size() >= 2; }, 60s, listLast);
    ASSERT_TRUE(window.has_value()) << "the program's windows read:\n"
                                    << DescribeWindows(listLast) << "its output:\n"
                                    << (program.Wait(0), program.Output());
    std::cout << "the program's window:\n" << DescribeTree(*window);
    EXPECT_EQ(window->front().nDepth, 0);
    for (std::size_t i = 1; i < window->size(); ++i)
        EXPECT_GT((*window)[i].nDepth, 0) << DescribeTree(*window);
}

}  // namespace
