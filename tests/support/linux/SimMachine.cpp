#include "tests/support/SimMachine.h"

#include "base/linux/Utf8.h"
#include "device/linux/UniqueFd.h"
#include "tests/support/SimRecord.h"
#include "tests/support/SimRegistry.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <utility>

namespace {

constexpr std::size_t CB_RECORD_MAX = 1u << 20;

// The machine's own folder and its node in it, removed when it goes.
struct SNodeDir {
    SNodeDir() = default;
    SNodeDir(const SNodeDir&) = delete;
    SNodeDir& operator=(const SNodeDir&) = delete;
    ~SNodeDir()
    {
        if (!strDir.empty()) {
            ::unlink(strNode.c_str());
            ::rmdir(strDir.c_str());
        }
    }

    std::string strDir;
    std::string strNode;
};

}  // namespace

struct CSimMachine::Impl {
    explicit Impl(CSimRecord& rec) : record(rec) {}

    CSimRecord& record;
    SSimScenario scenario;
    std::wstring strInterface;
    SNodeDir dir;

    CUniqueFd fdListen;
    CUniqueFd fdConn;
    CUniqueFd fdWake;
    std::thread thread;

    CSimMachine* pOwner = nullptr;

    void Wake() const
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(fdWake.Get(), &one, sizeof one);
    }

    void Run();
    // Waits up to nWaitMs and takes in what is ready; true when there was
    // something.
    bool Step(int nWaitMs, std::vector<std::uint8_t>& buffer);
    void Accept();
    void Disconnect();
    void Receive(std::vector<std::uint8_t>& buffer);
    void OnOutcome(const CSimRecord::SWriteOutcome& outcome);
};

void CSimMachine::Impl::Accept()
{
    CUniqueFd fd(::accept4(fdListen.Get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!fd.IsValid()) {
        return;
    }
    // A new open replaces the old connection and forgets what it was owed,
    // before the host can see it connected.
    record.ClearReplies();
    const bool bReplacing = fdConn.IsValid();
    if (!record.OnConnect(bReplacing)) {
        return;
    }
    fdConn = std::move(fd);
}

void CSimMachine::Impl::Disconnect()
{
    if (fdConn.IsValid()) {
        fdConn.Reset();
        record.OnDisconnect();
    }
}

void CSimMachine::Impl::OnOutcome(const CSimRecord::SWriteOutcome& outcome)
{
    if (outcome.bDrop) {
        Disconnect();
        if (outcome.bVanish) {
            SimUnplug(pOwner);
            fdListen.Reset();
            ::unlink(dir.strNode.c_str());
        }
    }
}

// Takes the next record when the machine takes all of it; a record that
// crosses the machine's limit is only peeked at, so it is not taken from
// the host's send buffer.
void CSimMachine::Impl::Receive(std::vector<std::uint8_t>& buffer)
{
    const ssize_t nLength = ::recv(fdConn.Get(), buffer.data(), buffer.size(), MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
    if (nLength == 0 || (nLength < 0 && errno != EAGAIN && errno != EINTR)) {
        Disconnect();
        return;
    }
    if (nLength < 0) {
        return;
    }
    const auto cbWrite = static_cast<std::size_t>(nLength);
    const std::size_t cbRead = std::min(cbWrite, buffer.size());
    const std::size_t nAllowance = record.Allowance();
    if (cbWrite <= nAllowance) {
        [[maybe_unused]] const ssize_t n = ::recv(fdConn.Get(), buffer.data(), buffer.size(), MSG_DONTWAIT);
        OnOutcome(record.OnWrite(buffer.data(), cbRead, cbWrite));
        return;
    }
    OnOutcome(record.OnWrite(buffer.data(), std::min(cbRead, nAllowance), cbWrite));
}

bool CSimMachine::Impl::Step(int nWaitMs, std::vector<std::uint8_t>& buffer)
{
    // A stalled machine reads nothing but still sees its host go.
    const bool bReading = fdConn.IsValid() && !record.Stalls();
    const auto nConnEvents = static_cast<short>(bReading ? POLLIN : 0);
    pollfd fds[3] = {{fdWake.Get(), POLLIN, 0}, {fdListen.Get(), POLLIN, 0}, {fdConn.Get(), nConnEvents, 0}};
    if (::poll(fds, 3, nWaitMs) <= 0) {
        return false;
    }
    bool bHandled = false;
    if ((fds[0].revents & POLLIN) != 0) {
        std::uint64_t value = 0;
        [[maybe_unused]] const ssize_t n = ::read(fdWake.Get(), &value, sizeof value);
        bHandled = true;
    }
    if (fdListen.IsValid() && (fds[1].revents & POLLIN) != 0) {
        Accept();
        bHandled = true;
    }
    if (fdConn.IsValid() && fds[2].fd == fdConn.Get()) {
        if (bReading && (fds[2].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            Receive(buffer);
            bHandled = true;
        } else if (!bReading && (fds[2].revents & (POLLHUP | POLLERR)) != 0) {
            Disconnect();
            bHandled = true;
        }
    }
    return bHandled;
}

void CSimMachine::Impl::Run()
{
    std::vector<std::uint8_t> buffer(CB_RECORD_MAX);
    while (!record.StopRequested()) {
        const auto msNext = record.TimeToNextReply();
        const int nWaitMs = msNext ? static_cast<int>(msNext->count()) : -1;
        Step(nWaitMs, buffer);
        // Every host action before a sync request has been seen once
        // nothing is left ready. A request made meanwhile may have had its
        // wake taken by the drain: look again.
        for (std::uint64_t nSync = record.SyncWanted();; nSync = record.SyncWanted()) {
            while (Step(0, buffer)) {
            }
            record.SyncDone(nSync);
            if (record.SyncWanted() == nSync) {
                break;
            }
        }
        // Replies that are due; with no host they are lost.
        while (const auto reply = record.PopDueReply(0)) {
            if (fdConn.IsValid()) {
                [[maybe_unused]] const ssize_t n = ::send(fdConn.Get(), reply->data(), reply->size(), MSG_NOSIGNAL);
            }
            record.ReplyDone();
        }
    }
}

CSimMachine::CSimMachine(SSimScenario scenario)
    : m_pRecord(std::make_unique<CSimRecord>(scenario)), m_pImpl(std::make_unique<Impl>(*m_pRecord))
{
    // A machine that drops the connection must fail the host's write, not
    // end the process.
    static const bool bIgnorePipe = [] {
        std::signal(SIGPIPE, SIG_IGN);
        return true;
    }();
    (void)bIgnorePipe;

    Impl& impl = *m_pImpl;
    impl.pOwner = this;
    impl.scenario = std::move(scenario);
    impl.strInterface = SimInterfacePath(impl.scenario, SimNextNumber());

    const char* pszTmp = std::getenv("TMPDIR");
    std::string strTemplate = std::string(pszTmp != nullptr && *pszTmp != '\0' ? pszTmp : "/tmp") + "/quelt-sim-XXXXXX";
    if (::mkdtemp(strTemplate.data()) == nullptr) {
        throw std::runtime_error("mkdtemp");
    }
    impl.dir.strDir = strTemplate;
    impl.dir.strNode = strTemplate + "/lp0";

    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (impl.dir.strNode.size() >= sizeof addr.sun_path) {
        throw std::runtime_error("socket path too long");
    }
    std::memcpy(addr.sun_path, impl.dir.strNode.c_str(), impl.dir.strNode.size() + 1);
    impl.fdListen.Reset(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    impl.fdWake.Reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!impl.fdListen.IsValid() || !impl.fdWake.IsValid() ||
        ::bind(impl.fdListen.Get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(impl.fdListen.Get(), 4) != 0) {
        throw std::runtime_error("simulated machine socket");
    }
    if (impl.scenario.bRefuseOpen) {
        ::unlink(impl.dir.strNode.c_str());
    }
    impl.thread = std::thread([&impl] { impl.Run(); });
    SimRegister(this);
}

CSimMachine::~CSimMachine()
{
    SimUnregister(this);
    Impl& impl = *m_pImpl;
    impl.record.RequestStop();
    impl.Wake();
    impl.thread.join();
    impl.Disconnect();
}

std::wstring CSimMachine::InterfacePath() const
{
    return m_pImpl->strInterface;
}

std::wstring CSimMachine::NodePath() const
{
    return WidenUtf8(m_pImpl->dir.strNode);
}

// A local socket queues a write as soon as the writer's send buffer has
// room, whatever the reader's buffers say, so only the host's side can be
// made to hold as little as possible: the host's end gets the smallest
// send buffer before it is handed over, so before the host's first write.
std::optional<int> CSimMachine::OpenNode() const
{
    sockaddr_un addr{};
    const std::string& strNode = m_pImpl->dir.strNode;
    if (strNode.size() >= sizeof addr.sun_path) {
        return -ENAMETOOLONG;
    }
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, strNode.c_str(), strNode.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -errno;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        const int nError = errno;
        ::close(fd);
        return -nError;
    }
    // The kernel raises 0 to its minimum.
    const int nZero = 0;
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &nZero, sizeof nZero);
    return fd;
}

void CSimMachine::Send(std::string_view bytes)
{
    m_pRecord->QueueReply(std::string(bytes));
    m_pImpl->Wake();
}

void CSimMachine::WakeTransport() const
{
    m_pImpl->Wake();
}

const std::size_t SIM_CONNECTIONS_PER_OPEN = 1;
const std::size_t SIM_HIDDEN_BYTES = 2048;
