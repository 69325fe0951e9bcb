#pragma once
// The application object and the state that the subsystems share.

#include <cstddef>
#include <cstdint>

#include "ui/fw/FwApp.h"

// Capacities of the fixed text buffers, terminator included.
inline constexpr std::size_t CCH_MAX_PATH = 260;
inline constexpr std::size_t CCH_FIRMWARE_VER = 256;

class CQueltApp : public CFwApp {
public:
    // Zero-fills the state: both texts are empty until package discovery
    // fills them, and they are never cleared afterwards.
    CQueltApp() noexcept;
    ~CQueltApp() override;
    CQueltApp(const CQueltApp&) = delete;
    CQueltApp& operator=(const CQueltApp&) = delete;

    // Start-up: chooses the language block, runs the wizard modally and
    // destroys it (with every picture it holds). Returns false: no message
    // loop follows, the process ends.
    bool InitInstance() override;

    // Resource-id base of the chosen language (primary language id << 8).
    std::uint16_t m_wLangBase = 0;
    // Full path of the firmware package.
    wchar_t m_szFirmwareFile[CCH_MAX_PATH] = {};
    // Version text derived from the package name, such as "V1.20".
    wchar_t m_szFirmwareVer[CCH_FIRMWARE_VER] = {};
};

// The one application object, alive for the whole process.
extern CQueltApp theApp;
