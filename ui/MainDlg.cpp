#include "ui/MainDlg.h"

#include "base/AppState.h"

#include "resources/ArtLayout.h"
#include "resources/ImageIds.h"
#include "resources/ImageStore.h"
#include "resources/ResourceIds.h"
#include "ui/AccessibleTexts.h"
#include "ui/DialogTemplates.h"
#include "ui/DigitPainter.h"
#include "ui/SplashDlg.h"
#include "ui/WizardMessages.h"
#include "ui/WizardSteps.h"

BUTTON_LAYOUT ChooseButtonLayout(unsigned nFaceA, unsigned nFaceB) noexcept
{
    if (nFaceB != 0)
        return {{{IDC_BUTTON1, false, false, 0}, {IDC_BUTTON2, true, true, nFaceA}, {IDC_BUTTON3, true, true, nFaceB}},
                IDC_BUTTON2};
    return {{{IDC_BUTTON1, true, true, nFaceA}, {IDC_BUTTON2, false, false, 0}, {IDC_BUTTON3, false, false, 0}},
            IDC_BUTTON1};
}

CMainDlg::CMainDlg(const STEP_INFO* pSteps, CWizardOps* pOps)
    : CFwDialog(FindDialogTemplate(IDD_QUELT_DIALOG)), m_pSteps(pSteps != nullptr ? pSteps : g_StepTable)
{
    if (pOps == nullptr) {
        m_pOwnOps = std::make_unique<CWizardOps>();
        pOps = m_pOwnOps.get();
    }
    m_pOps = pOps;
    // The tool's title, as the title picture says it in the user's language.
    SetAppTitle(ScreenSpeech(IMG_TITLE).strName);
}

CMainDlg::~CMainDlg()
{
    StopRestartWatch();
    m_pBand.reset();
    m_pOverlay.reset();
    m_pBackground.reset();
}

CImageBtn& CMainDlg::GetButton(unsigned nId) noexcept
{
    return nId == IDC_BUTTON2 ? m_btn2 : nId == IDC_BUTTON3 ? m_btn3 : m_btn1;
}

bool CMainDlg::OnInitDialog()
{
    CFwDialog::OnInitDialog();
    if (CFwBackend* pBackend = FwGetBackend(); pBackend && GetSafeHwnd()) {
        pBackend->SetAppIcon(GetSafeHwnd());
    }
    m_btn1.SubclassDlgItem(IDC_BUTTON1, *this);
    m_btn2.SubclassDlgItem(IDC_BUTTON2, *this);
    m_btn3.SubclassDlgItem(IDC_BUTTON3, *this);
    // No button works until the first step is shown; they stay visible.
    m_btn1.EnableWindow(false);
    m_btn2.EnableWindow(false);
    m_btn3.EnableWindow(false);
    CSplashDlg::ShowSplash(m_pSteps[m_nStep - 1].nBackImage, this);
    return true;
}

bool CMainDlg::PreTranslateMessage(const FW_MSG& msg)
{
    if (msg.message == FW_WM_KEYDOWN) {
        if (msg.wParam == FW_VK_ESCAPE)
            return true;
        if (msg.wParam == FW_VK_RETURN && m_nStep < 2)
            return true;
    }
    return CFwDialog::PreTranslateMessage(msg);
}

bool CMainDlg::OnCommand(FW_WPARAM wParam, FW_LPARAM)
{
    const unsigned nId = FwCommandId(wParam);
    if (nId >= IDC_BUTTON1 && nId <= IDC_BUTTON3) {
        OnStepButton(nId);
        return true;
    }
    return false;
}

FW_LPARAM CMainDlg::OnMessage(unsigned nMsg, FW_WPARAM wParam, FW_LPARAM lParam)
{
    if (nMsg == WM_APP_SPLASH_DONE)
        return OnSplashDone(wParam, lParam);
    if (nMsg == WM_APP_RESTART_CHANGED)
        return OnRestartChanged();
    return CFwDialog::OnMessage(nMsg, wParam, lParam);
}

void CMainDlg::OnStepButton(unsigned nCtrlId)
{
    Dispatch(nCtrlId);
}

FW_LPARAM CMainDlg::OnSplashDone(FW_WPARAM, FW_LPARAM)
{
    Dispatch(0);
    return 0;
}

void CMainDlg::Dispatch(unsigned nCtrlId)
{
    if (m_nStep < 1 || m_nStep > STEP_COUNT)
        return;
    const PFN_STEP_HANDLER pfnHandler = m_pSteps[m_nStep - 1].pfnHandler;
    if (pfnHandler != nullptr && (this->*pfnHandler)(nCtrlId))
        ShowStep(m_nStep - 1);
}

void CMainDlg::ShowStep(int nIndex)
{
    if (nIndex < 0 || nIndex >= STEP_COUNT)
        return;
    const STEP_INFO& row = m_pSteps[nIndex];
    m_pOverlay.reset();
    m_pBackground.reset();
    m_pBackground = LoadPngBitmap(row.nBackImage);
    m_nOverlayId = row.nOverlayImage;
    if (row.nOverlayImage != 0)
        m_pOverlay = LoadPngBitmap(row.nOverlayImage);
    LoadRestartPictures();
    // The window's texts first, while the focus is still on a button (a
    // reader leaves another object's renames alone; held while the window
    // has it); then the window takes the focus and is heard; the buttons
    // take their faces and names away from the focus, and the default one
    // takes the focus after that.
    ExposeScreen();
    AnnounceFace();
    LayoutButtons(row.nButtonImage, row.nButtonImage2);
    Invalidate(true);
    // Presses given before this screen was shown are not meant for it.
    MarkShown();
}

void CMainDlg::LayoutButtons(unsigned nFaceA, unsigned nFaceB)
{
    const BUTTON_LAYOUT layout = ChooseButtonLayout(nFaceA, nFaceB);
    for (const BUTTON_STATE& state : layout.arrButtons)
        GetButton(state.nId).EnableWindow(state.bEnabled);
    for (const BUTTON_STATE& state : layout.arrButtons)
        GetButton(state.nId).ShowWindow(state.bVisible);
    for (const BUTTON_STATE& state : layout.arrButtons)
        if (state.bVisible)
            GetButton(state.nId).SetImage(state.nFace);
    const unsigned nReported = GetButton(layout.nDefId).GetDlgCtrlID();
    SetDefID(nReported != 0 ? nReported : layout.nDefId);
    // The button that had the focus may be hidden or disabled now: with no
    // focus at all, Windows would hand keys to the window as system keys.
    FocusDefault();
}

bool CMainDlg::OnPaint(CFwDC& dc)
{
    const FW_RECT rc = GetClientRect();
    if (IsIconic()) {
        CFwBackend* pBackend = FwGetBackend();
        const int nIcon = pBackend ? pBackend->GetIconSize() : 32;
        dc.EraseBackground(rc);
        dc.DrawAppIcon((rc.Width() - nIcon + 1) / 2, (rc.Height() - nIcon + 1) / 2);
        return true;
    }
    if (m_pBackground)
        dc.DrawBitmap(*m_pBackground, rc);
    if (m_pOverlay)
        dc.DrawBitmap(*m_pOverlay, rc);
    // The restart band and the reported version, in the success screen's
    // authoring pixels scaled like it.
    const auto scale = [&rc](const ART_RECT& art) {
        return FW_RECT{rc.left + art.x * rc.Width() / CX_FULL_IMAGE, rc.top + art.y * rc.Height() / CY_FULL_IMAGE,
                       rc.left + (art.x + art.cx) * rc.Width() / CX_FULL_IMAGE,
                       rc.top + (art.y + art.cy) * rc.Height() / CY_FULL_IMAGE};
    };
    if (m_pBand)
        dc.DrawBitmap(*m_pBand, scale(RC_RESTART_BAND));
    if (const std::wstring strDigits = ShownRestartVersion(); !strDigits.empty())
        m_figures.Draw(dc, EFigureStyle::Version, VersionFiguresRect(scale(RC_RESTART_VERSION)), strDigits);
    if (const std::wstring strSent = ShownSentVersion(); !strSent.empty())
        m_figures.Draw(dc, EFigureStyle::Version, VersionFiguresRect(scale(RC_RESTART_SENT)), strSent);
    // The buttons' faces go over the pictures: both backends paint the
    // controls after their dialog.
    return true;
}

FW_RECT VersionFiguresRect(const FW_RECT& rcBox) noexcept
{
    // The box's frame is RESTART_VERSION_FRAME of the pictures' pixels
    // wide, which the window shows at about half: a pixel more of white
    // inside it on every side.
    const int nInset = (RESTART_VERSION_FRAME + 1) / 2 + 1;
    return FW_RECT{rcBox.left + nInset, rcBox.top + nInset, rcBox.right - nInset, rcBox.bottom - nInset};
}

namespace {
// The digits and dots of a version text ("V1.20" -> "1.20").
std::wstring VersionFigures(std::wstring_view strVersion)
{
    std::wstring strDigits;
    for (const wchar_t ch : strVersion)
        if ((ch >= L'0' && ch <= L'9') || ch == L'.')
            strDigits += ch;
    return strDigits;
}
}  // namespace

std::wstring CMainDlg::ShownSentVersion() const
{
    if (ShownRestartVersion().empty() || m_eRestart != ERestartState::NotTaken)
        return {};
    return VersionFigures(CAppState::Get().m_szFirmwareVer);
}

std::wstring CMainDlg::ShownRestartVersion() const
{
    if (!m_pRestartWatch || m_nStep != STEP_UPDATED ||
        (m_eRestart != ERestartState::Confirmed && m_eRestart != ERestartState::NotTaken))
        return {};
    return VersionFigures(m_strRestartVersion);
}

SAccessibleText CMainDlg::ScreenText() const
{
    return ScreenSpeechWithBand(m_nOverlayId, m_nBandId, ShownRestartVersion(), ShownSentVersion());
}

void CMainDlg::ExposeScreen()
{
    const SAccessibleText text = ScreenText();
    SetFaceText(text.strName, text.strDescription);
}
