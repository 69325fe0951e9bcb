#pragma once
// A real program started from a test under Wine, its standard output and
// standard error read through pipes.

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <string>

class CProgram {
public:
    // Starts exe with the command line's arguments strArgs, in exe's folder.
    CProgram(const std::filesystem::path& exe, const std::wstring& strArgs);
    // Ends the program if it still runs.
    ~CProgram();
    CProgram(const CProgram&) = delete;
    CProgram& operator=(const CProgram&) = delete;

    bool IsStarted() const noexcept { return m_bStarted; }
    DWORD Id() const noexcept { return m_pi.dwProcessId; }
    bool HasEnded();
    // Waits for its end, reading its output meanwhile (a full pipe would
    // stop it); false on time-out.
    bool WaitEnd(std::chrono::milliseconds msTimeout);
    DWORD ExitCode() const;
    // What it wrote so far: all of it once it has ended. The pipes are not
    // read to their end, which a process the program started (Wine's
    // desktop process, started by a first window) may hold open.
    const std::string& Err();
    const std::string& Out();

private:
    void ReadPipes();

    PROCESS_INFORMATION m_pi{};
    bool m_bStarted = false;
    HANDLE m_hErr = nullptr;
    HANDLE m_hOut = nullptr;
    std::string m_strErr;
    std::string m_strOut;
};
