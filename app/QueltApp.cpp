#include "app/QueltApp.h"

#include <algorithm>
#include <iterator>

#include "app/Language.h"
#include "ui/MainDlg.h"

CQueltApp::CQueltApp() noexcept
{
    std::fill(std::begin(m_szFirmwareFile), std::end(m_szFirmwareFile), L'\0');
    std::fill(std::begin(m_szFirmwareVer), std::end(m_szFirmwareVer), L'\0');
}

CQueltApp::~CQueltApp() = default;

bool CQueltApp::InitInstance()
{
    CFwApp::InitInstance();
    m_wLangBase = ChooseLangBase(GetUserUiLanguage());
    {
        CMainDlg dlg;
        m_pMainWnd = &dlg;
        dlg.DoModal();  // OK and Cancel end the program alike
        m_pMainWnd = nullptr;
    }
    return false;
}

CQueltApp theApp;
