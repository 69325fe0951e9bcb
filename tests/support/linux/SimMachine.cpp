#include "tests/support/SimMachine.h"

#include "app/linux/Utf8.h"
#include "tests/support/SimRegistry.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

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
    SSimScenario scenario;
    std::wstring strInterface;
    std::string strDir;
    std::string strNode;

    int fdListen = -1;
    int fdConn = -1;
    int fdWake = -1;
    std::thread thread;

    mutable std::mutex mutex;
    mutable std::condition_variable cvBytes;
    bool bStop = false;
    bool bRefusing = false;
    std::vector<std::uint8_t> arrBytes;
    std::vector<std::uint32_t> arrSizes;
    std::size_t nBytes = 0;
    std::size_t nConnections = 0;
    bool bConnected = false;
    // Replies waiting for their moment.
    std::deque<std::pair<Clock::time_point, std::string>> queueReplies;

    CSimMachine* pOwner = nullptr;

    void Wake() const
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(fdWake, &one, sizeof one);
    }

    void Run();
    void Disconnect();
    void OnRecord(const std::uint8_t* pData, std::size_t cb);
};

void CSimMachine::Impl::Disconnect()
{
    CloseFd(fdConn);
    {
        std::lock_guard lock(mutex);
        bConnected = false;
    }
    cvBytes.notify_all();
}

void CSimMachine::Impl::OnRecord(const std::uint8_t* pData, std::size_t cb)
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
        }
        if (scenario.bKeepBytes) {
            arrBytes.insert(arrBytes.end(), pData, pData + cbKeep);
        }
        nBytes += cbKeep;
        if (cb == 2 && pData[0] == 'F' && pData[1] == 'G' && scenario.nReplyDelayMs != SIM_NEVER) {
            queueReplies.emplace_back(Clock::now() + std::chrono::milliseconds(scenario.nReplyDelayMs),
                                      scenario.strReply);
        }
        if (bDrop) {
            bRefusing = true;
        }
    }
    cvBytes.notify_all();
    if (bDrop) {
        Disconnect();
        if (bVanish) {
            SimUnplug(pOwner);
            CloseFd(fdListen);
            ::unlink(strNode.c_str());
        }
    }
}

void CSimMachine::Impl::Run()
{
    std::vector<std::uint8_t> buffer(CB_RECORD_MAX);
    for (;;) {
        int nWaitMs = -1;
        {
            std::lock_guard lock(mutex);
            if (bStop) {
                return;
            }
            if (!queueReplies.empty()) {
                const auto ms = std::chrono::ceil<std::chrono::milliseconds>(queueReplies.front().first - Clock::now());
                nWaitMs = static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, ms.count()));
            }
        }
        pollfd fds[3] = {{fdWake, POLLIN, 0}, {fdListen, POLLIN, 0}, {fdConn, POLLIN, 0}};
        if (::poll(fds, 3, nWaitMs) < 0 && errno != EINTR) {
            return;
        }
        if ((fds[0].revents & POLLIN) != 0) {
            std::uint64_t value = 0;
            [[maybe_unused]] const ssize_t n = ::read(fdWake, &value, sizeof value);
        }
        if (fdListen >= 0 && (fds[1].revents & POLLIN) != 0) {
            const int fd = ::accept4(fdListen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                std::unique_lock lock(mutex);
                ++nConnections;
                if (bRefusing) {
                    ::close(fd);
                } else {
                    // A new open replaces the old connection.
                    CloseFd(fdConn);
                    fdConn = fd;
                    bConnected = true;
                    queueReplies.clear();
                }
                lock.unlock();
                cvBytes.notify_all();
            }
        }
        if (fdConn >= 0 && fds[2].fd == fdConn && (fds[2].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            const ssize_t n = ::recv(fdConn, buffer.data(), buffer.size(), MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                Disconnect();
            } else if (n > 0) {
                OnRecord(buffer.data(), static_cast<std::size_t>(n));
            }
        }
        // Replies that are due.
        for (;;) {
            std::string strReply;
            {
                std::lock_guard lock(mutex);
                if (queueReplies.empty() || queueReplies.front().first > Clock::now()) {
                    break;
                }
                strReply = std::move(queueReplies.front().second);
                queueReplies.pop_front();
            }
            if (fdConn >= 0) {
                [[maybe_unused]] const ssize_t n = ::send(fdConn, strReply.data(), strReply.size(), MSG_NOSIGNAL);
            }
        }
    }
}

CSimMachine::CSimMachine(SSimScenario scenario) : m_pImpl(std::make_unique<Impl>())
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
    {
        std::lock_guard lock(impl.mutex);
        impl.bStop = true;
    }
    impl.Wake();
    impl.thread.join();
    CloseFd(impl.fdConn);
    CloseFd(impl.fdListen);
    CloseFd(impl.fdWake);
    ::unlink(impl.strNode.c_str());
    ::rmdir(impl.strDir.c_str());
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
    return WidenUtf8(m_pImpl->strNode);
}

void CSimMachine::Send(std::string_view bytes)
{
    {
        std::lock_guard lock(m_pImpl->mutex);
        m_pImpl->queueReplies.emplace_back(Clock::now(), std::string(bytes));
    }
    m_pImpl->Wake();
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

const std::size_t SIM_CONNECTIONS_PER_OPEN = 1;

std::size_t CSimMachine::Connections() const
{
    std::lock_guard lock(m_pImpl->mutex);
    return m_pImpl->nConnections;
}

bool CSimMachine::WaitForBytes(std::size_t n, std::chrono::milliseconds msTimeout) const
{
    std::unique_lock lock(m_pImpl->mutex);
    return m_pImpl->cvBytes.wait_for(lock, msTimeout, [&] { return m_pImpl->nBytes >= n; });
}

bool CSimMachine::WaitForConnected(bool bConnected, std::chrono::milliseconds msTimeout) const
{
    std::unique_lock lock(m_pImpl->mutex);
    return m_pImpl->cvBytes.wait_for(lock, msTimeout, [&] { return m_pImpl->bConnected == bConnected; });
}

void CSimMachine::ClearRecord()
{
    std::lock_guard lock(m_pImpl->mutex);
    m_pImpl->arrBytes.clear();
    m_pImpl->arrSizes.clear();
    m_pImpl->nBytes = 0;
}
