#include "app/QueltApp.h"

#include <algorithm>
#include <iterator>

CQueltApp::CQueltApp() noexcept
{
    std::fill(std::begin(m_szFirmwareFile), std::end(m_szFirmwareFile), L'\0');
    std::fill(std::begin(m_szFirmwareVer), std::end(m_szFirmwareVer), L'\0');
}

CQueltApp theApp;
