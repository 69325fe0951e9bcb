// The channel and the interface listing on Linux: one read/write
// descriptor on the usblp node (the driver lets a device be open only once),
// held under an exclusive advisory lock,
// poll() with an eventfd for the time-limited read and its abort, a timer
// signal that bounds a blocking write, and libudev for the present USB
// printers.

#include "device/DevicePlatform.h"

#include "base/linux/Utf8.h"
#include "device/Device.h"
#include "device/Discovery.h"
#include "device/ErrorMessage.h"
#include "device/InterfaceSource.h"
#include "device/linux/DeviceNode.h"
#include "device/linux/UniqueFd.h"

#include <fcntl.h>
#include <libudev.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// An eventfd used as an automatic-reset event: Set signals it, Take clears
// it and reports whether it was signalled.
class CEvent {
public:
    // CErrorMessage(MSG_CHANNEL_SIGNAL) when no eventfd can be made.
    CEvent() : m_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    {
        if (!m_fd.IsValid()) {
            throw CErrorMessage(MSG_CHANNEL_SIGNAL);
        }
    }

    int Fd() const noexcept { return m_fd.Get(); }

    bool Set() noexcept
    {
        const std::uint64_t one = 1;
        ssize_t n;
        do {
            n = ::write(m_fd.Get(), &one, sizeof one);
        } while (n < 0 && errno == EINTR);
        // A counter already at its limit is still signalled.
        return n == sizeof one || (n < 0 && errno == EAGAIN);
    }

    bool Take() noexcept
    {
        std::uint64_t value = 0;
        ssize_t n;
        do {
            n = ::read(m_fd.Get(), &value, sizeof value);
        } while (n < 0 && errno == EINTR);
        return n == sizeof value;
    }

private:
    CUniqueFd m_fd;
};

// Bounding a blocking write.
//
// The write stays blocking: usblp completes a blocking write only once the
// device has taken the bytes, while a non-blocking one counts bytes as
// written that are merely queued, which is the false success this bound
// exists to prevent. A thread blocked in write() is released only by a
// signal, so each writing thread owns a POSIX timer aimed at itself
// (SIGEV_THREAD_ID) that raises WriteAlarmSignal(), whose handler is
// installed without SA_RESTART: the write returns EINTR, or the count it
// had taken. A watchdog thread with pthread_kill() would do the same with
// a thread more to start and stop; the timer needs none.
//
// The timer repeats every WRITE_ALARM_REPEAT_NS once the bound has
// passed, so a signal that lands just before the write enters the kernel
// is followed by one that ends it.
//
// Any EINTR fails the write, the alarm's or another signal's: usblp
// returns it while the piece's transfer goes on, so whether the machine
// got the piece is unknown, and writing it again could give it twice.
// While it writes, the thread blocks every signal but the alarm and the
// faults (the process's signals go to other threads meanwhile), and
// unblocks the alarm even where its thread had blocked it.
constexpr long WRITE_ALARM_REPEAT_NS = 50'000'000;

int WriteAlarmSignal() noexcept
{
    return SIGRTMIN + 4;
}

// Its work is done by arriving: the write it interrupts returns.
void OnWriteAlarm(int) noexcept {}

// The handler, installed once for the process; false when it could not be.
bool InstallWriteAlarmHandler() noexcept
{
    static const bool s_bInstalled = [] {
        struct sigaction action {};
        action.sa_handler = OnWriteAlarm;
        sigemptyset(&action.sa_mask);
        // No SA_RESTART: the interrupted write must return.
        action.sa_flags = 0;
        return ::sigaction(WriteAlarmSignal(), &action, nullptr) == 0;
    }();
    return s_bInstalled;
}

// The mask a write is made with: everything blocked but the alarm and the
// signals a fault raises in the writing thread itself.
sigset_t WriteSignalMask() noexcept
{
    sigset_t mask;
    sigfillset(&mask);
    for (const int nSignal : {WriteAlarmSignal(), SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS}) {
        sigdelset(&mask, nSignal);
    }
    return mask;
}

// Sets the calling thread's signal mask for a scope and puts the old one
// back. A pending alarm that was blocked before comes when the mask is set,
// before the write.
class CSignalMaskScope {
public:
    explicit CSignalMaskScope(const sigset_t& mask) noexcept
        : m_bSet(::pthread_sigmask(SIG_SETMASK, &mask, &m_maskOld) == 0)
    {
    }
    ~CSignalMaskScope()
    {
        if (m_bSet) {
            ::pthread_sigmask(SIG_SETMASK, &m_maskOld, nullptr);
        }
    }
    CSignalMaskScope(const CSignalMaskScope&) = delete;
    CSignalMaskScope& operator=(const CSignalMaskScope&) = delete;

    bool IsSet() const noexcept { return m_bSet; }

private:
    sigset_t m_maskOld{};
    bool m_bSet;
};

class CWriteAlarm {
public:
    CWriteAlarm()
    {
        if (!InstallWriteAlarmHandler()) {
            // Without the handler the alarm would end the process.
            return;
        }
        sigevent event{};
        event.sigev_notify = SIGEV_THREAD_ID;
        event.sigev_signo = WriteAlarmSignal();
        // glibc names the thread id field only in its private union.
        event._sigev_un._tid = ::gettid();
        m_bValid = ::timer_create(CLOCK_MONOTONIC, &event, &m_timer) == 0;
    }
    ~CWriteAlarm()
    {
        if (m_bValid) {
            ::timer_delete(m_timer);
        }
    }
    CWriteAlarm(const CWriteAlarm&) = delete;
    CWriteAlarm& operator=(const CWriteAlarm&) = delete;

    // Starts the bound for one write; false when there is no timer.
    bool Arm(std::chrono::milliseconds msBound) noexcept
    {
        if (!m_bValid) {
            return false;
        }
        if (msBound < std::chrono::milliseconds(1)) {
            msBound = std::chrono::milliseconds(1);
        }
        itimerspec tsAlarm{};
        tsAlarm.it_value.tv_sec = static_cast<time_t>(msBound.count() / 1000);
        tsAlarm.it_value.tv_nsec = static_cast<long>(msBound.count() % 1000) * 1'000'000;
        tsAlarm.it_interval.tv_nsec = WRITE_ALARM_REPEAT_NS;
        return ::timer_settime(m_timer, 0, &tsAlarm, nullptr) == 0;
    }
    void Disarm() noexcept
    {
        const itimerspec tsAlarm{};
        ::timer_settime(m_timer, 0, &tsAlarm, nullptr);
    }

private:
    timer_t m_timer{};
    bool m_bValid = false;
};

// The calling thread's alarm, made on its first write.
CWriteAlarm& ThreadWriteAlarm()
{
    thread_local CWriteAlarm s_alarm;
    return s_alarm;
}

// A busy node and a forbidden one read alike in "Failed to OPEN": this line
// tells them apart.
std::wstring OpenFailureLine(const std::string& strWhat, int nError)
{
    const char* pszText = ::strerrordesc_np(nError);
    const char* pszName = ::strerrorname_np(nError);
    std::string strLine = "[ERROR] Cannot open " + strWhat + ": " + (pszText != nullptr ? pszText : "unknown error") +
                          " (" + (pszName != nullptr ? pszName : "errno " + std::to_string(nError)) + ")";
    if (nError == EACCES) {
        strLine += std::string("; the udev rule ") + QUELT_UDEV_RULE +
                   " gives the user at the local seat access to the machine";
    } else if (nError == EBUSY) {
        strLine += "; another program is using the machine";
    }
    return WidenUtf8(strLine + ".\n");
}

// One plain read on a descriptor that is ready.
bool ReadReady(int fd, void* pBuffer, std::uint32_t dwCapacity, std::uint32_t* pdwCount)
{
    ssize_t n;
    do {
        n = ::read(fd, pBuffer, dwCapacity);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        return false;
    }
    *pdwCount = static_cast<std::uint32_t>(n);
    return true;
}

}  // namespace

struct CUsbChannel::Impl {
    CEvent evtAbort;
    // The device's one descriptor; after the abort event, so it closes
    // first.
    CUniqueFd fd;
    // The line of the last failed open.
    std::wstring strOpenFailure;
};

CUsbChannel::CUsbChannel() : m_pImpl(std::make_unique<Impl>()) {}

CUsbChannel::~CUsbChannel() = default;

void CUsbChannel::Close()
{
    m_pImpl->fd.Reset();
}

bool CUsbChannel::IsOpen() const
{
    return m_pImpl->fd.IsValid();
}

bool CUsbChannel::WriteSome(const std::uint8_t* pData, std::uint32_t dwLength, std::uint32_t& dwTaken,
                            std::chrono::milliseconds msBound)
{
    dwTaken = 0;
    if (!m_pImpl->fd.IsValid()) {
        return false;
    }
    CWriteAlarm& alarm = ThreadWriteAlarm();
    const CSignalMaskScope mask(WriteSignalMask());
    // Without a bound the write could block for ever.
    if (!mask.IsSet() || !alarm.Arm(msBound)) {
        return false;
    }
    const ssize_t n = ::write(m_pImpl->fd.Get(), pData, dwLength);
    alarm.Disarm();
    // EINTR included: see "Bounding a blocking write".
    if (n < 0) {
        return false;
    }
    dwTaken = static_cast<std::uint32_t>(n);
    return true;
}

bool CUsbChannel::Open(const wchar_t* pszPath)
{
    m_strPath = pszPath != nullptr ? pszPath : L"";
    Close();
    m_pImpl->strOpenFailure.clear();
    std::string strNode;
    m_pImpl->fd.Reset(OpenDeviceNode(m_strPath, &strNode));
    int nError = errno;
    // usblp refuses a second open itself (EBUSY); the lock tells the same
    // to every copy of this program whatever the node, and to any other
    // program that asks for it. A node that takes no lock at all is used
    // without one.
    if (m_pImpl->fd.IsValid() && ::flock(m_pImpl->fd.Get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        m_pImpl->fd.Reset();
        nError = EBUSY;
    }
    if (!m_pImpl->fd.IsValid()) {
        m_pImpl->strOpenFailure = OpenFailureLine(strNode.empty() ? NarrowUtf8(m_strPath) : strNode, nError);
        return false;
    }
    return true;
}

std::wstring CUsbChannel::OpenFailureText() const
{
    return m_pImpl->strOpenFailure;
}

bool CUsbChannel::Read(void* pBuffer, std::uint32_t dwCapacity, std::uint32_t* pdwCount)
{
    using Clock = std::chrono::steady_clock;
    *pdwCount = 0;
    if (!m_pImpl->fd.IsValid()) {
        return false;
    }
    const bool bInfinite = m_dwReadTimeout == READ_TIMEOUT_INFINITE;
    const Clock::time_point tpEnd = Clock::now() + std::chrono::milliseconds(m_dwReadTimeout);
    ++m_nReadWaits;
    for (;;) {
        int nWaitMs = -1;
        if (!bInfinite) {
            const auto msLeft = std::chrono::ceil<std::chrono::milliseconds>(tpEnd - Clock::now()).count();
            nWaitMs = static_cast<int>(msLeft < 0 ? 0 : (msLeft > INT_MAX ? INT_MAX : msLeft));
        }
        pollfd fds[2] = {{m_pImpl->fd.Get(), POLLIN, 0}, {m_pImpl->evtAbort.Fd(), POLLIN, 0}};
        const int nReady = ::poll(fds, 2, nWaitMs);
        if (nReady < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        // The device first: a completion beats an abort given at the same
        // moment, and the abort stays for the next read that must wait.
        if (fds[0].revents != 0) {
            if ((fds[0].revents & POLLNVAL) != 0) {
                return false;
            }
            // Ready: the plain read returns at once.
            return ReadReady(m_pImpl->fd.Get(), pBuffer, dwCapacity, pdwCount);
        }
        if ((fds[1].revents & POLLIN) != 0 && m_pImpl->evtAbort.Take()) {
            return false;
        }
        if (nReady == 0 && !bInfinite && Clock::now() >= tpEnd) {
            // Nothing was started, so nothing is left in flight.
            return false;
        }
    }
}

bool CUsbChannel::Abort()
{
    return m_pImpl->evtAbort.Set();
}

namespace {

struct UdevFree {
    void operator()(udev* p) const noexcept { udev_unref(p); }
    void operator()(udev_enumerate* p) const noexcept { udev_enumerate_unref(p); }
    void operator()(udev_device* p) const noexcept { udev_device_unref(p); }
};

struct SUsbPrinter {
    std::wstring strInterface;
    std::string strNode;
};

std::wstring Attr(udev_device* pDevice, const char* pszName)
{
    const char* psz = udev_device_get_sysattr_value(pDevice, pszName);
    return psz != nullptr ? WidenUtf8(psz) : std::wstring();
}

// Every present usblp device under a USB device, with its interface path
// in the Windows form and its /dev node, in udev's enumeration order.
std::vector<SUsbPrinter> ListUsbPrinters()
{
    std::vector<SUsbPrinter> list;
    std::unique_ptr<udev, UdevFree> pUdev(udev_new());
    if (!pUdev) {
        return list;
    }
    std::unique_ptr<udev_enumerate, UdevFree> pEnum(udev_enumerate_new(pUdev.get()));
    if (!pEnum || udev_enumerate_add_match_subsystem(pEnum.get(), "usbmisc") < 0 ||
        udev_enumerate_scan_devices(pEnum.get()) < 0) {
        return list;
    }
    udev_list_entry* pEntry = nullptr;
    udev_list_entry_foreach(pEntry, udev_enumerate_get_list_entry(pEnum.get()))
    {
        const std::unique_ptr<udev_device, UdevFree> pDevice(
            udev_device_new_from_syspath(pUdev.get(), udev_list_entry_get_name(pEntry)));
        if (!pDevice) {
            continue;
        }
        const char* pszSysName = udev_device_get_sysname(pDevice.get());
        const char* pszNode = udev_device_get_devnode(pDevice.get());
        // usbmisc also holds other classes (hiddev and the like).
        if (pszSysName != nullptr && std::strncmp(pszSysName, "lp", 2) == 0 && pszNode != nullptr) {
            // The parent is owned by its child.
            udev_device* pUsb = udev_device_get_parent_with_subsystem_devtype(pDevice.get(), "usb", "usb_device");
            if (pUsb != nullptr) {
                std::wstring strInstance = Attr(pUsb, "serial");
                if (strInstance.empty()) {
                    const char* pszUsbName = udev_device_get_sysname(pUsb);
                    strInstance = pszUsbName != nullptr ? WidenUtf8(pszUsbName) : WidenUtf8(pszSysName);
                }
                std::wstring strPath = MakeInterfacePath(Attr(pUsb, "idVendor"), Attr(pUsb, "idProduct"), strInstance);
                CutInterfacePath(strPath);
                list.push_back({std::move(strPath), pszNode});
            }
        }
    }
    return list;
}

}  // namespace

std::vector<std::wstring> EnumDeviceInterfaces()
{
    std::vector<std::wstring> listPaths;
    for (SUsbPrinter& printer : ListUsbPrinters()) {
        listPaths.push_back(std::move(printer.strInterface));
    }
    return listPaths;
}

std::string UdevNodeFor(const std::wstring& strInterface)
{
    for (SUsbPrinter& printer : ListUsbPrinters()) {
        if (printer.strInterface == strInterface) {
            return std::move(printer.strNode);
        }
    }
    return {};
}

int OpenDeviceNode(const std::wstring& strPath, std::string* pstrNode)
{
    if (strPath.empty()) {
        errno = ENOENT;
        return -1;
    }
    const std::wstring strNode = SourceNodeFor(strPath);
    std::string strFile;
    if (strNode.rfind(L"\\\\?\\", 0) == 0) {
        strFile = UdevNodeFor(strNode);
        if (strFile.empty()) {
            errno = ENODEV;
            return -1;
        }
    } else {
        strFile = NarrowUtf8(strNode);
    }
    if (pstrNode != nullptr) {
        *pstrNode = strFile;
    }
    if (const std::optional<int> fdSource = SourceOpenNode(strNode)) {
        if (*fdSource < 0) {
            errno = -*fdSource;
            return -1;
        }
        return *fdSource;
    }
    int fd;
    do {
        fd = ::open(strFile.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    return fd;
}
