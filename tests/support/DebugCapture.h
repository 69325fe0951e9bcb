#pragma once
// Collects what the code under test writes with DebugOutput.

#include <memory>
#include <string>

class CDebugCapture {
public:
    // Starts collecting.
    CDebugCapture();
    ~CDebugCapture();
    CDebugCapture(const CDebugCapture&) = delete;
    CDebugCapture& operator=(const CDebugCapture&) = delete;

    // Stops collecting (once) and gives everything written meanwhile.
    std::wstring Text();

    struct Impl;

private:
    std::unique_ptr<Impl> m_pImpl;
};
