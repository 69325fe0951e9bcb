#include "tests/support/SimMachine.h"

#include "app/linux/Utf8.h"
#include "tests/support/SimRecord.h"
#include "tests/support/SimRegistry.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace {

constexpr std::size_t CB_RECORD_MAX = 1u << 20;

void CloseFd(int& fd) noexcept
{
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

} // namespace

struct CSimMachine::Impl {
    explicit Impl(CSimRecord& rec) : record(rec) {}

    CSimRecord& record;
    SSimScenario scenario;
    std::wstring strInterface;
    std::string strDir;
    std::string strNode;

    int fdListen = -1;
    int fdConn = -1;
    int fdWake = -1;
    std::thread thread;

    CSimMachine* pOwner = nullptr;

    void Wake() const
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(fdWake, &one, sizeof one);
    }

    void Run();
    void Accept();
    void Disconnect();
    void OnRecord(const std::uint8_t* pData, std::size_t cb);
};

void CSimMachine::Impl::Accept()
{
    const int fd = ::accept4(fdListen, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
        return;
    }
    // A new open replaces the old connection and forgets what it was owed,
    // before the host can see it connected.
    record.ClearReplies();
    const bool bReplacing = fdConn >= 0;
    if (!record.OnConnect(bReplacing)) {
        ::close(fd);
        return;
    }
    CloseFd(fdConn);
    fdConn = fd;
}

void CSimMachine::Impl::Disconnect()
{
    if (fdConn >= 0) {
        CloseFd(fdConn);
        record.OnDisconnect();
    }
}

void CSimMachine::Impl::OnRecord(const std::uint8_t* pData, std::size_t cb)
{
    const CSimRecord::SWriteOutcome outcome = record.OnWrite(pData, cb);
    if (outcome.bDrop) {
        Disconnect();
        if (outcome.bVanish) {
            SimUnplug(pOwner);
            CloseFd(fdListen);
            ::unlink(strNode.c_str());
        }
    }
}

void CSimMachine::Impl::Run()
{
    std::vector<std::uint8_t> buffer(CB_RECORD_MAX);
    while (!record.StopRequested()) {
        const auto msNext = record.TimeToNextReply();
        const int nWaitMs = msNext ? static_cast<int>(msNext->count()) : -1;
        pollfd fds[3] = {{fdWake, POLLIN, 0}, {fdListen, POLLIN, 0}, {fdConn, POLLIN, 0}};
        if (::poll(fds, 3, nWaitMs) < 0 && errno != EINTR) {
            return;
        }
        if ((fds[0].revents & POLLIN) != 0) {
            std::uint64_t value = 0;
            [[maybe_unused]] const ssize_t n = ::read(fdWake, &value, sizeof value);
        }
        if (fdListen >= 0 && (fds[1].revents & POLLIN) != 0) {
            Accept();
        }
        if (fdConn >= 0 && fds[2].fd == fdConn && (fds[2].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            const ssize_t n = ::recv(fdConn, buffer.data(), buffer.size(), MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                Disconnect();
            } else if (n > 0) {
                OnRecord(buffer.data(), static_cast<std::size_t>(n));
            }
        }
        // Replies that are due; with no host they are lost.
        while (const auto reply = record.PopDueReply(0)) {
            if (fdConn >= 0) {
                [[maybe_unused]] const ssize_t n = ::send(fdConn, reply->data(), reply->size(), MSG_NOSIGNAL);
            }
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
    impl.strDir = strTemplate;
    impl.strNode = impl.strDir + "/lp0";

    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (impl.strNode.size() >= sizeof addr.sun_path) {
        throw std::runtime_error("socket path too long");
    }
    std::memcpy(addr.sun_path, impl.strNode.c_str(), impl.strNode.size() + 1);
    impl.fdListen = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    impl.fdWake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (impl.fdListen < 0 || impl.fdWake < 0 ||
        ::bind(impl.fdListen, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(impl.fdListen, 4) != 0) {
        throw std::runtime_error("simulated machine socket");
    }
    if (impl.scenario.bRefuseOpen) {
        ::unlink(impl.strNode.c_str());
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
    CloseFd(impl.fdListen);
    CloseFd(impl.fdWake);
    ::unlink(impl.strNode.c_str());
    ::rmdir(impl.strDir.c_str());
}

std::wstring CSimMachine::InterfacePath() const
{
    return m_pImpl->strInterface;
}

std::wstring CSimMachine::NodePath() const
{
    return WidenUtf8(m_pImpl->strNode);
}

void CSimMachine::Send(std::string_view bytes)
{
    m_pRecord->QueueReply(std::string(bytes));
    m_pImpl->Wake();
}

const std::size_t SIM_CONNECTIONS_PER_OPEN = 1;
