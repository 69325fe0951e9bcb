#include "app/AppPlatform.h"

#include "app/Language.h"
#include "app/RefusalText.h"
#include "app/linux/LocaleLanguage.h"
#include "base/linux/Utf8.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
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
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "base/BasePlatform.h"
#include "base/Limits.h"
#include "device/linux/UniqueFd.h"
#include "update/FirmwareFile.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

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

// The signals that ask the program to end.
constexpr std::array<int, 3> END_SIGNALS = {SIGTERM, SIGINT, SIGHUP};

extern "C" void OnRequestSignal(int nSignal)
{
    if (!g_bDeferEnd.load()) {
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
            if (g_handlers.pfnEnd != nullptr) {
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

namespace {

// The desktop portal's inhibitor: logout, user switch and suspend, asked of
// the session (the compositor or desktop that would end it), which logind
// does not see.
constexpr std::uint32_t PORTAL_INHIBIT_LOGOUT = 1;
constexpr std::uint32_t PORTAL_INHIBIT_USER_SWITCH = 2;
constexpr std::uint32_t PORTAL_INHIBIT_SUSPEND = 4;
constexpr int DBUS_CALL_TIMEOUT_MS = 5000;

// The request object of the portal's inhibitor: closing it ends it.
QString PortalInhibit(const QDBusConnection& bus, QString& strError)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Inhibit"), QStringLiteral("Inhibit"));
    QVariantMap mapOptions;
    mapOptions.insert(QStringLiteral("reason"), QStringLiteral("Sending firmware to the machine"));
    call << QString() << (PORTAL_INHIBIT_LOGOUT | PORTAL_INHIBIT_USER_SWITCH | PORTAL_INHIBIT_SUSPEND) << mapOptions;
    const QDBusMessage reply = bus.call(call, QDBus::Block, DBUS_CALL_TIMEOUT_MS);
    if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 1) {
        QString strHandle = qdbus_cast<QDBusObjectPath>(reply.arguments().front()).path();
        if (!strHandle.isEmpty()) {
            return strHandle;
        }
    }
    strError = reply.errorName();
    return {};
}

}  // namespace

struct CStayAwake::Impl {
    QDBusUnixFileDescriptor fdInhibit;  // logind holds the lock while this is open
    QString strPortalRequest;           // the portal's inhibitor, until it is closed
};

CStayAwake::CStayAwake(std::uintptr_t) : m_pImpl(std::make_unique<Impl>())
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        DebugOutput(L"No system bus: the system may sleep or shut down during the transfer.\n");
    } else {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
        call << QStringLiteral("sleep:shutdown") << QStringLiteral("Quelt")
             << QStringLiteral("Sending firmware to the machine") << QStringLiteral("block");
        const QDBusMessage reply = bus.call(call, QDBus::Block, DBUS_CALL_TIMEOUT_MS);
        if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 1) {
            m_pImpl->fdInhibit = qdbus_cast<QDBusUnixFileDescriptor>(reply.arguments().front());
        }
        if (!m_pImpl->fdInhibit.isValid()) {
            const std::wstring strText = L"No logind inhibitor lock (" + reply.errorName().toStdWString() +
                                         L"): the system may sleep or shut down during the transfer.\n";
            DebugOutput(strText.c_str());
        }
    }
    // Without a session bus address there is no session to ask (and none
    // is started for the asking).
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) {
        DebugOutput(L"No session bus: the session may log out during the transfer.\n");
        return;
    }
    QDBusConnection session = QDBusConnection::sessionBus();
    QString strError = QStringLiteral("no connection");
    if (session.isConnected()) {
        m_pImpl->strPortalRequest = PortalInhibit(session, strError);
    }
    if (m_pImpl->strPortalRequest.isEmpty()) {
        const std::wstring strText = L"No desktop portal inhibitor (" + strError.toStdWString() +
                                     L"): the session may log out or switch users during the transfer.\n";
        DebugOutput(strText.c_str());
    }
}

CStayAwake::~CStayAwake()
{
    if (!m_pImpl->strPortalRequest.isEmpty()) {
        const QDBusMessage call =
            QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"), m_pImpl->strPortalRequest,
                                           QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Close"));
        QDBusConnection::sessionBus().call(call, QDBus::Block, DBUS_CALL_TIMEOUT_MS);
    }
}

bool CStayAwake::IsHeld() const noexcept
{
    return m_pImpl->fdInhibit.isValid();
}

namespace {

// The one-copy rule needs no folder and no file: a listening socket in the
// abstract namespace, named after the user, is held by the first copy for
// as long as it lives and goes with it, however it ends (no runtime folder
// under sudo or su changes nothing). A second copy finds the name taken,
// connects and sends its request: its activation token, when it has one
// (XDG_ACTIVATION_TOKEN, which lets a Wayland compositor hand the focus
// over), or nothing. The name is open to every local user, so both ends
// check that the other runs as this user.
constexpr std::size_t CB_REQUEST_MAX = 4096;

sockaddr_un SessionAddress(socklen_t& cbAddress)
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string strName = "quelt.session." + std::to_string(::getuid());
    // sun_path[0] stays 0: the abstract namespace.
    std::memcpy(addr.sun_path + 1, strName.data(), strName.size());
    cbAddress = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + strName.size());
    return addr;
}

bool PeerIsThisUser(int fd)
{
    ucred cred{};
    socklen_t cb = sizeof cred;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &cb) == 0 && cred.uid == ::getuid();
}

// One second copy's call, read until it hangs up.
struct SCall {
    CUniqueFd fd;
    std::unique_ptr<QSocketNotifier> pNotifier;
    std::string strRequest;
};

}  // namespace

struct CSessionLock::Impl {
    // The first copy's listening socket, or the second copy's connection
    // to the first.
    CUniqueFd fd;
    bool bFirst = true;
    std::unique_ptr<QSocketNotifier> pNotifier;
    std::vector<std::unique_ptr<SCall>> listCalls;

    void Accept();
    void Read(SCall* pCall);
};

void CSessionLock::Impl::Accept()
{
    for (;;) {
        CUniqueFd fdCall(::accept4(fd.Get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!fdCall.IsValid()) {
            return;
        }
        if (!PeerIsThisUser(fdCall.Get())) {
            DebugOutput(L"A call from another user's program was refused.\n");
            continue;
        }
        auto pCall = std::make_unique<SCall>();
        pCall->fd = std::move(fdCall);
        pCall->pNotifier = std::make_unique<QSocketNotifier>(pCall->fd.Get(), QSocketNotifier::Read);
        SCall* pRaw = pCall.get();
        QObject::connect(pCall->pNotifier.get(), &QSocketNotifier::activated, pCall->pNotifier.get(),
                         [this, pRaw] { Read(pRaw); });
        listCalls.push_back(std::move(pCall));
    }
}

void CSessionLock::Impl::Read(SCall* pCall)
{
    char arrBytes[512];
    ssize_t n;
    while ((n = ::recv(pCall->fd.Get(), arrBytes, sizeof arrBytes, 0)) > 0 &&
           pCall->strRequest.size() + static_cast<std::size_t>(n) <= CB_REQUEST_MAX) {
        pCall->strRequest.append(arrBytes, static_cast<std::size_t>(n));
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
        return;  // more to come
    }
    // The whole request (n == 0), or one that is too long or broke off.
    const bool bWhole = n == 0;
    const std::string strToken = std::move(pCall->strRequest);
    // The notifier that called this goes later, in the event loop.
    pCall->pNotifier->setEnabled(false);
    pCall->pNotifier.release()->deleteLater();
    std::erase_if(listCalls, [pCall](const std::unique_ptr<SCall>& p) { return p.get() == pCall; });
    if (!bWhole || g_handlers.pfnToFront == nullptr) {
        return;
    }
    // Qt's Wayland activation reads the token from the environment.
    if (!strToken.empty()) {
        ::setenv("XDG_ACTIVATION_TOKEN", strToken.c_str(), 1);
    }
    g_handlers.pfnToFront();
    ::unsetenv("XDG_ACTIVATION_TOKEN");
}

CSessionLock::CSessionLock() : m_pImpl(std::make_unique<Impl>())
{
    socklen_t cbAddress = 0;
    const sockaddr_un addr = SessionAddress(cbAddress);
    m_pImpl->fd.Reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!m_pImpl->fd.IsValid()) {
        DebugOutput(L"No local socket: another copy of the program is not looked for.\n");
        return;
    }
    if (::bind(m_pImpl->fd.Get(), reinterpret_cast<const sockaddr*>(&addr), cbAddress) == 0) {
        if (::listen(m_pImpl->fd.Get(), 8) != 0) {
            DebugOutput(L"The one-copy socket cannot listen: a second copy cannot call this one.\n");
            return;
        }
        m_pImpl->pNotifier = std::make_unique<QSocketNotifier>(m_pImpl->fd.Get(), QSocketNotifier::Read);
        Impl* pImpl = m_pImpl.get();
        QObject::connect(m_pImpl->pNotifier.get(), &QSocketNotifier::activated, m_pImpl->pNotifier.get(),
                         [pImpl] { pImpl->Accept(); });
        return;
    }
    if (errno != EADDRINUSE) {
        DebugOutput(L"The one-copy socket cannot be bound: another copy of the program is not looked for.\n");
        m_pImpl->fd.Reset();
        return;
    }
    // Taken: by the first copy, when it answers as this user.
    m_pImpl->fd.Reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    int nConnect = -1;
    if (m_pImpl->fd.IsValid()) {
        do {
            nConnect = ::connect(m_pImpl->fd.Get(), reinterpret_cast<const sockaddr*>(&addr), cbAddress);
        } while (nConnect != 0 && errno == EINTR);
    }
    if (nConnect != 0 || !PeerIsThisUser(m_pImpl->fd.Get())) {
        DebugOutput(L"The one-copy name is held by a program that is not this user's copy: another copy of the "
                    L"program is not looked for.\n");
        m_pImpl->fd.Reset();
        return;
    }
    m_pImpl->bFirst = false;
}

CSessionLock::~CSessionLock() = default;

bool CSessionLock::IsFirst() const noexcept
{
    return m_pImpl->bFirst;
}

void CSessionLock::CallOtherCopy() const
{
    if (m_pImpl->bFirst || !m_pImpl->fd.IsValid()) {
        return;
    }
    const char* pszToken = std::getenv("XDG_ACTIVATION_TOKEN");
    std::string strRequest = pszToken != nullptr ? pszToken : "";
    if (strRequest.size() > CB_REQUEST_MAX) {
        strRequest.clear();
    }
    std::size_t cbSent = 0;
    while (cbSent < strRequest.size()) {
        const ssize_t n =
            ::send(m_pImpl->fd.Get(), strRequest.data() + cbSent, strRequest.size() - cbSent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        cbSent += static_cast<std::size_t>(n);
    }
    // The end of the request.
    ::shutdown(m_pImpl->fd.Get(), SHUT_WR);
}
