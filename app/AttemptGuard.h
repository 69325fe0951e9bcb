#pragma once
// What the program holds while a transfer attempt runs. A machine that
// loses its stream half way stays in update mode with a broken image, so
// for the attempt's length a termination request waits (it is noted and
// honoured when the attempt has ended), and the system neither sleeps nor
// shuts down. Outside an attempt a termination request ends the program at
// once.

#include <cstdint>

#include "app/AppPlatform.h"
#include "ui/PopupDlg.h"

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

// The worker of a transfer attempt as the pop-up is to run it: pfnWorker,
// with its run noted for the end of the process. The attempt must not
// depend on the window system: when the process is made to end while the
// worker runs (std::exit, as Qt's X11 plug-in does when the display's
// connection breaks; its Wayland plug-in calls _exit, which this cannot
// see), the end waits for the worker, whose writes and settle wait are
// bounded, and the process ends with the status of what the attempt did
// (sent: the update's restart unconfirmed; otherwise failed), with a
// debugger line.
PFN_POPUP_WORKER WatchedWorker(PFN_POPUP_WORKER pfnWorker);

// The handlers of requests from outside, for WatchProcessRequests: a
// deferred termination request is remembered until the attempt's end (or
// honoured at once when none runs); a call from another copy brings the
// main window to the front. UI thread.
void OnEndRequest(int nCode);
void OnToFrontRequest();
