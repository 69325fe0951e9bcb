#include "demo/Walkthrough.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QWidget>
#include <cstdio>

#include "resources/ImageIds.h"
#include "ui/MainDlg.h"
#include "ui/PopupDlg.h"
#include "ui/SplashDlg.h"
#include "ui/WizardSteps.h"
#include "ui/fw/qt/QtBackend.h"

namespace {
constexpr int TICK_MS = 100;
constexpr int STABLE_TICKS = 3;      // a screen must settle before its picture
constexpr int MAX_VISITS = 3;        // a screen seen this often: the run loops
constexpr int MAX_TICKS = 600;       // a minute: something hangs
}  // namespace

QString StepScreenName(int nStep)
{
    static const char* const NAMES[] = {"title", "connect", "confirm", "send", "wait-led", "updated", "contact-support"};
    return nStep >= 1 && nStep <= STEP_COUNT ? QString("step%1-%2").arg(nStep).arg(NAMES[nStep - 1])
                                             : QString("step%1").arg(nStep);
}

QString PopupScreenName(unsigned nFrameId)
{
    switch (nFrameId) {
    case IMG_POP_LATEST: return "popup-latest";
    case IMG_POP_CONN_ERROR: return "popup-conn-error";
    case IMG_POP_POWER_OFF: return "popup-power-off";
    case IMG_POP_FAILED: return "popup-failed";
    case IMG_POP_SENDING: return "popup-sending";
    default: return QString("popup-%1").arg(nFrameId);
    }
}

CWalkthrough::CWalkthrough(CMainDlg& dlg, const QString& strFolder) : m_dlg(dlg), m_dir(strFolder)
{
    m_dir.mkpath(".");
    connect(&m_timer, &QTimer::timeout, this, [this] { Tick(); });
    m_timer.start(TICK_MS);
}

QString CWalkthrough::ScreenName(FW_HWND hTop) const
{
    CFwWnd* pWnd = FwGetBackend() ? FwGetBackend()->FromHandle(hTop) : nullptr;
    if (dynamic_cast<CSplashDlg*>(pWnd) != nullptr)
        return "title";
    if (auto* pPopup = dynamic_cast<CPopupDlg*>(pWnd))
        return PopupScreenName(pPopup->GetFirstFrameId());
    if (pWnd == &m_dlg)
        return m_dlg.GetBackground() == nullptr ? QString() : StepScreenName(m_dlg.m_nStep);
    return {};
}

void CWalkthrough::Press(FW_HWND hTop, int nKey)
{
    QWidget* pTarget = QtWidgetFromHandle(hTop);
    if (QWidget* pFocus = QApplication::focusWidget(); pFocus && pTarget && pFocus->window() == pTarget)
        pTarget = pFocus;
    if (pTarget == nullptr)
        return;
    // Through the application's event delivery, like a real key press.
    QApplication::postEvent(pTarget, new QKeyEvent(QEvent::KeyPress, nKey, Qt::NoModifier));
    QApplication::postEvent(pTarget, new QKeyEvent(QEvent::KeyRelease, nKey, Qt::NoModifier));
}

void CWalkthrough::Tick()
{
    if (++m_nTicks > MAX_TICKS) {
        m_bStuck = true;
        m_dlg.EndDialog(FW_IDCANCEL);
        return;
    }
    const QList<FW_HWND> listTop = QtVisibleTopLevels();
    if (listTop.isEmpty())
        return;
    const FW_HWND hTop = listTop.back();
    const QString strName = ScreenName(hTop);
    if (strName != m_strShown) {
        m_strShown = strName;
        ++m_nGeneration;
        m_nStableTicks = 0;
        m_bActed = false;
        return;
    }
    if (strName.isEmpty() || m_bActed || ++m_nStableTicks < STABLE_TICKS)
        return;

    const int nVisit = ++m_mapVisits[strName];
    if (nVisit == 1) {
        const QString strFile = QString("%1-%2.png").arg(m_listSaved.size() + 1, 2, 10, QChar('0')).arg(strName);
        if (QtGrabWithOwned(m_dlg.GetSafeHwnd()).save(m_dir.filePath(strFile)))
            m_listSaved.push_back(m_dir.filePath(strFile));
    }
    m_bActed = true;
    if (nVisit >= MAX_VISITS) {
        // The wizard would go round for ever (a machine that never answers).
        m_dlg.EndDialog(FW_IDCANCEL);
        return;
    }
    if (strName == "popup-sending")
        return;  // ends by itself
    // A key ends the title; Enter presses the default button everywhere else.
    Press(hTop, strName == "title" ? Qt::Key_Space : Qt::Key_Return);
    // The same screen may stay (a failed check): look again after the press.
    QTimer::singleShot(TICK_MS * 5, this, [this, nGeneration = m_nGeneration] {
        if (nGeneration == m_nGeneration) {
            m_bActed = false;
            m_nStableTicks = 0;
        }
    });
}
