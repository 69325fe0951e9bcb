// quelt-demo.exe's command line for real under Wine: a package named by a
// path outside the ANSI code page (a Greek folder name) is sent whole to
// the simulated machine, as Quelt.exe takes such a path.

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/TempDir.h"

namespace {

using namespace std::chrono_literals;

// Runs the demo with a wide command line; its standard output, or "" when
// it did not end in time. nExit: its exit code.
std::string RunDemo(const std::wstring& strArgs, DWORD& dwExit)
{
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE hRead = nullptr, hWrite = nullptr;
    if (!CreatePipe(&hRead, &hWrite, &sa, 0))
        return {};
    SetHandleInformation(hRead, HANDLE_FLAG_INHERIT, 0);
    const std::wstring strExe = std::filesystem::path(QUELT_DEMO_EXE).wstring();
    std::wstring strCommand = L"\"" + strExe + L"\" " + strArgs;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = hWrite;
    si.hStdError = hWrite;
    PROCESS_INFORMATION pi{};
    const BOOL bStarted = CreateProcessW(strExe.c_str(), strCommand.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    CloseHandle(hWrite);
    std::string strOut;
    if (bStarted) {
        // Read until the demo closes its end (it ends).
        std::thread reader([&] {
            char buf[512];
            DWORD cb = 0;
            while (ReadFile(hRead, buf, sizeof buf, &cb, nullptr) && cb > 0)
                strOut.append(buf, cb);
        });
        if (WaitForSingleObject(pi.hProcess, 240000) != WAIT_OBJECT_0)
            TerminateProcess(pi.hProcess, 99);
        reader.join();
        GetExitCodeProcess(pi.hProcess, &dwExit);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    CloseHandle(hRead);
    return strOut;
}

TEST(DemoCommandLine, PackageOutsideTheAnsiCodePageIsSentWhole)
{
    CTempDir dir;
    std::string strPackage(5000, '\0');
    for (std::size_t i = 0; i < strPackage.size(); ++i)
        strPackage[i] = static_cast<char>((i * 7 + 3) & 0xFF);
    const std::filesystem::path pathPackage = dir.WriteFile(std::filesystem::path(L"\u03A0\u03B1\u03BA\u03AD\u03C4\u03BF") / L"KORVI_Ver1.20.bin", strPackage);
    const std::filesystem::path pathPictures = dir.Path() / L"pictures";
    DWORD dwExit = 99;
    const std::string strOut = RunDemo(L"--scenario success --walkthrough \"" + pathPictures.wstring() + L"\" \"" +
                                           pathPackage.wstring() + L"\"",
                                       dwExit);
    EXPECT_EQ(dwExit, 0u) << strOut;
    EXPECT_NE(strOut.find("the wizard ended with OK"), std::string::npos) << strOut;
    EXPECT_NE(strOut.find("the machine received 5002 bytes; the package arrived intact"), std::string::npos) << strOut;
}

}  // namespace
