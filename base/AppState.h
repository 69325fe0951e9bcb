#pragma once
// The state that the layers share: the chosen language block and the
// package's path and version text. The application object (app/QueltApp.h)
// is built on it, so the layers below the application read and write it
// here without knowing the application.

#include <cstdint>

#include "base/Limits.h"

class CAppState {
public:
    // Zero-filled: both texts are empty until package discovery fills them,
    // and they are never cleared afterwards.
    CAppState() noexcept = default;
    // A current state that goes away stops being current.
    ~CAppState();
    CAppState(const CAppState&) = delete;
    CAppState& operator=(const CAppState&) = delete;

    // Resource-id base of the chosen language (primary language id << 8).
    std::uint16_t m_wLangBase = 0;
    // Full path of the firmware package.
    wchar_t m_szFirmwareFile[CCH_MAX_PATH] = {};
    // Version text derived from the package name, such as "V1.20".
    wchar_t m_szFirmwareVer[CCH_FIRMWARE_VER] = {};

    // The process's state: the application object's once it has made its
    // own current (during static construction), else a standalone state
    // that programs without an application object (layer tests) use.
    static CAppState& Get() noexcept;

protected:
    // Makes this object the process's state unless another one already is;
    // called by the application object's constructor (the global one is
    // constructed first, so a second object, as in a test, takes nothing).
    void MakeCurrent() noexcept;
};
