#pragma once
// CFwThread: one owned worker thread with a stop request, whose end can be
// awaited with a time limit.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

class CFwThread {
public:
    CFwThread() = default;
    // Requests the stop and waits for the thread to end.
    ~CFwThread();
    CFwThread(const CFwThread&) = delete;
    CFwThread& operator=(const CFwThread&) = delete;

    // Runs fn on a new thread with the thread's stop token. False when the
    // thread cannot be started or one was started already. An exception
    // that leaves fn ends the thread, not the process: it is written to
    // the debugger output.
    bool Start(std::function<void(std::stop_token)> fn);
    bool IsStarted() const noexcept { return m_thread.joinable(); }
    // Waits until the thread has returned from fn, at most nMilliseconds.
    // True when it has (or none was started).
    bool Wait(unsigned nMilliseconds);
    // Asks fn to end early (its stop token); returns at once.
    void RequestStop() noexcept { m_thread.request_stop(); }

private:
    struct SDone {
        std::mutex mutex;
        std::condition_variable cv;
        bool bDone = false;
    };
    // Declared first, so it goes last: the thread ends before it.
    std::unique_ptr<SDone> m_pDone = std::make_unique<SDone>();
    std::jthread m_thread;
};
