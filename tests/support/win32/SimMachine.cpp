#include "tests/support/SimMachine.h"

#include "tests/support/SimRegistry.h"

#include <windows.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>

// The machine is a message-mode named pipe with two instances, one for
// each handle the channel opens. The host writes on one and reads on the
// other; replies go to both (the write side never reads them).

namespace {

using Clock = std::chrono::steady_clock;

constexpr DWORD CB_MESSAGE_MAX = 1u << 20;
constexpr DWORD CB_PIPE_BUFFER = 1u << 16;

struct SInstance {
    HANDLE hPipe = INVALID_HANDLE_VALUE;
    HANDLE hEvent = nullptr;
    OVERLAPPED ov{};
    bool bConnected = false;
    bool bPending = false;
    std::vector<std::uint8_t> buffer;
};

} // namespace

struct CSimMachine::Impl {
    SSimScenario scenario;
    std::wstring strInterface;
    std::wstring strPipe;
    SInstance arrInst[2];
    HANDLE hWake = nullptr;
    std::thread thread;

    mutable std::mutex mutex;
    mutable std::condition_variable cv;
    bool bStop = false;
    bool bRefusing = false;
    bool bGone = false;
    std::vector<std::uint8_t> arrBytes;
    std::vector<std::uint32_t> arrSizes;
    std::size_t nBytes = 0;
    std::size_t nConnections = 0;
    int nConnected = 0;
    std::deque<std::pair<Clock::time_point, std::string>> queueReplies;
    CSimMachine* pOwner = nullptr;

    bool CreateInstance(SInstance& inst)
    {
        inst.hPipe = ::CreateNamedPipeW(strPipe.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                        PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 2, CB_PIPE_BUFFER,
                                        CB_PIPE_BUFFER, 0, nullptr);
        inst.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        inst.buffer.resize(CB_MESSAGE_MAX);
        return inst.hPipe != INVALID_HANDLE_VALUE && inst.hEvent != nullptr;
    }

    // Starts waiting for a host on the instance; true when one is there.
    void Listen(SInstance& inst)
    {
        inst.ov = OVERLAPPED{};
        inst.ov.hEvent = inst.hEvent;
        ::ResetEvent(inst.hEvent);
        inst.bPending = false;
        if (::ConnectNamedPipe(inst.hPipe, &inst.ov)) {
            OnConnected(inst);
            return;
        }
        const DWORD dwError = ::GetLastError();
        if (dwError == ERROR_PIPE_CONNECTED) {
            OnConnected(inst);
        } else if (dwError == ERROR_IO_PENDING) {
            inst.bPending = true;
        }
    }

    void OnConnected(SInstance& inst)
    {
        bool bRefuse;
        {
            std::lock_guard lock(mutex);
            ++nConnections;
            bRefuse = bRefusing;
            if (!bRefuse) {
                inst.bConnected = true;
                ++nConnected;
            }
        }
        cv.notify_all();
        if (bRefuse) {
            ::DisconnectNamedPipe(inst.hPipe);
            Listen(inst);
            return;
        }
        StartRead(inst);
    }

    void StartRead(SInstance& inst)
    {
        inst.ov = OVERLAPPED{};
        inst.ov.hEvent = inst.hEvent;
        ::ResetEvent(inst.hEvent);
        DWORD dwRead = 0;
        inst.bPending = false;
        if (::ReadFile(inst.hPipe, inst.buffer.data(), CB_MESSAGE_MAX, &dwRead, &inst.ov)) {
            // Completed at once: the event is set, the loop picks it up.
            inst.bPending = true;
            return;
        }
        if (::GetLastError() == ERROR_IO_PENDING) {
            inst.bPending = true;
            return;
        }
        Drop(inst);
    }

    // The host went away from this instance.
    void Drop(SInstance& inst)
    {
        if (inst.bConnected) {
            std::lock_guard lock(mutex);
            inst.bConnected = false;
            --nConnected;
        }
        cv.notify_all();
        ::DisconnectNamedPipe(inst.hPipe);
        if (!bGone) {
            Listen(inst);
        }
    }

    void OnEvent(SInstance& inst)
    {
        DWORD dwCount = 0;
        const BOOL bOk = ::GetOverlappedResult(inst.hPipe, &inst.ov, &dwCount, FALSE);
        inst.bPending = false;
        if (!inst.bConnected) {
            if (bOk) {
                OnConnected(inst);
            } else {
                Listen(inst);
            }
            return;
        }
        if (!bOk) {
            Drop(inst);
            return;
        }
        if (OnRecord(inst.buffer.data(), dwCount)) {
            StartRead(inst);
        }
    }

    // False when the machine dropped the host.
    bool OnRecord(const std::uint8_t* pData, std::size_t cb)
    {
        bool bDrop = false;
        bool bVanish = false;
        {
            std::lock_guard lock(mutex);
            arrSizes.push_back(static_cast<std::uint32_t>(cb));
            const std::size_t nLimit = std::min(scenario.nStopAfterBytes, scenario.nVanishAfterBytes);
            std::size_t cbKeep = cb;
            if (nLimit != SIM_UNLIMITED && nBytes + cb >= nLimit) {
                cbKeep = nLimit - nBytes;
                bDrop = true;
                bVanish = scenario.nVanishAfterBytes <= scenario.nStopAfterBytes;
                bRefusing = true;
            }
            if (scenario.bKeepBytes) {
                arrBytes.insert(arrBytes.end(), pData, pData + cbKeep);
            }
            nBytes += cbKeep;
            if (cb == 2 && pData[0] == 'F' && pData[1] == 'G' && scenario.nReplyDelayMs != SIM_NEVER) {
                queueReplies.emplace_back(Clock::now() + std::chrono::milliseconds(scenario.nReplyDelayMs),
                                          scenario.strReply);
            }
        }
        cv.notify_all();
        if (!bDrop) {
            return true;
        }
        if (bVanish) {
            SimUnplug(pOwner);
            bGone = true;
        }
        for (SInstance& inst : arrInst) {
            if (inst.bPending) {
                ::CancelIo(inst.hPipe);
                DWORD dw = 0;
                ::GetOverlappedResult(inst.hPipe, &inst.ov, &dw, TRUE);
                inst.bPending = false;
            }
            Drop(inst);
            if (bGone) {
                ::CloseHandle(inst.hPipe);
                inst.hPipe = INVALID_HANDLE_VALUE;
            }
        }
        return false;
    }

    void SendToHost(const std::string& strReply)
    {
        for (SInstance& inst : arrInst) {
            if (!inst.bConnected) {
                continue;
            }
            OVERLAPPED ov{};
            ov.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
            DWORD dwWritten = 0;
            if (!::WriteFile(inst.hPipe, strReply.data(), static_cast<DWORD>(strReply.size()), &dwWritten, &ov) &&
                ::GetLastError() == ERROR_IO_PENDING) {
                ::GetOverlappedResult(inst.hPipe, &ov, &dwWritten, TRUE);
            }
            ::CloseHandle(ov.hEvent);
        }
    }

    void Run()
    {
        bool bRetry = false;
        for (;;) {
            DWORD dwWaitMs = INFINITE;
            {
                std::lock_guard lock(mutex);
                if (bStop) {
                    return;
                }
                if (!queueReplies.empty()) {
                    const auto ms =
                        std::chrono::ceil<std::chrono::milliseconds>(queueReplies.front().first - Clock::now());
                    dwWaitMs = static_cast<DWORD>(std::max<std::chrono::milliseconds::rep>(0, ms.count()));
                }
            }
            HANDLE arrWait[3] = {hWake};
            SInstance* arrFor[3] = {nullptr};
            DWORD nWait = 1;
            for (SInstance& inst : arrInst) {
                if (inst.bPending) {
                    arrFor[nWait] = &inst;
                    arrWait[nWait++] = inst.hEvent;
                }
            }
            const DWORD dwWait = ::WaitForMultipleObjects(nWait, arrWait, FALSE, bRetry ? 10 : dwWaitMs);
            bRetry = false;
            if (dwWait > WAIT_OBJECT_0 && dwWait < WAIT_OBJECT_0 + nWait) {
                OnEvent(*arrFor[dwWait - WAIT_OBJECT_0]);
            }
            for (;;) {
                std::string strReply;
                {
                    std::lock_guard lock(mutex);
                    if (queueReplies.empty() || queueReplies.front().first > Clock::now()) {
                        break;
                    }
                    // The host's read handle may not be taken in yet.
                    if (nConnected < 2) {
                        bRetry = true;
                        break;
                    }
                    strReply = std::move(queueReplies.front().second);
                    queueReplies.pop_front();
                }
                SendToHost(strReply);
            }
        }
    }
};

CSimMachine::CSimMachine(SSimScenario scenario) : m_pImpl(std::make_unique<Impl>())
{
    Impl& impl = *m_pImpl;
    impl.pOwner = this;
    impl.scenario = std::move(scenario);
    const unsigned nNumber = SimNextNumber();
    impl.strInterface = SimInterfacePath(impl.scenario, nNumber);
    impl.strPipe = L"\\\\.\\pipe\\quelt-sim-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                   std::to_wstring(nNumber);
    impl.hWake = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (impl.hWake == nullptr) {
        throw std::runtime_error("simulated machine event");
    }
    if (impl.scenario.bRefuseOpen) {
        impl.bGone = true;
    } else {
        for (SInstance& inst : impl.arrInst) {
            if (!impl.CreateInstance(inst)) {
                throw std::runtime_error("simulated machine pipe");
            }
            impl.Listen(inst);
        }
    }
    impl.thread = std::thread([&impl] { impl.Run(); });
    SimRegister(this);
}

CSimMachine::~CSimMachine()
{
    SimUnregister(this);
    Impl& impl = *m_pImpl;
    {
        std::lock_guard lock(impl.mutex);
        impl.bStop = true;
    }
    ::SetEvent(impl.hWake);
    impl.thread.join();
    for (SInstance& inst : impl.arrInst) {
        if (inst.hPipe != INVALID_HANDLE_VALUE) {
            if (inst.bPending) {
                ::CancelIo(inst.hPipe);
                DWORD dw = 0;
                ::GetOverlappedResult(inst.hPipe, &inst.ov, &dw, TRUE);
            }
            ::CloseHandle(inst.hPipe);
        }
        if (inst.hEvent != nullptr) {
            ::CloseHandle(inst.hEvent);
        }
    }
    ::CloseHandle(impl.hWake);
}

void CSimMachine::Plug()
{
    SimPlug(this);
}

void CSimMachine::Unplug()
{
    SimUnplug(this);
}

std::wstring CSimMachine::InterfacePath() const
{
    return m_pImpl->strInterface;
}

std::wstring CSimMachine::NodePath() const
{
    return m_pImpl->strPipe;
}

void CSimMachine::Send(std::string_view bytes)
{
    {
        std::lock_guard lock(m_pImpl->mutex);
        m_pImpl->queueReplies.emplace_back(Clock::now(), std::string(bytes));
    }
    ::SetEvent(m_pImpl->hWake);
}

std::vector<std::uint8_t> CSimMachine::Bytes() const
{
    std::lock_guard lock(m_pImpl->mutex);
    return m_pImpl->arrBytes;
}

std::vector<std::uint32_t> CSimMachine::WriteSizes() const
{
    std::lock_guard lock(m_pImpl->mutex);
    return m_pImpl->arrSizes;
}

std::size_t CSimMachine::ByteCount() const
{
    std::lock_guard lock(m_pImpl->mutex);
    return m_pImpl->nBytes;
}

const std::size_t SIM_CONNECTIONS_PER_OPEN = 2;

std::size_t CSimMachine::Connections() const
{
    std::lock_guard lock(m_pImpl->mutex);
    return m_pImpl->nConnections;
}

bool CSimMachine::WaitForBytes(std::size_t n, std::chrono::milliseconds msTimeout) const
{
    std::unique_lock lock(m_pImpl->mutex);
    return m_pImpl->cv.wait_for(lock, msTimeout, [&] { return m_pImpl->nBytes >= n; });
}

bool CSimMachine::WaitForConnected(bool bConnected, std::chrono::milliseconds msTimeout) const
{
    std::unique_lock lock(m_pImpl->mutex);
    // Connected means both handles of an open channel are there.
    return m_pImpl->cv.wait_for(lock, msTimeout,
                                [&] { return bConnected ? m_pImpl->nConnected == 2 : m_pImpl->nConnected == 0; });
}

void CSimMachine::ClearRecord()
{
    std::lock_guard lock(m_pImpl->mutex);
    m_pImpl->arrBytes.clear();
    m_pImpl->arrSizes.clear();
    m_pImpl->nBytes = 0;
}
