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
        dlg.DoModal();  // OK and Cancel end the program alike
        m_pMainWnd = nullptr;
    }
    return false;
}

CQueltApp theApp;
