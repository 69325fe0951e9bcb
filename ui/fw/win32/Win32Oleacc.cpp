#include "ui/fw/win32/Win32Oleacc.h"

namespace {

using PFN_ACCESSIBLE_OBJECT_FROM_WINDOW = HRESULT(STDAPICALLTYPE*)(HWND, DWORD, REFIID, void**);
using PFN_LRESULT_FROM_OBJECT = LRESULT(STDAPICALLTYPE*)(REFIID, WPARAM, LPUNKNOWN);

// FARPROC to the function's own type; through void(*)(), which the
// compiler takes as a type-erased function pointer.
template <class PFN>
PFN ProcAddress(HMODULE hModule, const char* pszName)
{
    return reinterpret_cast<PFN>(reinterpret_cast<void (*)()>(GetProcAddress(hModule, pszName)));
}

struct SOleacc {
    PFN_ACCESSIBLE_OBJECT_FROM_WINDOW pfnAccessibleObjectFromWindow = nullptr;
    PFN_LRESULT_FROM_OBJECT pfnLresultFromObject = nullptr;
};

// Loaded once, from System32 only, and kept for the life of the process as
// an imported DLL would be: the objects handed to readers live in it.
const SOleacc& Oleacc()
{
    static const SOleacc s_oleacc = [] {
        SOleacc oleacc;
        if (const HMODULE hModule = LoadLibraryExW(L"oleacc.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {
            oleacc.pfnAccessibleObjectFromWindow =
                ProcAddress<PFN_ACCESSIBLE_OBJECT_FROM_WINDOW>(hModule, "AccessibleObjectFromWindow");
            oleacc.pfnLresultFromObject = ProcAddress<PFN_LRESULT_FROM_OBJECT>(hModule, "LresultFromObject");
        } else {
            OutputDebugStringW(L"[ERROR] oleacc.dll could not be loaded from the system folder.\n");
        }
        return oleacc;
    }();
    return s_oleacc;
}

}  // namespace

HRESULT Win32AccessibleObjectFromWindow(HWND hWnd, DWORD dwId, REFIID riid, void** ppvObject)
{
    const SOleacc& oleacc = Oleacc();
    if (oleacc.pfnAccessibleObjectFromWindow == nullptr) {
        if (ppvObject != nullptr)
            *ppvObject = nullptr;
        return E_FAIL;
    }
    return oleacc.pfnAccessibleObjectFromWindow(hWnd, dwId, riid, ppvObject);
}

LRESULT Win32LresultFromObject(REFIID riid, WPARAM wParam, LPUNKNOWN pUnknown)
{
    const SOleacc& oleacc = Oleacc();
    return oleacc.pfnLresultFromObject != nullptr ? oleacc.pfnLresultFromObject(riid, wParam, pUnknown) : 0;
}
