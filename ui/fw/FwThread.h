#pragma once
// CFwThread: one worker thread whose end can be awaited with a time limit.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class CFwThread {
public:
    CFwThread() = default;
    // Waits for the thread to end.
    ~CFwThread();
    CFwThread(const CFwThread&) = delete;
    CFwThread& operator=(const CFwThread&) = delete;

    // Runs fn on a new thread. False when the thread cannot be started or
    // one was started already.
    bool Start(std::function<void()> fn);
    bool IsStarted() const noexcept { return m_thread.joinable(); }
    // Waits until the thread has returned from fn, at most nMilliseconds.
    // True when it has (or none was started).
    bool Wait(unsigned nMilliseconds);

private:
    std::mutex m_mutex;
    std::condition_variable m_cvDone;
    bool m_bDone = false;
    std::thread m_thread;
};
