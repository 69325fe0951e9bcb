// The Qt Widgets backend of the framework layer: a framework window is a
// frameless top-level QWidget, its controls QPushButtons, its handle a
// number of the backend's own. Here: the window registry, the routing of
// the widgets' events to the bound objects, the modal loop. Beside it:
// QtWindows.cpp (the widgets), QtSession.cpp (the application object with
// the input filter and clock, FwRunApp), QtKeys.cpp (the key table),
// QtPaint.cpp (painting), QtProbe.cpp (the probe of the window tests).
//
// Implemented
//  - Dialogs from the portable template (the dialog units of FwTemplate.h,
//    its font, push buttons), hidden until shown.
//  - Every key and mouse press for a framework window meets FwPreTranslate
//    in QApplication::notify, before any widget; keys named by one table
//    both ways (QtKeys.cpp); press times in the input clock.
//  - Painting by CFwWnd::FwPaint in the paint event, controls over their
//    dialog, into Qt's own back buffer: nothing flickers.
//  - Timers, messages posted from any thread, the modal loop (QEventLoop),
//    the wait cursor, the icon; for the portable placement and activation
//    (ui/fw/FwPlacement.cpp) the available geometry, move, raise, activate.
//  - Screen readers (QtAccessible.cpp): names and descriptions set on the
//    widgets, the pop-up's progress as a child with a value, a status
//    told as a notification child shown; a new face is told by the
//    window's own focus (SetWindowFocus).
//
// Emulated
//  - Owners: the transient parent, not the Qt parent (a disabled owner
//    leaves them alone). The windows an owner owns go before it, newest
//    first, their objects' end running, and the owner of an active window
//    that goes takes the input, as on Win32.
//  - A control's own enabled state (Qt::WA_ForceDisabled); a close request
//    to a disabled window is dropped; the default look with autoDefault off
//    (Enter is the portable dialog's).
//
// Missing
//  - Control kinds other than push buttons; menus; captions.
//  - A stacking order on the offscreen platform: RaiseWindow does nothing.
//  - Keys the table does not name reach the filters as 0.

#include "ui/fw/qt/QtBackend.h"

#include <QApplication>
#include <QEventLoop>
#include <QFont>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyleHints>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "ui/fw/FwApp.h"
#include "ui/fw/FwBackend.h"
#include "ui/fw/FwWnd.h"
#include "ui/fw/qt/QtAccessible.h"
#include "ui/fw/qt/QtPaint.h"
#include "ui/fw/qt/QtWaylandDialog.h"
#include "ui/fw/qt/QtWindows.h"

namespace {

// What the backend knows of one window.
struct SWindow {
    QPointer<QWidget> pWidget;
    CFwWnd* pWnd = nullptr;  // receives the messages; null when none
    FW_HWND hOwner = 0;      // top-level windows: the owner
    FW_HWND hParent = 0;     // controls: the dialog
    unsigned nCtrlId = 0;
    bool bTopLevel = false;
    // Shown while a window it owns was up: it goes on the screen when the
    // last of those goes (ShowWindow).
    bool bShowPending = false;
    double dScale = 1.0;                // top-level windows: the fit to the work area
    std::map<unsigned, int> mapTimers;  // framework id -> Qt timer id
    QEventLoop* pModalLoop = nullptr;
};

}  // namespace

class CQtBackend final : public CFwBackend {
public:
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
        CQtPainterDC dc(painter, widget.palette().color(QPalette::Window));
        return p->pWnd->FwPaint(dc);
    }
    // A left-button press on a top-level window that no filter took: on its
    // picture the window system moves the window with the pointer.
    bool DragPress(FW_HWND hWnd, QWidget& widget, const QPoint& pt)
    {
        SWindow* p = Find(hWnd);
        if (p == nullptr || !p->bTopLevel || p->pWnd == nullptr || !p->pWnd->FwIsDragPoint(pt.x(), pt.y()))
            return false;
        QWindow* pWindow = widget.windowHandle();
        return pWindow != nullptr && pWindow->startSystemMove();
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
    void ShowWindow(FW_HWND hWnd, bool bShow) override;
    bool IsWindowVisible(FW_HWND hWnd) override
    {
        SWindow* p = Find(hWnd);
        if (p == nullptr)
            return false;
        if (p->pWidget->isVisible() || p->bShowPending)
            return true;
        // A control of a dialog whose showing waits counts as shown when it
        // is shown itself.
        const SWindow* pDialog = p->bTopLevel ? nullptr : Find(p->hParent);
        return pDialog != nullptr && pDialog->bShowPending && !p->pWidget->isHidden();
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
        return p ? Rect(QRect(p->pWidget->mapToGlobal(QPoint(0, 0)), p->pWidget->size())) : FW_RECT{};
    }
    FW_RECT GetWorkArea(FW_HWND hWnd) override
    {
        SWindow* p = Find(hWnd);
        QScreen* pScreen = p != nullptr ? p->pWidget->screen() : nullptr;
        if (pScreen == nullptr)
            pScreen = QGuiApplication::primaryScreen();
        return pScreen != nullptr ? Rect(pScreen->availableGeometry()) : FW_RECT{};
    }
    void MoveWindow(FW_HWND hWnd, int x, int y) override
    {
        SWindow* p = Find(hWnd);
        if (p == nullptr || !p->bTopLevel)
            return;
        p->pWidget->move(x, y);
        // Wayland leaves the place of a top-level window to the compositor,
        // which centres a pop-up over its owner (its transient parent).
        static bool s_bTold = false;
        if (!s_bTold && QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
            s_bTold = true;
            std::fprintf(stderr, "quelt: the Wayland compositor places the windows; moves are not made\n");
        }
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
        if (SWindow* p = Find(hWnd); p != nullptr && p->bTopLevel && p->pWidget->isVisible() &&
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
        // Qt erases a widget's background before every paint of it.
        if (SWindow* p = Find(hWnd))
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
    void SetAccessibleText(FW_HWND hWnd, const std::wstring& strName, const std::wstring& strDescription) override
    {
        if (SWindow* p = Find(hWnd))
            QtSetAccessibleText(p->pWidget, strName, strDescription);
    }
    void SetAccessibleProgress(FW_HWND hDlg, const FW_RECT& rc, int nPercent) override
    {
        if (SWindow* p = Find(hDlg))
            QtSetAccessibleProgress(p->pWidget, QRect(rc.left, rc.top, rc.Width(), rc.Height()), nPercent);
    }
    void AnnounceStatus(FW_HWND hDlg, const std::wstring& strText) override
    {
        if (SWindow* p = Find(hDlg); p && p->bTopLevel)
            QtAnnounceStatus(p->pWidget, strText);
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
    void SetWindowFocus(FW_HWND hDlg) override
    {
        // The window itself takes the focus (its focus policy lets it): Qt
        // tells the focus of the window, a dialog to a reader.
        if (SWindow* p = Find(hDlg); p && p->bTopLevel && p->pWidget->isVisible())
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
    FW_DOUBLE_CLICK GetDoubleClick() override
    {
        const QStyleHints* pHints = QGuiApplication::styleHints();
        const int nDistance = pHints->mouseDoubleClickDistance();
        return FW_DOUBLE_CLICK{static_cast<unsigned>(pHints->mouseDoubleClickInterval()), 2 * nDistance, 2 * nDistance};
    }
    std::uint32_t GetInputTime() override { return QtInputTimeNow(); }
    void SetWindowTitle(FW_HWND hWnd, const std::wstring& strTitle) override
    {
        if (SWindow* p = Find(hWnd); p != nullptr && p->bTopLevel)
            p->pWidget->setWindowTitle(QString::fromStdWString(strTitle));
    }
    void SetAppIcon(FW_HWND hWnd) override
    {
        if (SWindow* p = Find(hWnd))
            p->pWidget->setWindowIcon(QtAppIcon());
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
        KillTimer(hWnd, nId);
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
        // Any thread. The UI thread alone adds and removes windows, always
        // under the lock, and reads the map without it (Find); here it is
        // read under the lock, and of a window only its widget, which stays
        // as registered until the window is taken out, before it goes.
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

private:
    std::mutex m_mutex;
    std::map<FW_HWND, SWindow> m_mapWindows;
    std::vector<FW_HWND> m_listOrder;
    FW_HWND m_hLast = 0;
    // Widgets whose window was destroyed while one of their own events may
    // still be on the stack; deleted from the event loop.
    std::vector<std::unique_ptr<QWidget>> m_listGraveyard;
    bool m_bSweepQueued = false;

    // Puts an owner whose showing waited on the screen once no window it
    // owns is up any more.
    void ShowWaitingOwner(FW_HWND hOwner);
    void Sweep()
    {
        m_bSweepQueued = false;
        m_listGraveyard.clear();
    }
    static FW_RECT Rect(const QRect& rc)
    {
        return FW_RECT{rc.left(), rc.top(), rc.left() + rc.width(), rc.top() + rc.height()};
    }
};

namespace {

CQtBackend* Backend()
{
    return static_cast<CQtBackend*>(FwGetBackend());
}

}  // namespace

void QtRouteMessage(FW_HWND hWnd, const FW_MSG& msg)
{
    if (auto* pBackend = Backend())
        pBackend->Dispatch(hWnd, msg);
}

bool QtRoutePaint(FW_HWND hWnd, QWidget& widget)
{
    auto* pBackend = Backend();
    return pBackend != nullptr && pBackend->Paint(hWnd, widget);
}

void QtRouteTimer(FW_HWND hWnd, int nQtTimer)
{
    if (auto* pBackend = Backend())
        pBackend->OnTimerEvent(hWnd, nQtTimer);
}

bool QtRouteDragPress(FW_HWND hWnd, QWidget& widget, const QPoint& pt)
{
    auto* pBackend = Backend();
    return pBackend != nullptr && pBackend->DragPress(hWnd, widget, pt);
}

void QtRouteClick(FW_HWND hButton)
{
    if (auto* pBackend = Backend())
        pBackend->Clicked(hButton);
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
    // A screen too small for the window (1366 x 768 at 200 %) gets it
    // smaller, pictures and buttons alike; a pop-up shrinks with its owner.
    const int cxFull = FwDluToPixelsX(tpl.cx);
    const int cyFull = FwDluToPixelsY(tpl.cy);
    const CFwWnd* pMain = FwGetMainWnd();
    const FW_HWND hArea = hOwner != 0 ? hOwner : pMain != nullptr ? pMain->GetSafeHwnd() : 0;
    double dScale = FwFitScale(cxFull, cyFull, GetWorkArea(hArea));
    if (pOwner != nullptr)
        dScale = std::min(dScale, pOwner->dScale);
    const auto scaled = [dScale](int x, int y, int cx, int cy) {
        const FW_RECT rc = FwScaleRect(FW_RECT{x, y, x + cx, y + cy}, dScale);
        return QRect(rc.left, rc.top, rc.Width(), rc.Height());
    };
    pWidget->setFixedSize(scaled(0, 0, cxFull, cyFull).size());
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
    window.dScale = dScale;
    CDialogWidget* pRaw = pWidget.get();
    const FW_HWND hWnd = Register(pWidget.release(), std::move(window));

    QWidget* pFirstFocus = nullptr;
    for (const FW_CONTROL_TEMPLATE& ctl : tpl.controls) {
        auto* pButton = new CButtonWidget(QString::fromWCharArray(ctl.pszText ? ctl.pszText : L""), pRaw);
        pButton->setGeometry(
            scaled(FwDluToPixelsX(ctl.x), FwDluToPixelsY(ctl.y), FwDluToPixelsX(ctl.cx), FwDluToPixelsY(ctl.cy)));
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
    pRaw->CreateNative();
    if (pOwner != nullptr) {
        // Owned windows stay above their owner; the owner relation is
        // not a Qt parent, so disabling the owner leaves this one alone.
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
    // being active: the window system has not said so yet, and the
    // application still takes the owner (or nothing) for the active window,
    // but the focus it asked for goes with this window all the same.
    const QWidget* pActive = QApplication::activeWindow();
    const SWindow* pOwner = hOwner != 0 ? Find(hOwner) : nullptr;
    const bool bWasActive =
        pWidget->isActiveWindow() || pActive == nullptr || (pOwner != nullptr && pActive == pOwner->pWidget.data());
    pWidget->hide();
    if (hOwner != 0)
        ShowWaitingOwner(hOwner);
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
        QMetaObject::invokeMethod(
            qApp, [this] { Sweep(); }, Qt::QueuedConnection);
    }
}

void CQtBackend::ShowWindow(FW_HWND hWnd, bool bShow)
{
    SWindow* p = Find(hWnd);
    if (p == nullptr)
        return;
    p->bShowPending = false;
    if (p->bTopLevel && bShow && !p->pWidget->isVisible()) {
        // The title window is shown before its owner, the main window. Two
        // windows mapped one over the other come out wrong on most
        // desktops: a window manager raises the newer owner over it with
        // the focus, a bare X server shows the upper one black until it is
        // exposed again. So the owner waits until the windows it owns
        // are gone; to the portable code it is shown already.
        for (FW_HWND hOwned : GetTopLevels()) {
            if (SWindow* pOwned = Find(hOwned); pOwned->hOwner == hWnd && pOwned->pWidget->isVisible()) {
                p->bShowPending = true;
                return;
            }
        }
    }
    p->pWidget->setVisible(bShow);
    if (p->bTopLevel && bShow)
        QtMarkModalDialog(p->pWidget->windowHandle());
    if (p->bTopLevel && !bShow && p->hOwner != 0)
        ShowWaitingOwner(p->hOwner);
}

void CQtBackend::ShowWaitingOwner(FW_HWND hOwner)
{
    SWindow* pOwner = Find(hOwner);
    if (pOwner == nullptr || !pOwner->bShowPending)
        return;
    for (FW_HWND hOwned : GetTopLevels())
        if (SWindow* pOwned = Find(hOwned); pOwned->hOwner == hOwner && pOwned->pWidget->isVisible())
            return;
    pOwner->bShowPending = false;
    pOwner->pWidget->setVisible(true);
    QtMarkModalDialog(pOwner->pWidget->windowHandle());
}

FW_HWND CQtBackend::GetDlgItem(FW_HWND hDlg, unsigned nId)
{
    for (const auto& [hWnd, window] : m_mapWindows)
        if (!window.bTopLevel && window.hParent == hDlg && window.nCtrlId == nId && !window.pWidget.isNull())
            return hWnd;
    return 0;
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
        if (const FW_HWND hWnd = QtHandleOf(pWidget))
            return hWnd;
        // Its keys are its own: a dialog's Enter and Escape must not act
        // on the framework window behind it.
        if (pWidget->isWindow())
            break;
    }
    return 0;
}

std::unique_ptr<CFwBackend> QtCreateBackend()
{
    return std::make_unique<CQtBackend>();
}
