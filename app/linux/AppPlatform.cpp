#include "app/AppPlatform.h"

#include "app/Language.h"
#include "app/PackageSource.h"
#include "app/linux/LocaleLanguage.h"
#include "base/linux/Utf8.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QSocketNotifier>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/BasePlatform.h"
#include "base/Limits.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct LANG_NAME {
    std::string_view szIso;
    std::uint16_t wPrimaryId;
};

// ISO 639 codes and the Windows primary language ids of the same languages.
constexpr std::array<LANG_NAME, 48> LANG_NAMES = {{
    {"ar", 0x01}, {"bg", 0x02}, {"ca", 0x03}, {"zh", 0x04}, {"cs", 0x05}, {"da", 0x06}, {"de", 0x07},  {"el", 0x08},
    {"en", 0x09}, {"es", 0x0A}, {"fi", 0x0B}, {"fr", 0x0C}, {"he", 0x0D}, {"hu", 0x0E}, {"is", 0x0F},  {"it", 0x10},
    {"ja", 0x11}, {"ko", 0x12}, {"nl", 0x13}, {"nb", 0x14}, {"nn", 0x14}, {"no", 0x14}, {"pl", 0x15},  {"pt", 0x16},
    {"ro", 0x18}, {"ru", 0x19}, {"hr", 0x1A}, {"sr", 0x1A}, {"sk", 0x1B}, {"sq", 0x1C}, {"sv", 0x1D},  {"th", 0x1E},
    {"tr", 0x1F}, {"ur", 0x20}, {"id", 0x21}, {"uk", 0x22}, {"be", 0x23}, {"sl", 0x24}, {"et", 0x25},  {"lv", 0x26},
    {"lt", 0x27}, {"fa", 0x29}, {"vi", 0x2A}, {"eu", 0x2D}, {"ms", 0x3E}, {"hi", 0x39}, {"fil", 0x64}, {"tl", 0x64},
}};

bool IsCLocale(std::string_view strLocale)
{
    const std::string_view strBase = strLocale.substr(0, strLocale.find_first_of(".@"));
    return strBase.empty() || strBase == "C" || strBase == "POSIX";
}

// The language part of a locale name: the letters before "_", "-", "." or
// "@" ("de_DE.UTF-8", "pt-BR", "sr@latin").
std::uint16_t LookUp(std::string_view strLocale, bool& bKnown) noexcept
{
    const std::string_view strLang = strLocale.substr(0, strLocale.find_first_of("_.@-"));
    for (const LANG_NAME& name : LANG_NAMES) {
        if (name.szIso == strLang) {
            bKnown = true;
            return name.wPrimaryId;
        }
    }
    bKnown = false;
    return LANG_ID_ENGLISH;
}

std::string_view Env(PFN_GETENV pfnGetEnv, const char* pszName)
{
    const char* psz = pfnGetEnv(pszName);
    return psz != nullptr ? std::string_view(psz) : std::string_view();
}

}  // namespace

std::uint16_t LangIdFromLocaleName(std::string_view strLocale) noexcept
{
    bool bKnown = false;
    return LookUp(strLocale, bKnown);
}

std::uint16_t LangIdFromEnvironment(PFN_GETENV pfnGetEnv) noexcept
{
    std::string_view strLocale;
    for (const char* pszName : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        strLocale = Env(pfnGetEnv, pszName);
        if (!strLocale.empty()) {
            break;
        }
    }
    if (!IsCLocale(strLocale)) {
        std::string_view strList = Env(pfnGetEnv, "LANGUAGE");
        while (!strList.empty()) {
            const std::size_t colon = strList.find(':');
            const std::string_view strEntry = strList.substr(0, colon);
            bool bKnown = false;
            const std::uint16_t wId = LookUp(strEntry, bKnown);
            if (bKnown) {
                return wId;
            }
            strList = colon == std::string_view::npos ? std::string_view() : strList.substr(colon + 1);
        }
    }
    return LangIdFromLocaleName(strLocale);
}

std::uint16_t GetUserUiLanguage()
{
    return LangIdFromEnvironment([](const char* pszName) -> const char* { return std::getenv(pszName); });
}

std::wstring GetFullPath(const std::wstring& strPath)
{
    if (strPath.empty() || strPath.front() == L'/') {
        return strPath;
    }
    std::string strDir(256, '\0');
    while (::getcwd(strDir.data(), strDir.size()) == nullptr) {
        if (errno != ERANGE) {
            return strPath;  // the folder is gone; the path is taken as it is
        }
        strDir.resize(strDir.size() * 2);
    }
    strDir.resize(std::char_traits<char>::length(strDir.c_str()));
    if (strDir.empty() || strDir.back() != '/') {
        strDir.push_back('/');
    }
    return WidenUtf8(strDir) + strPath;
}

namespace {

void WriteStream(const std::wstring& strText, std::FILE* pStream)
{
    const std::string strBytes = NarrowUtf8(strText);
    std::fwrite(strBytes.data(), 1, strBytes.size(), pStream);
    std::fflush(pStream);
}

}  // namespace

void WriteStandardError(const std::wstring& strText)
{
    WriteStream(strText, stderr);
}

void WriteStandardOutput(const std::wstring& strText)
{
    WriteStream(strText, stdout);
}

bool ChoosePackageFile(std::wstring& strPath)
{
    // The user's home at first; after a refused pick, that pick's folder.
    const QString strStart =
        strPath.empty() ? QDir::homePath()
                        : QFileInfo(QFile::decodeName(QByteArray::fromStdString(NarrowUtf8(strPath)))).absolutePath();
    QFileDialog dlg(QApplication::activeWindow(), QStringLiteral("Quelt"), strStart, QStringLiteral("*.bin"));
    dlg.setFileMode(QFileDialog::ExistingFile);
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) {
        return false;
    }
    strPath = WidenUtf8(QFile::encodeName(dlg.selectedFiles().front()).toStdString());
    return true;
}

bool ExplainRefusedPick(EPickRefusal eWhy, const std::wstring& strPath)
{
    const SRefusalText text = RefusalText(eWhy, strPath);
    const QString strText = QString::fromStdWString(text.strText);
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Quelt"), strText, QMessageBox::Retry | QMessageBox::Close,
                    QApplication::activeWindow());
    box.setDefaultButton(QMessageBox::Retry);
    box.setEscapeButton(QMessageBox::Close);
    box.setInformativeText(QString::fromStdWString(text.strAdvice));
    return box.exec() == QMessageBox::Retry;
}

namespace {

// The self-pipe from the signal handler to the UI thread's event loop.
int g_arrRequestPipe[2] = {-1, -1};
std::atomic<bool> g_bDeferEnd{false};
PROCESS_REQUESTS g_handlers{};

// The signals that ask the program to end; SIGUSR1 is the call of a second
// copy.
constexpr std::array<int, 3> END_SIGNALS = {SIGTERM, SIGINT, SIGHUP};

extern "C" void OnRequestSignal(int nSignal)
{
    if (nSignal != SIGUSR1 && !g_bDeferEnd.load()) {
        // No transfer runs: the default, at once. The signal stays blocked
        // until the handler returns, and then ends the process.
        signal(nSignal, SIG_DFL);
        raise(nSignal);
        return;
    }
    const int nSavedErrno = errno;
    const unsigned char b = static_cast<unsigned char>(nSignal);
    // The pipe is non-blocking: with it full, requests are pending anyway.
    [[maybe_unused]] const ssize_t n = ::write(g_arrRequestPipe[1], &b, 1);
    errno = nSavedErrno;
}

void ReadRequests()
{
    unsigned char arrBytes[64];
    for (;;) {
        const ssize_t n = ::read(g_arrRequestPipe[0], arrBytes, sizeof arrBytes);
        if (n <= 0) {
            return;
        }
        for (ssize_t i = 0; i < n; ++i) {
            if (arrBytes[i] == SIGUSR1) {
                if (g_handlers.pfnToFront != nullptr) {
                    g_handlers.pfnToFront();
                }
            } else if (g_handlers.pfnEnd != nullptr) {
                g_handlers.pfnEnd(arrBytes[i]);
            } else {
                EndOnRequest(arrBytes[i]);
            }
        }
    }
}

}  // namespace

void WatchProcessRequests(const PROCESS_REQUESTS& handlers)
{
    if (g_arrRequestPipe[0] >= 0 || ::pipe2(g_arrRequestPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    g_handlers = handlers;
    auto* pNotifier = new QSocketNotifier(g_arrRequestPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(pNotifier, &QSocketNotifier::activated, pNotifier, [] { ReadRequests(); });
    struct sigaction sa {};
    sa.sa_handler = &OnRequestSignal;
    sigemptyset(&sa.sa_mask);
    // A write of the transfer that a signal interrupts goes on.
    sa.sa_flags = SA_RESTART;
    for (const int nSignal : END_SIGNALS) {
        sigaction(nSignal, &sa, nullptr);
    }
    sigaction(SIGUSR1, &sa, nullptr);
}

void DeferEndRequests(bool bDefer) noexcept
{
    g_bDeferEnd.store(bDefer);
}

void EndOnRequest(int nCode)
{
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    sigaction(nCode, &sa, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, nCode);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    ::kill(::getpid(), nCode);
    // A signal whose default does not end the process.
    std::_Exit(128 + nCode);
}

struct CStayAwake::Impl {
    QDBusUnixFileDescriptor fdInhibit;  // logind holds the lock while this is open
};

CStayAwake::CStayAwake(std::uintptr_t) : m_pImpl(std::make_unique<Impl>())
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        DebugOutput(L"No system bus: the system may sleep or shut down during the transfer.\n");
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep:shutdown") << QStringLiteral("Quelt")
         << QStringLiteral("Sending firmware to the machine") << QStringLiteral("block");
    const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
    if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 1) {
        m_pImpl->fdInhibit = qdbus_cast<QDBusUnixFileDescriptor>(reply.arguments().front());
    }
    if (!m_pImpl->fdInhibit.isValid()) {
        const std::wstring strText = L"No logind inhibitor lock (" + reply.errorName().toStdWString() +
                                     L"): the system may sleep or shut down during the transfer.\n";
        DebugOutput(strText.c_str());
    }
}

CStayAwake::~CStayAwake() = default;

bool CStayAwake::IsHeld() const noexcept
{
    return m_pImpl->fdInhibit.isValid();
}

namespace {

// The lock file in the user's runtime folder ($XDG_RUNTIME_DIR, else
// /run/user/<uid>); empty when there is none.
std::string LockFilePath()
{
    std::string strDir;
    if (const char* psz = std::getenv("XDG_RUNTIME_DIR"); psz != nullptr && psz[0] == '/') {
        strDir = psz;
    } else {
        strDir = "/run/user/" + std::to_string(::getuid());
    }
    struct stat st {};
    if (::stat(strDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
        return {};
    }
    return strDir + "/quelt.lock";
}

}  // namespace

struct CSessionLock::Impl {
    int fd = -1;
    bool bFirst = true;
    ~Impl()
    {
        if (fd >= 0) {
            ::close(fd);  // and with it the lock
        }
    }
};

CSessionLock::CSessionLock() : m_pImpl(std::make_unique<Impl>())
{
    const std::string strPath = LockFilePath();
    if (strPath.empty()) {
        DebugOutput(L"No runtime folder: another copy of the program is not looked for.\n");
        return;
    }
    m_pImpl->fd = ::open(strPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_pImpl->fd < 0) {
        DebugOutput(L"The lock file cannot be opened: another copy of the program is not looked for.\n");
        return;
    }
    if (::flock(m_pImpl->fd, LOCK_EX | LOCK_NB) != 0) {
        m_pImpl->bFirst = errno != EWOULDBLOCK;
        return;
    }
    // Ours: the process id, for a second copy's call.
    const std::string strPid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(m_pImpl->fd, 0) != 0 || ::pwrite(m_pImpl->fd, strPid.data(), strPid.size(), 0) < 0) {
        DebugOutput(L"The lock file cannot be written: a second copy cannot call this one.\n");
    }
}

CSessionLock::~CSessionLock() = default;

bool CSessionLock::IsFirst() const noexcept
{
    return m_pImpl->bFirst;
}

void CSessionLock::CallOtherCopy()
{
    const std::string strPath = LockFilePath();
    const int fd = strPath.empty() ? -1 : ::open(strPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return;
    }
    char szPid[32] = {};
    const ssize_t n = ::pread(fd, szPid, sizeof szPid - 1, 0);
    ::close(fd);
    const long nPid = n > 0 ? std::strtol(szPid, nullptr, 10) : 0;
    if (nPid > 0 && nPid != ::getpid()) {
        ::kill(static_cast<pid_t>(nPid), SIGUSR1);
    }
}
