/*
 * Keeps the first application object constructed reachable, so framework code can find its main
 * window.
 */
#include "ui/fw/FwApp.h"

namespace {
CFwApp* g_pApp = nullptr;
}

CFwApp::CFwApp() noexcept
{
    // The first one is the application object (the global).
    if (g_pApp == nullptr)
        g_pApp = this;
}

CFwApp::~CFwApp()
{
    // A second object going must not unregister the first.
    if (g_pApp == this)
        g_pApp = nullptr;
}

bool CFwApp::InitInstance()
{
    return true;
}

int CFwApp::ExitInstance()
{
    return m_nExitStatus;
}

CFwApp* CFwApp::Get() noexcept
{
    return g_pApp;
}

CFwWnd* FwGetMainWnd() noexcept
{
    return g_pApp != nullptr ? g_pApp->m_pMainWnd : nullptr;
}
