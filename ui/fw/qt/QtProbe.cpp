// The probe over the Qt Widgets backend: input as queued Qt events, stamped
// with the time they were queued, which pass the application's filter
// (FwPreTranslate) like the window system's.

#include "ui/fw/FwProbe.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <algorithm>

#include "resources/qt/BitmapImpl.h"
#include "ui/fw/FwBackend.h"
#include "ui/fw/FwTemplate.h"
#include "ui/fw/qt/QtBackend.h"
#include "ui/fw/qt/QtKeys.h"

// QApplication needs argc and argv to stay valid as long as it lives. They are therefore kept
// here, declared before m_pSession so that they are destroyed after it.
struct CFwSession::Impl {
    int m_argc = 1;
    char m_szName[8] = "quelt";
    char* m_argv[2] = {m_szName, nullptr};
    std::unique_ptr<CQtSession> m_pSession;
};

CFwSession::CFwSession() : m_pImpl(std::make_unique<Impl>())
{
    m_pImpl->m_pSession = std::make_unique<CQtSession>(m_pImpl->m_argc, m_pImpl->m_argv);
}

// Here the caller owns argc and argv and must keep them alive until the session is gone.
CFwSession::CFwSession(int& argc, char** argv) : m_pImpl(std::make_unique<Impl>())
{
    m_pImpl->m_pSession = std::make_unique<CQtSession>(argc, argv);
}

// Defaulted here because unique_ptr can delete Impl only where that type is complete.
CFwSession::~CFwSession() = default;

std::vector<FW_HWND> FwProbeTopLevels()
{
    CFwBackend* pBackend = FwGetBackend();
    return pBackend != nullptr ? pBackend->VisibleTopLevels() : std::vector<FW_HWND>{};
}

namespace {

// The key goes where the keyboard focus is when it lies inside the window.
QWidget* KeyTarget(FW_HWND hWnd)
{
    QWidget* pWidget = QtWidgetFromHandle(hWnd);
    if (pWidget == nullptr)
        return nullptr;
    // Only a top-level window passes the key on to its focus widget. The handle of a child control
    // gets the key itself, even when the focus is elsewhere.
    if (QWidget* pFocus = QApplication::focusWidget(); pFocus && pWidget->isWindow() && pFocus->window() == pWidget)
        return pFocus;
    return pWidget;
}

Qt::MouseButton QtButton(EFwMouse eButton)
{
    switch (eButton) {
    case EFwMouse::Right:
        return Qt::RightButton;
    case EFwMouse::Middle:
        return Qt::MiddleButton;
    case EFwMouse::Left:
        break;
    }
    return Qt::LeftButton;
}

}  // namespace

// Queues a press and a release and returns at once; nothing reacts until events are processed, for
// instance by FwProbePump. False means that the handle has no widget.
bool FwProbeKey(FW_HWND hWnd, FW_WPARAM nVirtualKey, bool bAlt)
{
    QWidget* pTarget = KeyTarget(hWnd);
    if (pTarget == nullptr)
        return false;
    const int nKey = QtKeyOf(nVirtualKey);
    const Qt::KeyboardModifiers mods = bAlt ? Qt::AltModifier : Qt::NoModifier;
    QString strText;
    // Only letters and digits pressed without Alt carry text, in lower case as if Shift were up:
    // 'A' arrives as Key_A with the text "a".
    if (!bAlt && ((nVirtualKey >= 'A' && nVirtualKey <= 'Z') || (nVirtualKey >= '0' && nVirtualKey <= '9')))
        strText = QChar(static_cast<char16_t>(nVirtualKey)).toLower();
    // Stamped now, as the window system stamps a press when it is made.
    auto* pDown = new QKeyEvent(QEvent::KeyPress, nKey, mods, strText);
    auto* pUp = new QKeyEvent(QEvent::KeyRelease, nKey, mods, strText);
    pDown->setTimestamp(QtInputTimeNow());
    pUp->setTimestamp(QtInputTimeNow());
    // postEvent takes ownership of the events, so they must come from the heap and must not be
    // touched once posted.
    QApplication::postEvent(pTarget, pDown);
    QApplication::postEvent(pTarget, pUp);
    return true;
}

bool FwProbeClick(FW_HWND hWnd, EFwMouse eButton, bool bFrame, int x, int y)
{
    QWidget* pWidget = QtWidgetFromHandle(hWnd);
    if (pWidget == nullptr)
        return false;
    // One negative coordinate is enough to choose the centre: x = -1, y = 10 on a widget of 80 by
    // 20 clicks at (40, 10), and the y given is ignored.
    const QPointF pt = x < 0 || y < 0 ? QPointF(QPoint(pWidget->width() / 2, pWidget->height() / 2)) : QPointF(x, y);
    const QPointF ptGlobal = pWidget->mapToGlobal(pt);
    const Qt::MouseButton button = QtButton(eButton);
    const QEvent::Type typeDown = bFrame ? QEvent::NonClientAreaMouseButtonPress : QEvent::MouseButtonPress;
    const QEvent::Type typeUp = bFrame ? QEvent::NonClientAreaMouseButtonRelease : QEvent::MouseButtonRelease;
    // Qt reports the buttons held after the event, so the press lists the button as down and the
    // release lists none.
    auto* pDown = new QMouseEvent(typeDown, pt, ptGlobal, button, button, Qt::NoModifier);
    auto* pUp = new QMouseEvent(typeUp, pt, ptGlobal, button, Qt::NoButton, Qt::NoModifier);
    pDown->setTimestamp(QtInputTimeNow());
    pUp->setTimestamp(QtInputTimeNow());
    QApplication::postEvent(pWidget, pDown);
    QApplication::postEvent(pWidget, pUp);
    return true;
}

namespace {

// Handles what is pending, with a limit of at least 1 ms even when the remaining time has run out.
// Objects released with deleteLater need the second call, since processEvents alone leaves them
// undeleted.
void PumpOnce(qint64 nRemainingMs)
{
    QCoreApplication::processEvents(QEventLoop::AllEvents, static_cast<int>(std::max<qint64>(nRemainingMs, 1)));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace

void FwProbePump(unsigned nMilliseconds)
{
    // The condition never holds, so this pumps for the whole time; with 0 it still makes one pass.
    FwProbePumpUntil([] { return false; }, nMilliseconds);
}

// Events are processed before the condition is tested, so even a timeout of 0 gives one pass and
// one test. A condition that holds after the last pass still counts as success, however late it
// is.
bool FwProbePumpUntil(const std::function<bool()>& fnDone, unsigned nTimeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        const qint64 nRemaining = static_cast<qint64>(nTimeoutMs) - timer.elapsed();
        PumpOnce(nRemaining);
        if (fnDone())
            return true;
        if (timer.elapsed() >= static_cast<qint64>(nTimeoutMs))
            return false;
        // Nothing queued: give timers and other threads a moment.
        QThread::msleep(static_cast<unsigned long>(std::min<qint64>(2, std::max<qint64>(nRemaining, 0))));
    }
}

void FwProbeAfter(unsigned nMilliseconds, std::function<void()> fn)
{
    // The callback runs from the event loop, so it needs one running or a pump. With qApp as
    // context it is dropped if the application object goes first.
    QTimer::singleShot(static_cast<int>(nMilliseconds), qApp, std::move(fn));
}

struct CFwTicker::Impl {
    QTimer m_timer;
    std::function<void()> m_fn;
    bool m_bRunning = false;
};

CFwTicker::CFwTicker(unsigned nPeriodMs, std::function<void()> fn) : m_pImpl(std::make_unique<Impl>())
{
    m_pImpl->m_fn = std::move(fn);
    Impl* pImpl = m_pImpl.get();
    QObject::connect(&pImpl->m_timer, &QTimer::timeout, [pImpl] {
        // If the callback pumps events itself, the timer can fire again inside it. Such ticks are
        // dropped, so calls never nest.
        if (pImpl->m_bRunning)
            return;
        pImpl->m_bRunning = true;
        pImpl->m_fn();
        pImpl->m_bRunning = false;
    });
    pImpl->m_timer.start(static_cast<int>(nPeriodMs));
}

CFwTicker::~CFwTicker() = default;

FW_RECT FwProbeMapDialogRect(FW_HWND hDlg, const FW_RECT& rcUnits)
{
    if (QtWidgetFromHandle(hDlg) == nullptr)
        return {};
    // The handle serves only as a check that the window exists; the conversion does not depend on
    // which dialog it is. The edges are converted one by one, right and bottom as positions and
    // not as a width and height.
    return FW_RECT{FwDluToPixelsX(rcUnits.left), FwDluToPixelsY(rcUnits.top), FwDluToPixelsX(rcUnits.right),
                   FwDluToPixelsY(rcUnits.bottom)};
}

bool FwProbeHasDefaultLook(FW_HWND hButton)
{
    auto* pButton = qobject_cast<QPushButton*>(QtWidgetFromHandle(hButton));
    return pButton != nullptr && pButton->isDefault();
}

bool FwProbeIsWaitCursor()
{
    // Looks only at the application-wide override cursor; a wait cursor set on a single widget
    // does not count.
    const QCursor* pCursor = QGuiApplication::overrideCursor();
    return pCursor != nullptr && pCursor->shape() == Qt::WaitCursor;
}

void FwProbePaintNow(FW_HWND hWnd)
{
    // repaint paints before it returns, whereas update would only queue the painting.
    if (QWidget* pWidget = QtWidgetFromHandle(hWnd))
        pWidget->repaint();
}

namespace {

// A picture of a window and of every shown window it owns, each drawn at
// its place over it.
QImage GrabWithOwned(FW_HWND hWnd)
{
    CFwBackend* pBackend = FwGetBackend();
    QWidget* pBase = QtWidgetFromHandle(hWnd);
    if (pBackend == nullptr || pBase == nullptr)
        return {};
    QImage image = pBase->grab().toImage();
    QPainter painter(&image);
    const QPoint ptBase = pBase->pos();
    for (FW_HWND h : pBackend->VisibleTopLevels()) {
        QWidget* pOwned = QtWidgetFromHandle(h);
        // Only windows owned directly by hWnd are drawn; a window owned by one of those is left
        // out.
        if (h == hWnd || pOwned == nullptr || pBackend->GetParent(h) != hWnd)
            continue;
        // Positions are relative to the base window: an owned window at (250, 180) over a base at
        // (200, 100) lands at (50, 80). Whatever reaches beyond the base's picture is cut off.
        painter.drawPixmap(pOwned->pos() - ptBase, pOwned->grab());
    }
    return image;
}

}  // namespace

std::unique_ptr<CBitmap> FwProbeGrab(FW_HWND hWnd)
{
    QImage image = GrabWithOwned(hWnd);
    if (image.isNull())
        return nullptr;
    auto pImpl = std::make_unique<CBitmap::Impl>();
    pImpl->m_image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return std::make_unique<CBitmap>(std::move(pImpl));
}

// The result is 0xAARRGGBB, so opaque red is 0xFFFF0000. A point outside the image gives 0, the
// same as a fully transparent pixel. Coordinates count image pixels, not logical units.
std::uint32_t FwProbePixel(const CBitmap& bitmap, int x, int y)
{
    const QImage& image = bitmap.GetImpl().m_image;
    if (image.isNull() || !image.valid(x, y))
        return 0;
    return static_cast<std::uint32_t>(image.pixelColor(x, y).rgba());
}

bool FwProbeSavePng(const CBitmap& bitmap, const std::filesystem::path& path)
{
    const QImage& image = bitmap.GetImpl().m_image;
    if (image.isNull())
        return false;
    // Going through UTF-8 keeps non-ASCII file names intact whatever the platform's narrow
    // encoding is.
    const std::u8string str = path.u8string();
    return image.save(QString::fromUtf8(reinterpret_cast<const char*>(str.data()), static_cast<qsizetype>(str.size())),
                      "PNG");
}

FW_PROBE_ACCESSIBLE FwProbeAccessible(FW_HWND hWnd)
{
    FW_PROBE_ACCESSIBLE result;
    QWidget* pWidget = QtWidgetFromHandle(hWnd);
    QAccessibleInterface* pInterface = pWidget != nullptr ? QAccessible::queryAccessibleInterface(pWidget) : nullptr;
    if (pInterface == nullptr)
        return result;
    result.strName = pInterface->text(QAccessible::Name).toStdWString();
    result.strDescription = pInterface->text(QAccessible::Description).toStdWString();
    result.bDialog = pInterface->role() == QAccessible::Dialog;
    result.bButton = pInterface->role() == QAccessible::Button;
    // Only direct children are searched, and the last progress bar with a value wins. Without one,
    // nProgress keeps its initial value.
    for (int i = 0; i < pInterface->childCount(); ++i) {
        QAccessibleInterface* pChild = pInterface->child(i);
        if (pChild != nullptr && pChild->role() == QAccessible::ProgressBar && pChild->valueInterface() != nullptr)
            result.nProgress = pChild->valueInterface()->currentValue().toInt();
    }
    return result;
}
