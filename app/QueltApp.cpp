#include "app/QueltApp.h"

#include "app/AppPlatform.h"
#include "app/Language.h"
#include "app/PackageSource.h"
#include "ui/MainDlg.h"

CQueltApp::CQueltApp() noexcept
{
    MakeCurrent();
}

CQueltApp::~CQueltApp() = default;

bool CQueltApp::InitInstance()
{
    CFwApp::InitInstance();
    m_wLangBase = ChooseLangBase(GetUserUiLanguage());
    {
        CPackageSource source(m_bPackageNamed, m_strPackage);
        CMainDlg dlg(nullptr, &source);
        m_pMainWnd = &dlg;
        // OK and Cancel end the program alike; no window at all is a
        // failure the caller must see.
        if (dlg.DoModal() == -1)
            m_nExitStatus = EXIT_NO_WINDOW;
        m_pMainWnd = nullptr;
    }
    return false;
}

CQueltApp theApp;
