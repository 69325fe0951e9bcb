#include "ui/fw/FwThread.h"

#include <chrono>
#include <system_error>

CFwThread::~CFwThread()
{
    if (m_thread.joinable())
        m_thread.join();
}

bool CFwThread::Start(std::function<void()> fn)
{
    if (m_thread.joinable() || !fn)
        return false;
    try {
        m_thread = std::thread([this, fn = std::move(fn)] {
            fn();
            std::lock_guard lock(m_mutex);
            m_bDone = true;
            m_cvDone.notify_all();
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
    std::unique_lock lock(m_mutex);
    return m_cvDone.wait_for(lock, std::chrono::milliseconds(nMilliseconds), [this] { return m_bDone; });
}
