#include "tests/support/SimMachine.h"

#include "tests/support/SimRecord.h"
#include "tests/support/SimRegistry.h"

#include <windows.h>

#include <stdexcept>
#include <thread>

// The machine is a message-mode named pipe with two instances, one for
// each handle the channel opens. The host writes on one and reads on the
// other; replies go to both (the write side never reads them).

namespace {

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
    explicit Impl(CSimRecord& rec) : record(rec) {}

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
        if (!record.OnConnect()) {
            ::DisconnectNamedPipe(inst.hPipe);
            Listen(inst);
            return;
        }
        inst.bConnected = true;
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
            inst.bConnected = false;
            record.OnDisconnect();
        }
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
        const CSimRecord::SWriteOutcome outcome = record.OnWrite(pData, cb);
        if (!outcome.bDrop) {
            return true;
        }
        if (outcome.bVanish) {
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
        while (!record.StopRequested()) {
            const auto msNext = record.TimeToNextReply();
            const DWORD dwWaitMs = msNext ? static_cast<DWORD>(msNext->count()) : INFINITE;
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
            if (dwWait > WAIT_OBJECT_0 && dwWait < WAIT_OBJECT_0 + nWait) {
                OnEvent(*arrFor[dwWait - WAIT_OBJECT_0]);
            }
            // Both host handles must be there: the read one may not be
            // taken in yet.
            while (const auto reply = record.PopDueReply(2)) {
                SendToHost(*reply);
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
    impl.record.RequestStop();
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
    m_pRecord->QueueReply(std::string(bytes));
    ::SetEvent(m_pImpl->hWake);
}

const std::size_t SIM_CONNECTIONS_PER_OPEN = 2;
