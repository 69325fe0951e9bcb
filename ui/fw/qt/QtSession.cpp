// The Qt backend's session and the program entry: Qt's application object
// with the framework's input filter in front of every delivery (Qt's input
// events as framework messages, stamped in the input clock), the installed
// backend for the life of a CQtSession, and FwRunApp.

#include "ui/fw/qt/QtBackend.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>

#include <malloc.h>

#include "ui/fw/FwApp.h"
#include "ui/fw/FwBackend.h"
#include "ui/fw/FwWnd.h"
#include "ui/fw/qt/QtAccessible.h"
#include "ui/fw/qt/QtKeys.h"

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

    qint64 m_nGap = 0;  // our input clock minus the window system's
    bool m_bGapKnown = false;
};

bool CFwApplication::PreTranslate(QObject* pReceiver, QEvent* pEvent)
{
    const QEvent::Type type = pEvent->type();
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

}  // namespace

CQtSession::CQtSession(int& argc, char** argv)
    : m_pApp(std::make_unique<CFwApplication>(argc, argv)), m_pBackend(QtCreateBackend())
{
    // Every screen change frees and decodes pictures of a few MiB. Keep the
    // freed memory in the heap for the next ones: handing it back to the
    // kernel and faulting it in again costs more than the decoding itself.
    mallopt(M_MMAP_THRESHOLD, 64 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
    QtInstallAccessibleFactory();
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
