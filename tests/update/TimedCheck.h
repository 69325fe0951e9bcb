#pragma once
// A version check that is expected to fail, timed: for the tests of the
// bounds that end it (over the simulated machine and over usblp).

#include "tests/support/DebugCapture.h"
#include "update/VersionCheck.h"

#include <gtest/gtest.h>

#include <chrono>

// Runs CheckDeviceVersion: it must report the failure and write pszLine.
// How long it took.
inline std::chrono::steady_clock::duration TimedFailingCheck(const wchar_t* pszLine)
{
    CDebugCapture capture;
    const auto tpStart = std::chrono::steady_clock::now();
    int nError = 0;
    EXPECT_EQ(CheckDeviceVersion(&nError), 0);
    const auto took = std::chrono::steady_clock::now() - tpStart;
    EXPECT_EQ(nError, 1);
    EXPECT_EQ(capture.Text(), pszLine);
    return took;
}
