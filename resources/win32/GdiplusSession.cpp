/*
 * Starts GDI+ and installs its notification hook in the constructor, then undoes both in reverse
 * order in the destructor. Two flags record how far the start got, so only steps that succeeded
 * are undone.
 */
#include "resources/win32/GdiplusSession.h"

CGdiplusSession::CGdiplusSession() noexcept
{
    Gdiplus::GdiplusStartupInput input;
    input.GdiplusVersion = 1;
    input.DebugEventCallback = nullptr;
    input.SuppressBackgroundThread = TRUE;
    input.SuppressExternalCodecs = FALSE;
    Gdiplus::GdiplusStartupOutput output{};
    // On failure both flags stay false and the destructor does nothing.
    if (Gdiplus::GdiplusStartup(&m_dwToken, &input, &output) != Gdiplus::Ok) {
        return;
    }
    m_bStarted = true;
    // Without the background thread, GDI+ wants the hook called on ours.
    if (output.NotificationHook != nullptr && output.NotificationHook(&m_dwHookToken) == Gdiplus::Ok) {
        m_bHooked = true;
        m_pfnUnhook = output.NotificationUnhook;
    }
}

CGdiplusSession::~CGdiplusSession()
{
    if (m_bHooked && m_pfnUnhook != nullptr) {
        m_pfnUnhook(m_dwHookToken);
    }
    if (m_bStarted) {
        Gdiplus::GdiplusShutdown(m_dwToken);
    }
}
