/*
 * Runs one function on an owned std::jthread and lets a caller wait for its end with a time limit,
 * which join does not offer. The worker sets a flag under a mutex as its last step and Wait sleeps
 * on that flag. The destructor requests a stop and then joins without a limit, so fn has to heed
 * its stop token.
 */
#include "ui/fw/FwThread.h"

#include "base/BasePlatform.h"

#include <chrono>
#include <exception>
#include <string>
#include <system_error>

namespace {

// What an exception that reached the top of a worker thread says.
void ReportEscaped(const char* pszWhat) noexcept
{
    try {
        std::wstring strText = L"[ERROR] The worker thread ended with an exception";
        if (pszWhat != nullptr) {
            strText += L": ";
            for (const char* p = pszWhat; *p != '\0'; ++p)
                strText.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*p)));
        }
        strText += L".\n";
        DebugOutput(strText.c_str());
    } catch (...) {
        DebugOutput(L"[ERROR] The worker thread ended with an exception.\n");
    }
}

}  // namespace

CFwThread::~CFwThread()
{
    if (m_thread.joinable()) {
        m_thread.request_stop();
        m_thread.join();
    }
}

bool CFwThread::Start(std::function<void(std::stop_token)> fn)
{
    // A thread that has finished stays joinable until it is joined, so a second Start fails even
    // after fn has returned.
    if (m_thread.joinable() || !fn)
        return false;
    try {
        // Captures the SDone object, not this: it outlives the join, so the reference stays valid
        // for the worker's last steps.
        m_thread = std::jthread([&done = *m_pDone, fn = std::move(fn)](std::stop_token stop) {
            // The thread's boundary: nothing may pass it, or the process
            // ends (std::terminate) in the middle of a transfer.
            try {
                fn(std::move(stop));
            } catch (const std::exception& e) {
                ReportEscaped(e.what());
            } catch (...) {
                ReportEscaped(nullptr);
            }
            // Reached after a normal return and after a caught exception alike, so a failed worker
            // also ends a Wait.
            std::lock_guard lock(done.mutex);
            done.bDone = true;
            done.cv.notify_all();
        });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

bool CFwThread::Wait(unsigned nMilliseconds)
{
    if (!m_thread.joinable())
        return true;
    std::unique_lock lock(m_pDone->mutex);
    return m_pDone->cv.wait_for(lock, std::chrono::milliseconds(nMilliseconds), [this] { return m_pDone->bDone; });
}
