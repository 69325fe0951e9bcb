#include "ui/fw/qt/QtBackend.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFont>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimerEvent>
#include <QWindow>

#include <malloc.h>

#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "resources/qt/BitmapImpl.h"
#include "resources/qt/ResourcePath.h"
#include "ui/fw/FwApp.h"
#include "ui/fw/FwBackend.h"
#include "ui/fw/FwWnd.h"

namespace {

constexpr QEvent::Type QT_EVENT_POSTED = static_cast<QEvent::Type>(QEvent::User + 0x0B);
const char* const PROP_HANDLE = "fwHandle";

// A posted framework message.
class CPostedEvent : public QEvent {
public:
    explicit CPostedEvent(const FW_MSG& msg) : QEvent(QT_EVENT_POSTED), m_msg(msg) {}
    FW_MSG m_msg;
};

// The icon the image store embeds in its sizes.
QIcon AppIcon()
{
    QIcon icon;
    for (int nSize : ARR_APP_ICON_SIZES)
        icon.addFile(AppIconResourcePath(nSize), QSize(nSize, nSize));
    return icon;
}

class CPainterDC : public CFwDC {
public:
    explicit CPainterDC(QPainter& painter, QColor colErase) : m_painter(painter), m_colErase(colErase)
    {
        m_painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    }
    void DrawBitmap(const CBitmap& bitmap, const FW_RECT& rc) override
    {
        const QImage& image = bitmap.GetImpl().m_image;
        if (image.isNull() || rc.Width() <= 0 || rc.Height() <= 0)
            return;
        const QRect rcTarget(rc.left, rc.top, rc.Width(), rc.Height());
        if (image.size() == rcTarget.size() * m_painter.device()->devicePixelRatio()) {
            m_painter.drawImage(rcTarget, image);
            return;
        }
        // Qt's box-filter scaling is both faster and finer for the wizard's
        // downscaled pictures than a scaled draw.
        const qreal dpr = m_painter.device()->devicePixelRatio();
        QImage scaled = image.scaled(rcTarget.size() * dpr, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        scaled.setDevicePixelRatio(dpr);
        m_painter.drawImage(rcTarget.topLeft(), scaled);
    }
    void EraseBackground(const FW_RECT& rc) override
    {
        m_painter.fillRect(QRect(rc.left, rc.top, rc.Width(), rc.Height()), m_colErase);
    }
    void DrawAppIcon(int x, int y) override { AppIcon().paint(&m_painter, QRect(x, y, 32, 32)); }
    void FillSolidRect(const FW_RECT& rc, std::uint32_t dwRgb) override
    {
        m_painter.fillRect(QRect(rc.left, rc.top, rc.Width(), rc.Height()), QColor::fromRgb(dwRgb & 0xFFFFFFu));
    }

private:
    QPainter& m_painter;
    QColor m_colErase;
};


// What the backend knows of one window.
struct SWindow {
    QPointer<QWidget> pWidget;
    CFwWnd* pWnd = nullptr;   // receives the messages; null when none
    FW_HWND hOwner = 0;       // top-level windows: the owner
    FW_HWND hParent = 0;      // controls: the dialog
    unsigned nCtrlId = 0;
    bool bTopLevel = false;
    std::map<unsigned, int> mapTimers;  // framework id -> Qt timer id
    QEventLoop* pModalLoop = nullptr;
};

}  // namespace

class CQtBackend final : public CFwBackend {
public:
    CQtBackend() = default;
    ~CQtBackend() override;

    SWindow* Find(FW_HWND hWnd)
    {
        auto it = m_mapWindows.find(hWnd);
        return it == m_mapWindows.end() || it->second.pWidget.isNull() ? nullptr : &it->second;
    }
    FW_HWND Register(QWidget* pWidget, SWindow window)
    {
        std::lock_guard lock(m_mutex);
        const FW_HWND hWnd = ++m_hLast;
        pWidget->setProperty(PROP_HANDLE, QVariant::fromValue<qulonglong>(hWnd));
        window.pWidget = pWidget;
        m_mapWindows.emplace(hWnd, std::move(window));
        m_listOrder.push_back(hWnd);
        return hWnd;
    }
    void Dispatch(FW_HWND hWnd, const FW_MSG& msg)
    {
        if (SWindow* p = Find(hWnd); p != nullptr && p->pWnd != nullptr)
            p->pWnd->FwDispatch(msg);
    }
    void OnTimerEvent(FW_HWND hWnd, int nQtTimer)
    {
        SWindow* p = Find(hWnd);
        if (p == nullptr)
            return;
        for (const auto& [nId, nQt] : p->mapTimers) {
            if (nQt == nQtTimer) {
                Dispatch(hWnd, FW_MSG{hWnd, FW_WM_TIMER, nId, 0});
                return;
            }
        }
    }
    bool Paint(FW_HWND hWnd, QWidget& widget)
    {
        SWindow* p = Find(hWnd);
        if (p == nullptr || p->pWnd == nullptr)
            return false;
        QPainter painter(&widget);
        CPainterDC dc(painter, widget.palette().color(QPalette::Window));
        const FW_HWND hOuter = m_hPainting;
        m_hPainting = hWnd;
        const bool bPainted = p->pWnd->FwPaint(dc);
        m_hPainting = hOuter;
        return bPainted;
    }
    void Clicked(FW_HWND hButton)
    {
        SWindow* p = Find(hButton);
        if (p == nullptr || p->hParent == 0)
            return;
        Dispatch(p->hParent, FW_MSG{p->hParent, FW_WM_COMMAND, FwMakeCommand(p->nCtrlId, FW_BN_CLICKED),
                                    static_cast<FW_LPARAM>(hButton)});
    }

    FW_HWND CreateDialogWindow(CFwWnd& wnd, const FW_DIALOG_TEMPLATE& tpl, FW_HWND hOwner) override;
    void DestroyWindow(FW_HWND hWnd) override;
    FW_HWND GetDlgItem(FW_HWND hDlg, unsigned nId) override;
    unsigned GetDlgCtrlID(FW_HWND hWnd) override
    {
        SWindow* p = Find(hWnd);
        return p ? p->nCtrlId : 0;
    }
    FW_HWND GetParent(FW_HWND hWnd) override
    {
        SWindow* p = Find(hWnd);
        return p == nullptr ? 0 : p->bTopLevel ? p->hOwner : p->hParent;
    }
    CFwWnd* FromHandle(FW_HWND hWnd) override
    {
        SWindow* p = Find(hWnd);
        return p ? p->pWnd : nullptr;
    }
    bool Subclass(FW_HWND hWnd, CFwWnd& wnd) override
    {
        SWindow* p = Find(hWnd);
        if (p == nullptr || p->pWnd != nullptr)
            return false;
        p->pWnd = &wnd;
        p->pWidget->update();
        return true;
    }
    void Unsubclass(FW_HWND hWnd) override
    {
        if (SWindow* p = Find(hWnd)) {
            p->pWnd = nullptr;
            p->pWidget->update();
        }
    }
    void ShowWindow(FW_HWND hWnd, bool bShow) override
    {
        if (SWindow* p = Find(hWnd))
            p->pWidget->setVisible(bShow);
    }
    bool IsWindowVisible(FW_HWND hWnd) override
    {
        SWindow* p = Find(hWnd);
        return p && p->pWidget->isVisible();
    }
    void EnableWindow(FW_HWND hWnd, bool bEnable) override
    {
        if (SWindow* p = Find(hWnd))
            p->pWidget->setEnabled(bEnable);
    }
    bool IsWindowEnabled(FW_HWND hWnd) override
    {
        // A control's own state, as the platform dialogs report it, not the
        // state it inherits from a disabled dialog.
        SWindow* p = Find(hWnd);
        return p && (p->bTopLevel ? p->pWidget->isEnabled() : !p->pWidget->testAttribute(Qt::WA_ForceDisabled));
    }
    bool IsIconic(FW_HWND hWnd) override
    {
        SWindow* p = Find(hWnd);
        return p && p->pWidget->isMinimized();
    }
    FW_RECT GetClientRect(FW_HWND hWnd) override
    {
        SWindow* p = Find(hWnd);
        return p ? FW_RECT{0, 0, p->pWidget->width(), p->pWidget->height()} : FW_RECT{};
    }
    FW_RECT GetWindowRect(FW_HWND hWnd) override
    {
        SWindow* p = Find(hWnd);
        if (p == nullptr)
            return {};
        const QRect rc(p->pWidget->mapToGlobal(QPoint(0, 0)), p->pWidget->size());
        return FW_RECT{rc.left(), rc.top(), rc.left() + rc.width(), rc.top() + rc.height()};
    }
    FW_RECT GetWorkArea(FW_HWND hWnd) override
    {
        SWindow* p = Find(hWnd);
        QScreen* pScreen = p != nullptr ? p->pWidget->screen() : nullptr;
        if (pScreen == nullptr)
            pScreen = QGuiApplication::primaryScreen();
        if (pScreen == nullptr)
            return {};
        const QRect rc = pScreen->availableGeometry();
        return FW_RECT{rc.left(), rc.top(), rc.left() + rc.width(), rc.top() + rc.height()};
    }
    void MoveWindow(FW_HWND hWnd, int x, int y) override
    {
        if (SWindow* p = Find(hWnd); p != nullptr && p->bTopLevel)
            p->pWidget->move(x, y);
    }
    std::vector<FW_HWND> GetTopLevels() override
    {
        std::vector<FW_HWND> list;
        for (FW_HWND hWnd : m_listOrder)
            if (SWindow* p = Find(hWnd); p != nullptr && p->bTopLevel)
                list.push_back(hWnd);
        return list;
    }
    void RaiseWindow(FW_HWND hWnd) override
    {
        // The offscreen platform keeps no stacking order (and says so).
        if (SWindow* p = Find(hWnd); p != nullptr && p->bTopLevel &&
                                     QGuiApplication::platformName() != QLatin1String("offscreen"))
            p->pWidget->raise();
    }
    void SetActiveWindow(FW_HWND hWnd) override
    {
        if (SWindow* p = Find(hWnd); p != nullptr && p->bTopLevel && p->pWidget->isVisible())
            p->pWidget->activateWindow();
    }
    void InvalidateRect(FW_HWND hWnd, bool) override
    {
        // Qt erases a widget's background before every paint of it, and
        // always paints controls over their dialog: a control invalidated
        // during its dialog's paint would only start the cycle again.
        SWindow* p = Find(hWnd);
        if (p == nullptr || (!p->bTopLevel && p->hParent == m_hPainting))
            return;
        p->pWidget->update();
    }
    void InvalidatePart(FW_HWND hWnd, const FW_RECT& rc) override
    {
        if (SWindow* p = Find(hWnd); p != nullptr && p->bTopLevel)
            p->pWidget->update(QRect(rc.left, rc.top, rc.Width(), rc.Height()));
    }
    void UpdateWindow(FW_HWND hWnd) override
    {
        if (SWindow* p = Find(hWnd); p && p->pWidget->isVisible())
            p->pWidget->repaint();
    }
    void SetDefaultLook(FW_HWND hButton, bool bDefault) override
    {
        if (SWindow* p = Find(hButton))
            if (auto* pButton = qobject_cast<QPushButton*>(p->pWidget.data()))
                pButton->setDefault(bDefault);
    }
    void SetFocus(FW_HWND hCtrl) override
    {
        if (SWindow* p = Find(hCtrl); p && !p->bTopLevel)
            p->pWidget->setFocus(Qt::OtherFocusReason);
    }
    FW_HWND GetFocus() override
    {
        QWidget* pWidget = QApplication::focusWidget();
        if (pWidget == nullptr)
            pWidget = QApplication::activeWindow();
        return pWidget != nullptr ? QtHandleFromWidget(pWidget) : 0;
    }
    bool IsShiftDown() override { return (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier) != 0; }
    std::uint32_t GetInputTime() override { return QtInputTimeNow(); }
    // The time of an input event in the input clock. The window system
    // stamps its events with its own clock (X: the server's); how far that
    // lies from ours is learnt from the events themselves: an event never
    // arrives before it was made, so the smallest gap seen is the closest
    // bound, and it errs towards taking a press as later, never as stale.
    std::uint32_t InputTime(const QInputEvent& event)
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
    void SetAppIcon(FW_HWND hWnd) override
    {
        if (SWindow* p = Find(hWnd))
            p->pWidget->setWindowIcon(AppIcon());
    }
    int GetIconSize() override { return 32; }
    void SetWaitCursor(bool bWait) override
    {
        if (bWait)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    }
    unsigned SetTimer(FW_HWND hWnd, unsigned nId, unsigned nElapse) override
    {
        SWindow* p = Find(hWnd);
        if (p == nullptr || nId == 0)
            return 0;
        if (auto it = p->mapTimers.find(nId); it != p->mapTimers.end()) {
            p->pWidget->killTimer(it->second);
            p->mapTimers.erase(it);
        }
        const int nQt = p->pWidget->startTimer(static_cast<int>(nElapse), Qt::PreciseTimer);
        if (nQt == 0)
            return 0;
        p->mapTimers[nId] = nQt;
        return nId;
    }
    bool KillTimer(FW_HWND hWnd, unsigned nId) override
    {
        SWindow* p = Find(hWnd);
        if (p == nullptr)
            return false;
        auto it = p->mapTimers.find(nId);
        if (it == p->mapTimers.end())
            return false;
        p->pWidget->killTimer(it->second);
        p->mapTimers.erase(it);
        return true;
    }
    bool PostMessage(FW_HWND hWnd, unsigned nMsg, FW_WPARAM wParam, FW_LPARAM lParam) override
    {
        // Any thread: the map is only read under the lock, and a window is
        // taken out of it under the lock before its widget goes.
        std::lock_guard lock(m_mutex);
        auto it = m_mapWindows.find(hWnd);
        if (it == m_mapWindows.end() || it->second.pWidget.isNull())
            return false;
        QCoreApplication::postEvent(it->second.pWidget.data(), new CPostedEvent(FW_MSG{hWnd, nMsg, wParam, lParam}));
        return true;
    }
    void RunModalLoop(FW_HWND hWnd) override
    {
        SWindow* p = Find(hWnd);
        if (p == nullptr)
            return;
        QEventLoop loop;
        p->pModalLoop = &loop;
        loop.exec(QEventLoop::DialogExec);
        if (SWindow* pAfter = Find(hWnd))
            pAfter->pModalLoop = nullptr;
    }
    void EndModalLoop(FW_HWND hWnd) override
    {
        if (SWindow* p = Find(hWnd); p && p->pModalLoop)
            p->pModalLoop->exit(0);
    }

    // Input before dispatch; true swallows the event.
    bool PreTranslate(QObject* pReceiver, QEvent* pEvent);

private:
    std::mutex m_mutex;
    std::map<FW_HWND, SWindow> m_mapWindows;
    std::vector<FW_HWND> m_listOrder;
    FW_HWND m_hLast = 0;
    FW_HWND m_hPainting = 0;  // the window whose paint runs
    qint64 m_nGap = 0;        // our input clock minus the window system's
    bool m_bGapKnown = false;
    // Widgets whose window was destroyed while one of their own events may
    // still be on the stack; deleted from the event loop.
    std::vector<std::unique_ptr<QWidget>> m_listGraveyard;
    bool m_bSweepQueued = false;

    void Sweep()
    {
        m_bSweepQueued = false;
        m_listGraveyard.clear();
    }

    friend class CQtSession;
};

namespace {

CQtBackend* Backend() { return static_cast<CQtBackend*>(FwGetBackend()); }

FW_HWND HandleOf(const QWidget* pWidget)
{
    const QVariant v = pWidget->property(PROP_HANDLE);
    return v.isValid() ? static_cast<FW_HWND>(v.toULongLong()) : 0;
}

class CDialogWidget : public QWidget {
public:
    CDialogWidget(Qt::WindowFlags flags) : QWidget(nullptr, flags)
    {
        setAttribute(Qt::WA_DeleteOnClose, false);
    }

protected:
    bool event(QEvent* pEvent) override
    {
        if (pEvent->type() == QT_EVENT_POSTED) {
            if (auto* pBackend = Backend())
                pBackend->Dispatch(HandleOf(this), static_cast<CPostedEvent*>(pEvent)->m_msg);
            return true;
        }
        return QWidget::event(pEvent);
    }
    void paintEvent(QPaintEvent*) override
    {
        if (auto* pBackend = Backend())
            pBackend->Paint(HandleOf(this), *this);
    }
    void timerEvent(QTimerEvent* pEvent) override
    {
        if (auto* pBackend = Backend())
            pBackend->OnTimerEvent(HandleOf(this), pEvent->timerId());
    }
    void closeEvent(QCloseEvent* pEvent) override
    {
        // The window system's close request goes to the dialog, which
        // decides; the widget never closes by itself. A disabled window (the
        // owner of a running pop-up) takes no request, as it takes no input.
        pEvent->ignore();
        if (!isEnabled())
            return;
        if (auto* pBackend = Backend())
            pBackend->Dispatch(HandleOf(this), FW_MSG{HandleOf(this), FW_WM_CLOSE, 0, 0});
    }
};

class CButtonWidget : public QPushButton {
public:
    CButtonWidget(const QString& strText, QWidget* pParent) : QPushButton(strText, pParent)
    {
        connect(this, &QPushButton::clicked, this, [this] {
            if (auto* pBackend = Backend())
                pBackend->Clicked(HandleOf(this));
        });
    }

protected:
    void paintEvent(QPaintEvent* pEvent) override
    {
        auto* pBackend = Backend();
        if (pBackend == nullptr || !pBackend->Paint(HandleOf(this), *this))
            QPushButton::paintEvent(pEvent);
    }
    void timerEvent(QTimerEvent* pEvent) override
    {
        if (auto* pBackend = Backend())
            pBackend->OnTimerEvent(HandleOf(this), pEvent->timerId());
        QPushButton::timerEvent(pEvent);
    }
};

// Qt's application object, with the framework's input filter in front of
// every delivery.
class CFwApplication : public QApplication {
public:
    CFwApplication(int& argc, char** argv) : QApplication(argc, argv) {}

    bool notify(QObject* pReceiver, QEvent* pEvent) override
    {
        // notify runs once per event; the propagation to parent widgets
        // happens inside, so each press is filtered exactly once.
        if (auto* pBackend = Backend(); pBackend && pBackend->PreTranslate(pReceiver, pEvent))
            return true;
        return QApplication::notify(pReceiver, pEvent);
    }
};

FW_WPARAM VirtualKey(const QKeyEvent& event)
{
    const int nKey = event.key();
    switch (nKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return FW_VK_RETURN;
    case Qt::Key_Escape:
        return FW_VK_ESCAPE;
    case Qt::Key_Space:
        return FW_VK_SPACE;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:  // Shift+Tab
        return FW_VK_TAB;
    default:
        break;
    }
    if ((nKey >= Qt::Key_A && nKey <= Qt::Key_Z) || (nKey >= Qt::Key_0 && nKey <= Qt::Key_9))
        return static_cast<FW_WPARAM>(nKey);
    if (nKey >= Qt::Key_F1 && nKey <= Qt::Key_F24)
        return static_cast<FW_WPARAM>(0x70 + (nKey - Qt::Key_F1));
    return static_cast<FW_WPARAM>(event.nativeVirtualKey() & 0xFFu);
}

}  // namespace

bool CQtBackend::PreTranslate(QObject* pReceiver, QEvent* pEvent)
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
        msg.wParam = VirtualKey(*pKey);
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
    }
    return CFwWnd::FwPreTranslate(msg);
}

CQtBackend::~CQtBackend()
{
    m_listGraveyard.clear();
    for (auto& [hWnd, window] : m_mapWindows)
        if (window.bTopLevel && !window.pWidget.isNull())
            delete window.pWidget.data();
}

FW_HWND CQtBackend::CreateDialogWindow(CFwWnd& wnd, const FW_DIALOG_TEMPLATE& tpl, FW_HWND hOwner)
{
    SWindow* pOwner = hOwner != 0 ? Find(hOwner) : nullptr;
    Qt::WindowFlags flags = Qt::FramelessWindowHint;
    flags |= pOwner != nullptr ? Qt::Dialog : Qt::Window;
    auto pWidget = std::make_unique<CDialogWidget>(flags);
    pWidget->setFixedSize(FwDluToPixelsX(tpl.cx), FwDluToPixelsY(tpl.cy));
    if (tpl.pszFaceName != nullptr) {
        QFont font(QString::fromWCharArray(tpl.pszFaceName));
        font.setPointSize(tpl.nPointSize);
        font.setItalic(tpl.bItalic);
        pWidget->setFont(font);
    }
    pWidget->setAutoFillBackground(true);
    pWidget->setFocusPolicy(Qt::StrongFocus);

    SWindow window;
    window.pWnd = &wnd;
    window.hOwner = pOwner != nullptr ? hOwner : 0;
    window.bTopLevel = true;
    QWidget* pRaw = pWidget.get();
    const FW_HWND hWnd = Register(pWidget.release(), std::move(window));

    QWidget* pFirstFocus = nullptr;
    for (const FW_CONTROL_TEMPLATE& ctl : tpl.controls) {
        auto* pButton = new CButtonWidget(QString::fromWCharArray(ctl.pszText ? ctl.pszText : L""), pRaw);
        pButton->setGeometry(FwDluToPixelsX(ctl.x), FwDluToPixelsY(ctl.y), FwDluToPixelsX(ctl.cx),
                             FwDluToPixelsY(ctl.cy));
        pButton->setAutoDefault(false);
        pButton->setDefault(FwIsDefPushButton(ctl.dwStyle));
        pButton->setFocusPolicy((ctl.dwStyle & FW_WS_TABSTOP) ? Qt::StrongFocus : Qt::NoFocus);
        pButton->setEnabled((ctl.dwStyle & FW_WS_DISABLED) == 0);
        pButton->setVisible((ctl.dwStyle & FW_WS_VISIBLE) != 0);
        SWindow control;
        control.hParent = hWnd;
        control.nCtrlId = ctl.nId;
        Register(pButton, std::move(control));
        if (pFirstFocus == nullptr && (ctl.dwStyle & FW_WS_TABSTOP))
            pFirstFocus = pButton;
    }
    if (pFirstFocus != nullptr)
        pFirstFocus->setFocus();

    wnd.FwAttach(hWnd);
    if (pOwner != nullptr) {
        // Owned windows stay above their owner; the owner relation is
        // not a Qt parent, so disabling the owner leaves this one alone.
        pRaw->winId();
        pOwner->pWidget->winId();
        if (QWindow* pWindow = pRaw->windowHandle())
            pWindow->setTransientParent(pOwner->pWidget->windowHandle());
    }
    return hWnd;
}

void CQtBackend::DestroyWindow(FW_HWND hWnd)
{
    if (m_mapWindows.count(hWnd) == 0)
        return;
    // The windows it owns go first, newest first, as on Win32; the window
    // system destroys them, so their objects' end runs.
    std::vector<FW_HWND> arrOwned;
    for (auto it = m_listOrder.rbegin(); it != m_listOrder.rend(); ++it)
        if (SWindow* p = Find(*it); p != nullptr && p->bTopLevel && p->hOwner == hWnd)
            arrOwned.push_back(*it);
    for (FW_HWND hOwned : arrOwned) {
        SWindow* pOwned = Find(hOwned);
        if (pOwned == nullptr)
            continue;  // went with an earlier one
        CFwWnd* pWnd = std::exchange(pOwned->pWnd, nullptr);
        if (pWnd != nullptr)
            pWnd->FwDestroyed();  // may delete it
        DestroyWindow(hOwned);
    }
    QWidget* pWidget = nullptr;
    FW_HWND hOwner = 0;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_mapWindows.find(hWnd);
        if (it == m_mapWindows.end())
            return;
        pWidget = it->second.pWidget.data();
        hOwner = it->second.bTopLevel ? it->second.hOwner : 0;
        // The controls go with their dialog; their objects let go of the
        // handles.
        for (auto itChild = m_mapWindows.begin(); itChild != m_mapWindows.end();) {
            if (!itChild->second.bTopLevel && itChild->second.hParent == hWnd) {
                if (itChild->second.pWnd != nullptr)
                    itChild->second.pWnd->FwDetach();
                itChild = m_mapWindows.erase(itChild);
            } else {
                ++itChild;
            }
        }
        if (it->second.pModalLoop != nullptr)
            it->second.pModalLoop->exit(0);
        m_mapWindows.erase(hWnd);
        std::erase_if(m_listOrder, [this](FW_HWND h) { return m_mapWindows.count(h) == 0; });
    }
    if (pWidget == nullptr)
        return;
    // As on Windows, the owner of an active window that goes takes the
    // input: without a window manager nothing else would, and every key
    // would be lost. So it does when this one was still on its way to
    // being active (the window system has not said so yet).
    const bool bWasActive = pWidget->isActiveWindow() || QApplication::activeWindow() == nullptr;
    pWidget->hide();
    if (bWasActive && hOwner != 0)
        Activate(hOwner);
    QCoreApplication::removePostedEvents(pWidget, QT_EVENT_POSTED);
    pWidget->setProperty(PROP_HANDLE, QVariant());
    for (QWidget* pChild : pWidget->findChildren<QWidget*>())
        pChild->setProperty(PROP_HANDLE, QVariant());
    // The destroying call may come from one of the widget's own events.
    m_listGraveyard.emplace_back(pWidget);
    if (!m_bSweepQueued) {
        m_bSweepQueued = true;
        QMetaObject::invokeMethod(qApp, [this] { Sweep(); }, Qt::QueuedConnection);
    }
}

FW_HWND CQtBackend::GetDlgItem(FW_HWND hDlg, unsigned nId)
{
    for (const auto& [hWnd, window] : m_mapWindows)
        if (!window.bTopLevel && window.hParent == hDlg && window.nCtrlId == nId && !window.pWidget.isNull())
            return hWnd;
    return 0;
}

CQtSession::CQtSession(int& argc, char** argv)
    : m_pApp(new CFwApplication(argc, argv)), m_pBackend(new CQtBackend)
{
    // Every screen change frees and decodes pictures of a few MiB. Keep the
    // freed memory in the heap for the next ones: handing it back to the
    // kernel and faulting it in again costs more than the decoding itself.
    mallopt(M_MMAP_THRESHOLD, 64 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
    FwSetBackend(m_pBackend);
}

CQtSession::~CQtSession()
{
    FwSetBackend(nullptr);
    delete m_pBackend;
    delete m_pApp;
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

QWidget* QtWidgetFromHandle(FW_HWND hWnd)
{
    auto* pBackend = Backend();
    SWindow* p = pBackend ? pBackend->Find(hWnd) : nullptr;
    return p ? p->pWidget.data() : nullptr;
}

FW_HWND QtHandleFromWidget(const QWidget* pWidget)
{
    for (; pWidget != nullptr; pWidget = pWidget->parentWidget()) {
        if (const FW_HWND hWnd = HandleOf(pWidget))
            return hWnd;
        // Its keys are its own: a dialog's Enter and Escape must not act
        // on the framework window behind it.
        if (pWidget->isWindow())
            break;
    }
    return 0;
}

QImage QtGrabWithOwned(FW_HWND hWnd)
{
    auto* pBackend = Backend();
    SWindow* pBase = pBackend ? pBackend->Find(hWnd) : nullptr;
    if (pBase == nullptr)
        return {};
    QImage image = pBase->pWidget->grab().toImage();
    QPainter painter(&image);
    const QPoint ptBase = pBase->pWidget->pos();
    for (FW_HWND h : pBackend->VisibleTopLevels()) {
        SWindow* p = pBackend->Find(h);
        if (h == hWnd || p == nullptr || p->hOwner != hWnd)
            continue;
        painter.drawPixmap(p->pWidget->pos() - ptBase, p->pWidget->grab());
    }
    return image;
}

int FwRunApp(int argc, char** argv)
{
    CQtSession session(argc, argv);
    CFwApp* pApp = CFwApp::Get();
    if (pApp == nullptr)
        return 1;
    int nStatus = pApp->InitInstance() ? QApplication::exec() : 0;
    if (nStatus == 0)
        nStatus = pApp->ExitInstance();
    return nStatus;
}
