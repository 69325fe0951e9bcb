#include "app/QueltApp.h"

#include "app/AppPlatform.h"
#include "app/Language.h"
#include "app/AttemptGuard.h"
#include "app/ExitStatus.h"
#include "app/UpdateOps.h"
#include "ui/MainDlg.h"

CQueltApp::CQueltApp() noexcept
{
    MakeCurrent();
}

CQueltApp::~CQueltApp() = default;

bool CQueltApp::InitInstance()
{
    CFwApp::InitInstance();
    // Before the lock: a second copy may call this one as soon as it holds
    // the lock, and the call reaches the handlers.
    WatchProcessRequests({&OnEndRequest, &OnToFrontRequest});
    const CSessionLock lock;
    if (!lock.IsFirst()) {
        // Started again, as by a double double-click: the first copy's
        // window comes forward and this copy ends before any of its own.
        lock.CallOtherCopy();
        return false;
    }
    m_wLangBase = ChooseLangBase(GetUserUiLanguage());
    {
        CUpdateOps ops(m_bPackageNamed, m_strPackage);
        CMainDlg dlg(nullptr, &ops);
        m_pMainWnd = &dlg;
        // OK and Cancel end the program alike: the status says how far the
        // update came. No window at all ended before any update.
        m_nExitStatus = dlg.DoModal() == -1 ? EXIT_NO_WINDOW : ExitStatusFor(dlg.m_eOutcome);
        m_pMainWnd = nullptr;
    }
    return false;
}

CQueltApp theApp;
