#pragma once
// The lifetime of GDI+ for the process: started without its background
// thread, so the notification hook is called instead, and stopped in the
// destructor. Every GDI+ object must be gone before the session ends.

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

class CGdiplusSession {
public:
    CGdiplusSession() noexcept;
    ~CGdiplusSession();
    CGdiplusSession(const CGdiplusSession&) = delete;
    CGdiplusSession& operator=(const CGdiplusSession&) = delete;

    // False when GdiplusStartup failed; images then fail to load.
    bool IsStarted() const noexcept { return m_bStarted; }

private:
    ULONG_PTR m_dwToken = 0;
    ULONG_PTR m_dwHookToken = 0;
    bool m_bStarted = false;
    bool m_bHooked = false;
    Gdiplus::NotificationUnhookProc m_pfnUnhook = nullptr;
};
