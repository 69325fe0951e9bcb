// Dialog templates of the Win32 backend; see Win32Templates.h.

#include "ui/fw/win32/Win32Templates.h"

#include <cstring>

namespace {

// Appends to a template under construction, in WORDs.
class CTemplateWriter {
public:
    void Word(WORD w) { m_arr.push_back(w); }
    void Dword(DWORD dw)
    {
        Word(LOWORD(dw));
        Word(HIWORD(dw));
    }
    void Short(int n) { Word(static_cast<WORD>(static_cast<short>(n))); }
    void Text(const wchar_t* psz)
    {
        for (; psz != nullptr && *psz != L'\0'; ++psz)
            Word(static_cast<WORD>(*psz));
        Word(0);
    }
    void AlignDword()
    {
        if (m_arr.size() % 2 != 0)
            Word(0);
    }
    std::vector<WORD>& Words() noexcept { return m_arr; }

private:
    std::vector<WORD> m_arr;
};

}  // namespace

std::vector<WORD> Win32BuildTemplate(const FW_DIALOG_TEMPLATE& tpl)
{
    CTemplateWriter w;
    w.Word(1);       // dlgVer
    w.Word(0xFFFF);  // signature: extended
    w.Dword(0);      // helpID
    w.Dword(tpl.dwExStyle);
    w.Dword(tpl.dwStyle);
    w.Word(static_cast<WORD>(tpl.controls.size()));
    w.Short(tpl.x);
    w.Short(tpl.y);
    w.Short(tpl.cx);
    w.Short(tpl.cy);
    w.Word(0);  // no menu
    w.Word(0);  // the dialog class
    w.Word(0);  // no caption
    if ((tpl.dwStyle & DS_SETFONT) != 0) {
        w.Word(static_cast<WORD>(tpl.nPointSize));
        w.Word(static_cast<WORD>(tpl.nWeight));
        w.Word(static_cast<WORD>(tpl.bItalic ? 1 : 0));  // italic, then charset 0
        w.Text(tpl.pszFaceName != nullptr ? tpl.pszFaceName : L"");
    }
    for (const FW_CONTROL_TEMPLATE& ctl : tpl.controls) {
        w.AlignDword();
        w.Dword(0);  // helpID
        w.Dword(0);  // exStyle
        w.Dword(ctl.dwStyle);
        w.Short(ctl.x);
        w.Short(ctl.y);
        w.Short(ctl.cx);
        w.Short(ctl.cy);
        w.Dword(ctl.nId);
        w.Text(L"BUTTON");  // the class by name, as windres writes it
        w.Text(ctl.pszText);
        w.Word(0);  // no creation data
    }
    return std::move(w.Words());
}

std::vector<WORD> Win32LoadTemplate(HMODULE hModule, unsigned nId)
{
    HRSRC hInfo = FindResourceW(hModule, MAKEINTRESOURCEW(nId), MAKEINTRESOURCEW(5) /* RT_DIALOG */);
    if (hInfo == nullptr)
        return {};
    const DWORD cb = SizeofResource(hModule, hInfo);
    HGLOBAL hRes = LoadResource(hModule, hInfo);
    const void* p = hRes != nullptr ? LockResource(hRes) : nullptr;
    // A dialog template is small; anything else is not one of ours.
    if (p == nullptr || cb < 18 || cb > 0x10000)
        return {};
    const std::size_t cbCopy = cb;
    std::vector<WORD> arr((cbCopy + 1) / 2);
    std::memcpy(arr.data(), p, cbCopy);
    return arr;
}

DWORD* Win32TemplateStyle(std::vector<WORD>& arr)
{
    auto* pBytes = reinterpret_cast<BYTE*>(arr.data());
    const bool bExtended = arr.size() > 1 && arr[0] == 1 && arr[1] == 0xFFFF;
    return reinterpret_cast<DWORD*>(pBytes + (bExtended ? 12 : 0));
}

SIZE Win32DialogBaseUnits(FW_HWND hDlg)
{
    RECT rc{0, 0, 4, 8};
    HWND h = Win32Hwnd(hDlg);
    if (h == nullptr || !IsWindow(h) || !MapDialogRect(h, &rc))
        return SIZE{0, 0};
    return SIZE{rc.right, rc.bottom};
}
