#pragma once
// CFwThread: one worker thread whose end can be awaited with a time limit.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class CFwThread {
public:
    CFwThread() = default;
    // Waits for the thread to end, unless it was let go (Detach).
    ~CFwThread();
    CFwThread(const CFwThread&) = delete;
    CFwThread& operator=(const CFwThread&) = delete;

    // Runs fn on a new thread. False when the thread cannot be started or
    // one was started already. An exception that leaves fn ends the
    // thread, not the process: it is written to the debugger output.
    bool Start(std::function<void()> fn);
    bool IsStarted() const noexcept { return m_thread.joinable(); }
    // Waits until the thread has returned from fn, at most nMilliseconds.
    // True when it has (or none was started).
    bool Wait(unsigned nMilliseconds);
    // Lets a thread that has not ended run on by itself: nothing waits for
    // it any more. fn must not need anything the owner frees.
    void Detach();

private:
    // Shared with the thread, which may outlive this object once detached.
    struct SDone {
        std::mutex mutex;
        std::condition_variable cv;
        bool bDone = false;
    };
    std::shared_ptr<SDone> m_pDone = std::make_shared<SDone>();
    std::thread m_thread;
};
