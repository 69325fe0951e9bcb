/*
 * Starts a program with its standard output and error on two pipes and gathers what it writes into
 * two strings. The pipes are emptied only on request: HasEnded, WaitEnd, Err and Out go through
 * ReadPipes, which appends what is waiting. A program still running when the object goes is
 * terminated.
 */
#include "tests/support/win32/ProgramRun.h"

#include <thread>

namespace {

// Reads what the pipe holds now, without waiting for more.
void ReadAvailable(HANDLE hPipe, std::string& strTo)
{
    DWORD cbAvailable = 0;
    // ReadFile would block on an empty pipe, so a read asks for no more than the peek reported:
    // 1300 waiting bytes come as 512, 512 and 276.
    while (hPipe != nullptr && PeekNamedPipe(hPipe, nullptr, 0, nullptr, &cbAvailable, nullptr) && cbAvailable > 0) {
        char buf[512];
        DWORD cb = 0;
        if (!ReadFile(hPipe, buf, cbAvailable < sizeof buf ? cbAvailable : DWORD{sizeof buf}, &cb, nullptr) || cb == 0)
            return;
        strTo.append(buf, cb);
    }
}

}  // namespace

CProgram::CProgram(const std::filesystem::path& exe, const std::wstring& strArgs)
{
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE hWriteErr = nullptr;
    if (!CreatePipe(&m_hErr, &hWriteErr, &sa, 0))
        return;
    // Both ends are created inheritable; the program is to get only the write end.
    SetHandleInformation(m_hErr, HANDLE_FLAG_INHERIT, 0);
    HANDLE hWriteOut = nullptr;
    if (!CreatePipe(&m_hOut, &hWriteOut, &sa, 0)) {
        CloseHandle(hWriteErr);
        return;
    }
    SetHandleInformation(m_hOut, HANDLE_FLAG_INHERIT, 0);
    std::wstring strCommand = L"\"" + exe.wstring() + L"\"" + (strArgs.empty() ? L"" : L" " + strArgs);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = hWriteOut;
    si.hStdError = hWriteErr;
    m_bStarted = CreateProcessW(exe.wstring().c_str(), strCommand.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                exe.parent_path().wstring().c_str(), &si, &m_pi) != FALSE;
    // The program holds its own inherited copies; left open here, these would keep the pipes from
    // ever breaking.
    CloseHandle(hWriteErr);
    CloseHandle(hWriteOut);
}

CProgram::~CProgram()
{
    if (m_bStarted) {
        if (WaitForSingleObject(m_pi.hProcess, 0) == WAIT_TIMEOUT) {
            TerminateProcess(m_pi.hProcess, 99);
            WaitForSingleObject(m_pi.hProcess, 10000);
        }
        CloseHandle(m_pi.hThread);
        CloseHandle(m_pi.hProcess);
    }
    if (m_hErr != nullptr)
        CloseHandle(m_hErr);
    if (m_hOut != nullptr)
        CloseHandle(m_hOut);
}

bool CProgram::HasEnded()
{
    ReadPipes();
    return m_bStarted && WaitForSingleObject(m_pi.hProcess, 0) == WAIT_OBJECT_0;
}

bool CProgram::WaitEnd(std::chrono::milliseconds msTimeout)
{
    const auto tEnd = std::chrono::steady_clock::now() + msTimeout;
    while (!HasEnded()) {
        // Checked after HasEnded, so a zero time-out still looks once.
        if (!m_bStarted || std::chrono::steady_clock::now() >= tEnd)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The program may have written between the last read in HasEnded and its end.
    ReadPipes();
    return true;
}

DWORD CProgram::ExitCode() const
{
    DWORD dw = 0;
    GetExitCodeProcess(m_pi.hProcess, &dw);
    return dw;
}

const std::string& CProgram::Err()
{
    ReadPipes();
    return m_strErr;
}

const std::string& CProgram::Out()
{
    ReadPipes();
    return m_strOut;
}

void CProgram::ReadPipes()
{
    ReadAvailable(m_hErr, m_strErr);
    ReadAvailable(m_hOut, m_strOut);
}
