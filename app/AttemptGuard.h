#pragma once
// What the program holds while a transfer attempt runs. A machine that
// loses its stream half way stays in update mode with a broken image, so
// for the attempt's length a termination request waits (it is noted and
// honoured when the attempt has ended), and the system neither sleeps nor
// shuts down. Outside an attempt a termination request ends the program at
// once.

#include <cstdint>

#include "app/AppPlatform.h"

class CAttemptGuard {
public:
    // hMain: the main window, which answers the system's end-session query.
    explicit CAttemptGuard(std::uintptr_t hMain);
    // Lets termination requests through again; one that came during the
    // attempt ends the program here.
    ~CAttemptGuard();
    CAttemptGuard(const CAttemptGuard&) = delete;
    CAttemptGuard& operator=(const CAttemptGuard&) = delete;

private:
    CStayAwake m_stayAwake;
};

// The handlers of requests from outside, for WatchProcessRequests: a
// deferred termination request is remembered until the attempt's end (or
// honoured at once when none runs); a call from another copy brings the
// main window to the front. UI thread.
void OnEndRequest(int nCode);
void OnToFrontRequest();
