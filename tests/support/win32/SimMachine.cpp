#include "tests/support/SimMachine.h"

#include "tests/support/SimRecord.h"
#include "tests/support/SimRegistry.h"

#include <windows.h>

#include <algorithm>
#include <stdexcept>
#include <thread>

// The machine is a message-mode named pipe with two instances, one for
// each handle the channel opens. The host writes on one and reads on the
// other; replies go to both (the write side never reads them).
//
// The inbound buffer is 0 bytes: a host's write completes only once the
// machine has read the whole record, and the machine reads no further than
// it takes, so a write it does not take stays pending until it drops the
// host (and then fails).

namespace {

constexpr DWORD CB_READ_MAX = 1u << 20;
// Replies to the write side are never read: they need room to stay in.
constexpr DWORD CB_OUT_BUFFER = 1u << 16;
constexpr DWORD CB_IN_BUFFER = 0;
// How often an instance that is not read is looked at for a new record or
// a host that went away (nothing signals either without a read).
constexpr DWORD WATCH_MS = 20;

// Owns its pipe and event: a pending request is ended before they close.
struct SInstance {
    SInstance() = default;
    SInstance(const SInstance&) = delete;
    SInstance& operator=(const SInstance&) = delete;
    ~SInstance()
    {
        if (hPipe != INVALID_HANDLE_VALUE) {
            if (bPending) {
                ::CancelIo(hPipe);
                DWORD dw = 0;
                ::GetOverlappedResult(hPipe, &ov, &dw, TRUE);
            }
            ::CloseHandle(hPipe);
        }
        if (hEvent != nullptr) {
            ::CloseHandle(hEvent);
        }
    }

    HANDLE hPipe = INVALID_HANDLE_VALUE;
    HANDLE hEvent = nullptr;
    OVERLAPPED ov{};
    bool bConnected = false;
    bool bPending = false;
    // Connected, but the machine takes nothing more: no read is issued.
    bool bWatching = false;
    std::vector<std::uint8_t> buffer;
    // The record read so far (a read of a record larger than the buffer,
    // or one cut at the machine's limit, ends with ERROR_MORE_DATA).
    std::vector<std::uint8_t> message;
};

}  // namespace

struct CSimMachine::Impl {
    explicit Impl(CSimRecord& rec) : record(rec) {}
    ~Impl()
    {
        if (hWake != nullptr) {
            ::CloseHandle(hWake);
        }
    }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    CSimRecord& record;
    SSimScenario scenario;
    std::wstring strInterface;
    std::wstring strPipe;
    SInstance arrInst[2];
    HANDLE hWake = nullptr;
    std::thread thread;

    // The machine vanished (or never could be opened): no instance listens.
    bool bGone = false;
    CSimMachine* pOwner = nullptr;

    bool CreateInstance(SInstance& inst)
    {
        inst.hPipe = ::CreateNamedPipeW(strPipe.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                        PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 2, CB_OUT_BUFFER,
                                        CB_IN_BUFFER, 0, nullptr);
        inst.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        inst.buffer.resize(CB_READ_MAX);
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
        if (!record.OnConnect()) {
            ::DisconnectNamedPipe(inst.hPipe);
            Listen(inst);
            return;
        }
        inst.bConnected = true;
        inst.message.clear();
        StartRead(inst);
    }

    // Reads at most what the machine still takes of the current record.
    void StartRead(SInstance& inst)
    {
        const std::size_t nAllowance = record.Allowance();
        const std::size_t nLeft = nAllowance == SIM_UNLIMITED ? CB_READ_MAX : nAllowance - inst.message.size();
        inst.bPending = false;
        if (nLeft == 0) {
            inst.bWatching = true;
            return;
        }
        inst.bWatching = false;
        inst.ov = OVERLAPPED{};
        inst.ov.hEvent = inst.hEvent;
        ::ResetEvent(inst.hEvent);
        DWORD dwRead = 0;
        const DWORD cbRead = static_cast<DWORD>(std::min<std::size_t>(nLeft, CB_READ_MAX));
        const BOOL bOk = ::ReadFile(inst.hPipe, inst.buffer.data(), cbRead, &dwRead, &inst.ov);
        const DWORD dwError = bOk ? ERROR_SUCCESS : ::GetLastError();
        if (bOk || dwError == ERROR_IO_PENDING || dwError == ERROR_MORE_DATA) {
            // Ended at once or not: the event is set when it ends, and the
            // loop takes the outcome from there.
            inst.bPending = true;
            return;
        }
        Drop(inst);
    }

    // The host went away from this instance, or the machine dropped it.
    // The record hears of it only once the instance listens again, so a
    // host told "no connection" can reopen at once.
    void Drop(SInstance& inst)
    {
        if (inst.bPending) {
            ::CancelIo(inst.hPipe);
            DWORD dw = 0;
            ::GetOverlappedResult(inst.hPipe, &inst.ov, &dw, TRUE);
            inst.bPending = false;
        }
        const bool bWasConnected = inst.bConnected;
        inst.bConnected = false;
        inst.bWatching = false;
        inst.message.clear();
        ::DisconnectNamedPipe(inst.hPipe);
        if (bGone) {
            ::CloseHandle(inst.hPipe);
            inst.hPipe = INVALID_HANDLE_VALUE;
        } else {
            Listen(inst);
        }
        if (bWasConnected) {
            record.OnDisconnect();
        }
    }

    void OnEvent(SInstance& inst)
    {
        DWORD dwCount = 0;
        const BOOL bOk = ::GetOverlappedResult(inst.hPipe, &inst.ov, &dwCount, FALSE);
        const DWORD dwError = bOk ? ERROR_SUCCESS : ::GetLastError();
        inst.bPending = false;
        if (!inst.bConnected) {
            if (bOk) {
                OnConnected(inst);
            } else {
                Listen(inst);
            }
            return;
        }
        if (!bOk && dwError != ERROR_MORE_DATA) {
            Drop(inst);
            return;
        }
        inst.message.insert(inst.message.end(), inst.buffer.begin(),
                            inst.buffer.begin() + static_cast<std::ptrdiff_t>(dwCount));
        if (bOk) {
            const std::size_t cb = inst.message.size();
            OnRecord(inst, cb);
            return;
        }
        // More of the record waits. Past the machine's limit it stays
        // unread: the host's write does not complete.
        if (record.Allowance() != SIM_UNLIMITED && inst.message.size() >= record.Allowance()) {
            OnRecord(inst, inst.message.size() + BytesLeftInRecord(inst));
            return;
        }
        StartRead(inst);
    }

    DWORD BytesLeftInRecord(const SInstance& inst) const
    {
        DWORD dwAvail = 0;
        DWORD dwLeft = 0;
        if (!::PeekNamedPipe(inst.hPipe, nullptr, 0, nullptr, &dwAvail, &dwLeft)) {
            return 0;
        }
        return dwLeft;
    }

    // A record of cbWrite bytes arrived, of which inst.message was read.
    void OnRecord(SInstance& inst, std::size_t cbWrite)
    {
        const CSimRecord::SWriteOutcome outcome = record.OnWrite(inst.message.data(), inst.message.size(), cbWrite);
        inst.message.clear();
        if (outcome.bDrop) {
            if (outcome.bVanish) {
                SimUnplug(pOwner);
                bGone = true;
            }
            for (SInstance& other : arrInst) {
                Drop(other);
            }
            return;
        }
        if (outcome.bStall) {
            // Stays connected; a read pending elsewhere would take a write.
            for (SInstance& other : arrInst) {
                if (other.bPending && other.bConnected) {
                    ::CancelIo(other.hPipe);
                    DWORD dw = 0;
                    ::GetOverlappedResult(other.hPipe, &other.ov, &dw, TRUE);
                    other.bPending = false;
                    other.bWatching = true;
                }
            }
            inst.bWatching = true;
            return;
        }
        StartRead(inst);
    }

    // An instance that is not read: a host that went away is dropped; a
    // record that arrives is one the machine takes nothing of.
    bool Watch(SInstance& inst)
    {
        DWORD dwAvail = 0;
        DWORD dwLeft = 0;
        if (!::PeekNamedPipe(inst.hPipe, nullptr, 0, nullptr, &dwAvail, &dwLeft)) {
            Drop(inst);
            return true;
        }
        // A machine that resumed after a stall reads again.
        if (!record.Stalls() && record.Allowance() > inst.message.size()) {
            StartRead(inst);
            return true;
        }
        if (dwAvail > 0 && !record.Stalls()) {
            OnRecord(inst, dwLeft);
            return true;
        }
        return false;
    }

    // Takes in every event pending now; true when there was one.
    bool Drain()
    {
        bool bAny = false;
        for (SInstance& inst : arrInst) {
            if (inst.bPending && ::WaitForSingleObject(inst.hEvent, 0) == WAIT_OBJECT_0) {
                OnEvent(inst);
                bAny = true;
            } else if (inst.bConnected && inst.bWatching && Watch(inst)) {
                bAny = true;
            }
        }
        return bAny;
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
        while (!record.StopRequested()) {
            const auto msNext = record.TimeToNextReply();
            DWORD dwWaitMs = msNext ? static_cast<DWORD>(msNext->count()) : INFINITE;
            if (bRetry) {
                dwWaitMs = 10;
            }
            HANDLE arrWait[3] = {hWake};
            DWORD nWait = 1;
            for (SInstance& inst : arrInst) {
                if (inst.bPending) {
                    arrWait[nWait++] = inst.hEvent;
                }
                if (inst.bConnected && inst.bWatching) {
                    dwWaitMs = std::min(dwWaitMs, WATCH_MS);
                }
            }
            ::WaitForMultipleObjects(nWait, arrWait, FALSE, dwWaitMs);
            // One wait reports one event: take in all of them, and then
            // every host action before a sync request has been seen.
            for (std::uint64_t nSync = record.SyncWanted();; nSync = record.SyncWanted()) {
                while (Drain()) {
                }
                record.SyncDone(nSync);
                if (record.SyncWanted() == nSync) {
                    break;
                }
            }
            // Both host handles must be there: the read one may not be
            // taken in yet.
            while (const auto reply = record.PopDueReply(2)) {
                SendToHost(*reply);
                record.ReplyDone();
            }
            // A reply still due waits for the host's handles: look again soon.
            const auto msLeft = record.TimeToNextReply();
            bRetry = msLeft && msLeft->count() == 0;
        }
    }
};

CSimMachine::CSimMachine(SSimScenario scenario)
    : m_pRecord(std::make_unique<CSimRecord>(scenario)), m_pImpl(std::make_unique<Impl>(*m_pRecord))
{
    Impl& impl = *m_pImpl;
    impl.pOwner = this;
    impl.scenario = std::move(scenario);
    const unsigned nNumber = SimNextNumber();
    impl.strInterface = SimInterfacePath(impl.scenario, nNumber);
    impl.strPipe =
        L"\\\\.\\pipe\\quelt-sim-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(nNumber);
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
    impl.record.RequestStop();
    ::SetEvent(impl.hWake);
    impl.thread.join();
}

std::wstring CSimMachine::InterfacePath() const
{
    return m_pImpl->strInterface;
}

std::wstring CSimMachine::NodePath() const
{
    return m_pImpl->strPipe;
}

std::optional<int> CSimMachine::OpenNode() const
{
    // A named pipe is a path the channel's CreateFileW opens.
    return std::nullopt;
}

void CSimMachine::Send(std::string_view bytes)
{
    m_pRecord->QueueReply(std::string(bytes));
    ::SetEvent(m_pImpl->hWake);
}

void CSimMachine::WakeTransport() const
{
    ::SetEvent(m_pImpl->hWake);
}

const std::size_t SIM_CONNECTIONS_PER_OPEN = 2;
const std::size_t SIM_HIDDEN_BYTES = 0;
