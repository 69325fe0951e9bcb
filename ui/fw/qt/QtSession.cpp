// The Qt backend's session and the program entry: Qt's application object
// with the framework's input filter in front of every delivery (Qt's input
// events as framework messages, stamped in the input clock), the installed
// backend for the life of a CQtSession, and FwRunApp.

#include "ui/fw/qt/QtBackend.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>

#include <malloc.h>

#include "base/BasePlatform.h"
#include "ui/fw/FwApp.h"
#include "ui/fw/FwBackend.h"
#include "ui/fw/FwWnd.h"
#include "ui/fw/qt/QtAccessible.h"
#include "ui/fw/qt/QtKeys.h"
#include "ui/fw/qt/QtPaint.h"

// The qt.conf built into the program (QtConf.qrc), named here so that the
// linker keeps it; outside any namespace, as Qt's macro wants.
static void InitQtConf()
{
    Q_INIT_RESOURCE(QtConf);
}

namespace {

// Qt's application object, with the framework's input filter in front of
// every delivery.
class CFwApplication : public QApplication {
public:
    CFwApplication(int& argc, char** argv) : QApplication(argc, argv) {}

    bool notify(QObject* pReceiver, QEvent* pEvent) override
    {
        // notify runs once per event; the propagation to parent widgets
        // happens inside, so each press is filtered exactly once.
        if (FwGetBackend() != nullptr && PreTranslate(pReceiver, pEvent))
            return true;
        return QApplication::notify(pReceiver, pEvent);
    }

private:
    // Input before dispatch; true swallows the event.
    bool PreTranslate(QObject* pReceiver, QEvent* pEvent);
    // The time of an input event in the input clock. The window system
    // stamps its events with its own clock (X: the server's); how far that
    // lies from ours is learnt from the events themselves: an event never
    // arrives before it was made, so the smallest gap seen is the closest
    // bound, and it errs towards taking a press as later, never as stale.
    std::uint32_t InputTime(const QInputEvent& event);
    // Whether a key press repeats a held key. X repeats one as a release
    // and a press of the same time; Qt calls the pair a repeat only when
    // the press is queued already as it reads the release, so a repeat is
    // also a press made at the very (known) time its key was released.
    void NoteKeyRelease(const QKeyEvent& event);
    bool IsKeyRepeat(const QKeyEvent& event) const;

    qint64 m_nGap = 0;  // our input clock minus the window system's
    bool m_bGapKnown = false;
    quint32 m_nReleasedKey = 0;  // native scan code of the last key released, 0: none
    quint64 m_nReleaseStamp = 0;
};

void CFwApplication::NoteKeyRelease(const QKeyEvent& event)
{
    if (!event.spontaneous())
        return;
    m_nReleasedKey = event.nativeScanCode();
    m_nReleaseStamp = event.timestamp();
}

bool CFwApplication::IsKeyRepeat(const QKeyEvent& event) const
{
    if (event.isAutoRepeat())
        return true;
    // Time 0: the window system did not say when (wtype on Wayland sends
    // every key so); two such presses of one key are no repeat by that.
    return event.spontaneous() && m_nReleasedKey != 0 && event.nativeScanCode() == m_nReleasedKey &&
           event.timestamp() != 0 && event.timestamp() == m_nReleaseStamp;
}

bool CFwApplication::PreTranslate(QObject* pReceiver, QEvent* pEvent)
{
    const QEvent::Type type = pEvent->type();
    if (type == QEvent::KeyRelease)
        NoteKeyRelease(*static_cast<QKeyEvent*>(pEvent));
    if (type != QEvent::KeyPress && type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick &&
        type != QEvent::NonClientAreaMouseButtonPress)
        return false;
    auto* pWidget = qobject_cast<QWidget*>(pReceiver);
    const FW_HWND hWnd = pWidget ? QtHandleFromWidget(pWidget) : 0;
    if (hWnd == 0)
        return false;

    FW_MSG msg{hWnd, 0, 0, 0};
    msg.time = InputTime(*static_cast<QInputEvent*>(pEvent));
    if (type == QEvent::KeyPress) {
        const auto* pKey = static_cast<QKeyEvent*>(pEvent);
        msg.message = (pKey->modifiers() & Qt::AltModifier) ? FW_WM_SYSKEYDOWN : FW_WM_KEYDOWN;
        msg.wParam = QtVirtualKey(pKey->key());
        if (IsKeyRepeat(*pKey))
            msg.lParam = FW_KF_REPEAT;
    } else {
        const auto* pMouse = static_cast<QMouseEvent*>(pEvent);
        const bool bFrame = type == QEvent::NonClientAreaMouseButtonPress;
        switch (pMouse->button()) {
        case Qt::LeftButton:
            msg.message = bFrame ? FW_WM_NCLBUTTONDOWN : FW_WM_LBUTTONDOWN;
            break;
        case Qt::RightButton:
            msg.message = bFrame ? FW_WM_NCRBUTTONDOWN : FW_WM_RBUTTONDOWN;
            break;
        case Qt::MiddleButton:
            msg.message = bFrame ? FW_WM_NCMBUTTONDOWN : FW_WM_MBUTTONDOWN;
            break;
        default:
            return false;
        }
        const QPoint pt = pMouse->position().toPoint();
        msg.lParam = static_cast<FW_LPARAM>(((pt.y() & 0xFFFF) << 16) | (pt.x() & 0xFFFF));
        const QPoint ptScreen = pMouse->globalPosition().toPoint();
        msg.xScreen = ptScreen.x();
        msg.yScreen = ptScreen.y();
    }
    return CFwWnd::FwPreTranslate(msg);
}

std::uint32_t CFwApplication::InputTime(const QInputEvent& event)
{
    const auto nStamp = static_cast<qint64>(event.timestamp());
    if (nStamp == 0)
        return 0;
    if (!event.spontaneous())
        return static_cast<std::uint32_t>(nStamp);  // stamped here, by the probe
    const qint64 nGap = static_cast<qint64>(QtInputTimeNow()) - nStamp;
    if (!m_bGapKnown || nGap < m_nGap) {
        m_nGap = nGap;
        m_bGapKnown = true;
    }
    const auto nTime = static_cast<std::uint32_t>(nStamp + m_nGap);
    return nTime != 0 ? nTime : 1;
}

// Qt looks for plugins in the program's own folder as well as its own, and
// the program is run from the folder the user saved it in, beside the
// package: a plugin put there (an image format for PNG, a platform theme)
// would run inside the program. Qt adds the folder while the application
// object is made, and loads the platform's plugins in the same
// constructor; changes made to the search before it are replayed on top of
// that list. So the folder is made part of the list first (through
// QT_PLUGIN_PATH, which Qt reads for the list's first computation, here)
// and then removed: a removal that the application object replays. A
// qt.conf in the folder, which could name another plugin folder, is never
// read: the backend carries its own (resources ":/qt/etc/qt.conf").
void LeaveProgramFolderOutOfPluginSearch()
{
    InitQtConf();
    const QString strFolder = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    if (strFolder.isEmpty())
        return;
    const bool bHadPath = qEnvironmentVariableIsSet("QT_PLUGIN_PATH");
    const QByteArray strOldPath = qgetenv("QT_PLUGIN_PATH");
    qputenv("QT_PLUGIN_PATH", QFile::encodeName(strFolder));
    static_cast<void>(QCoreApplication::libraryPaths());
    QCoreApplication::removeLibraryPath(strFolder);
    if (bHadPath)
        qputenv("QT_PLUGIN_PATH", strOldPath);
    else
        qunsetenv("QT_PLUGIN_PATH");
}

std::unique_ptr<CFwApplication> MakeApplication(int& argc, char** argv)
{
    LeaveProgramFolderOutOfPluginSearch();
    auto pApp = std::make_unique<CFwApplication>(argc, argv);
    // Should a Qt not replay the removal, the folder is at least left out
    // of every search from here on.
    const QString strFolder = QCoreApplication::applicationDirPath();
    if (QCoreApplication::libraryPaths().contains(strFolder)) {
        DebugOutput(L"[ERROR] Qt searched the program's folder for plugins while it started.\n");
        QCoreApplication::removeLibraryPath(strFolder);
    }
    return pApp;
}

}  // namespace

CQtSession::CQtSession(int& argc, char** argv) : m_pApp(MakeApplication(argc, argv)), m_pBackend(QtCreateBackend())
{
    // Every screen change frees and decodes pictures of a few MiB. Keep the
    // freed memory in the heap for the next ones: handing it back to the
    // kernel and faulting it in again costs more than the decoding itself.
    mallopt(M_MMAP_THRESHOLD, 64 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
    QtInstallAccessibleFactory();
    // Window lists and task bars find the desktop entry: the Wayland app
    // id is its name, X11's window class (WM_CLASS "quelt", "Quelt") its
    // StartupWMClass; every window carries the icon.
    QGuiApplication::setApplicationName(QStringLiteral("Quelt"));
    QGuiApplication::setDesktopFileName(QStringLiteral(QUELT_APP_ID));
    QGuiApplication::setWindowIcon(QtAppIcon());
    FwSetBackend(m_pBackend.get());
}

CQtSession::~CQtSession()
{
    FwSetBackend(nullptr);
    m_pBackend.reset();
    m_pApp.reset();
}

std::uint32_t QtInputTimeNow()
{
    static const QElapsedTimer s_timer = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    // Never 0, which stands for an unknown time; past the first second, so
    // that nothing lies before the program's start when it is subtracted.
    return static_cast<std::uint32_t>(s_timer.elapsed() + 1000);
}

int FwRunApp(int argc, char** argv)
{
    CQtSession session(argc, argv);
    CFwApp* pApp = CFwApp::Get();
    if (pApp == nullptr)
        return 1;
    pApp->InitInstance();  // runs no loop after it: every window is modal
    return pApp->ExitInstance();
}
