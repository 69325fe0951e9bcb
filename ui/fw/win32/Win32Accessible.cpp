// The Win32 backend's accessibility: client objects of the framework's
// dialogs and buttons that read out the texts the windows were given.

#include "ui/fw/win32/Win32Accessible.h"
#include "ui/fw/win32/Win32Oleacc.h"

#include <oleacc.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <vector>

namespace {

// mingw-w64's import library resolves IID_IAccessible to a code stub, not
// the GUID: by value.
constexpr IID IID_ACCESSIBLE = {0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

// One record per window, shared by dialogs and buttons. The Win32Set... functions and
// Win32AnnounceStatus write it and compare old with new to choose the events; the client objects
// only read it. The progress and status fields show up for dialogs only, since ChildrenOf lists
// nothing for a control.
struct SAccessibleInfo {
    std::wstring strName;
    std::wstring strDescription;
    bool bProgress = false;
    // In the dialog's client coordinates; accLocation and accHitTest map it to the screen at each
    // call, so it stays right when the dialog is moved.
    RECT rcProgress{};
    int nPercent = 0;
    std::wstring strStatus;  // the live-region element's text; empty: none
};

// Not in every SDK's headers: Windows 8's live-region event.
constexpr DWORD EVENT_LIVEREGIONCHANGED = 0x8019;

// UI thread only, as the windows.
std::map<HWND, SAccessibleInfo>& Infos()
{
    // A std::map keeps its elements in place when others are added, so a pointer from FindInfo
    // holds until that window's own record is erased.
    static std::map<HWND, SAccessibleInfo> s_mapInfos;
    return s_mapInfos;
}

// Null both for a window that was never given a text and for one that is gone but whose record has
// not been erased yet. Callers therefore need no IsWindow test of their own before using the
// record.
const SAccessibleInfo* FindInfo(HWND hWnd)
{
    const auto it = Infos().find(hWnd);
    return it == Infos().end() || !IsWindow(hWnd) ? nullptr : &it->second;
}

bool IsControl(HWND hWnd)
{
    // Style bits decide between button and dialog everywhere here. A dead handle yields style 0
    // and would pass for a dialog, so callers make sure first that the window exists.
    return (GetWindowLongW(hWnd, GWL_STYLE) & WS_CHILD) != 0;
}

// COM on the UI thread for the life of the thread, from the first object
// handed out: marshalling the objects to a reader needs it.
class CApartment {
public:
    // S_FALSE, for a thread that had COM already, counts as success too and needs its own
    // CoUninitialize. A failure, such as a thread in another concurrency mode, must not be
    // balanced by one.
    CApartment() noexcept : m_bInitialised(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~CApartment()
    {
        if (m_bInitialised)
            CoUninitialize();
    }
    // A copy would call CoUninitialize a second time for one initialisation.
    CApartment(const CApartment&) = delete;
    CApartment& operator=(const CApartment&) = delete;

private:
    bool m_bInitialised;
};

// Hands out a new BSTR that the caller must free. An empty text becomes a null string with
// S_FALSE, which is how the text getters say that there is none.
HRESULT ReturnText(const std::wstring& strText, BSTR* pbstr)
{
    if (pbstr == nullptr)
        return E_POINTER;
    *pbstr = nullptr;
    if (strText.empty())
        return S_FALSE;
    *pbstr = SysAllocStringLen(strText.data(), static_cast<UINT>(strText.size()));
    return *pbstr != nullptr ? S_OK : E_OUTOFMEMORY;
}

// One child of a dialog's client object: a shown control (its own client
// object) or a simple element of the dialog: the progress indicator or
// the status (a live region).
enum class EElement { Window, Progress, Status };
// A child's id is its place in the list plus 1, because 0 is CHILDID_SELF, the object itself.
struct SChild {
    HWND hWnd;  // null: a simple element
    EElement eKind = EElement::Window;
};

// A dialog's children: its shown controls in window order, then its
// progress indicator and its status; nothing for a control.
std::vector<SChild> ChildrenOf(HWND hWnd)
{
    // The order fixes the child ids, and the list is built anew for each question. With two shown
    // buttons, a progress indicator and a status, the ids are 1, 2, 3 and 4; once the progress
    // indicator goes, the status becomes 3. An id must not be kept across such a change.
    std::vector<SChild> arr;
    if (!IsWindow(hWnd) || IsControl(hWnd))
        return arr;
    // Hidden controls are skipped, so they take up no id. IsWindowVisible looks at the parents as
    // well: a hidden dialog lists no controls, though its simple elements stay.
    for (HWND h = GetWindow(hWnd, GW_CHILD); h != nullptr; h = GetWindow(h, GW_HWNDNEXT))
        if (IsWindowVisible(h))
            arr.push_back({h});
    if (const SAccessibleInfo* pInfo = FindInfo(hWnd)) {
        if (pInfo->bProgress)
            arr.push_back({nullptr, EElement::Progress});
        if (!pInfo->strStatus.empty())
            arr.push_back({nullptr, EElement::Status});
    }
    return arr;
}

// The client object of a framework window that was given texts: a dialog
// (role dialog; children: its shown controls, then the progress indicator)
// or a control (role push button). Holds only the handle: every answer is
// read from the window and its texts at the time of the call, and a window
// that is gone answers with an error. COM interfaces have no virtual
// destructor: the object deletes itself in Release, never through one.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class CClientObject final : public IAccessible {
public:
    // The object starts with one reference, which belongs to whoever made it and is given back
    // through Release.
    explicit CClientObject(HWND hWnd) noexcept : m_hWnd(hWnd) {}

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv == nullptr)
            return E_POINTER;
        // IAccessible derives from IDispatch and that from IUnknown, in a single line, so one
        // pointer serves all three.
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) || IsEqualIID(riid, IID_ACCESSIBLE)) {
            *ppv = static_cast<IAccessible*>(this);
            // The pointer handed out carries a reference of its own, which the caller releases.
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_nRef; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The count is taken into a local because m_nRef no longer exists after the delete.
        const ULONG nRef = --m_nRef;
        if (nRef == 0)
            delete this;
        return nRef;
    }

    // IDispatch: readers call the vtable.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) override
    {
        // A count of 0 says that there is no type information, in line with the E_NOTIMPL of the
        // methods below.
        if (pctinfo == nullptr)
            return E_POINTER;
        *pctinfo = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }

    // IAccessible
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** ppdispParent) override
    {
        if (ppdispParent == nullptr)
            return E_POINTER;
        *ppdispParent = nullptr;
        // Tested before IsControl, which would take a dead handle for a dialog.
        if (!IsWindow(m_hWnd))
            return E_FAIL;
        // A control's parent is its dialog's client object; a dialog's is
        // the system's object of its own window (the frame).
        return IsControl(m_hWnd)
                   ? Win32AccessibleObjectFromWindow(GetParent(m_hWnd), static_cast<DWORD>(OBJID_CLIENT),
                                                     IID_ACCESSIBLE, reinterpret_cast<void**>(ppdispParent))
                   : Win32AccessibleObjectFromWindow(m_hWnd, static_cast<DWORD>(OBJID_WINDOW), IID_ACCESSIBLE,
                                                     reinterpret_cast<void**>(ppdispParent));
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* pcountChildren) override
    {
        // For a window that is gone the list is empty, so the count is set to 0 even though the
        // call fails.
        if (pcountChildren == nullptr)
            return E_POINTER;
        *pcountChildren = static_cast<LONG>(Children().size());
        return IsWindow(m_hWnd) ? S_OK : E_FAIL;
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT varChild, IDispatch** ppdispChild) override
    {
        if (ppdispChild == nullptr)
            return E_POINTER;
        *ppdispChild = nullptr;
        // One list serves both the range test and the lookup, so the id is checked against the
        // very list it indexes.
        const std::vector<SChild> arrChildren = Children();
        // CHILDID_SELF is refused here too: only ids from 1 to the number of children name a
        // child.
        if (varChild.vt != VT_I4 || varChild.lVal < 1 || varChild.lVal > static_cast<LONG>(arrChildren.size()))
            return E_INVALIDARG;
        const HWND hChild = arrChildren[static_cast<std::size_t>(varChild.lVal - 1)].hWnd;
        if (hChild == nullptr)
            return S_FALSE;  // a simple element: asked through this object
        return Win32AccessibleObjectFromWindow(hChild, static_cast<DWORD>(OBJID_CLIENT), IID_ACCESSIBLE,
                                               reinterpret_cast<void**>(ppdispChild));
    }
    // The window's own texts; the progress element has only its value,
    // the status element its text as its name.
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT varID, BSTR* pszName) override
    {
        // The callback only picks the text; ReturnTextOf has checked the id and worked out the
        // kind of element. The empty string for the progress element reaches the reader as
        // S_FALSE.
        return ReturnTextOf(varID, pszName, [](const SAccessibleInfo& info, EElement eKind) {
            return eKind == EElement::Window   ? info.strName
                   : eKind == EElement::Status ? info.strStatus
                                               : std::wstring();
        });
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT varID, BSTR* pszValue) override
    {
        // A stored 42 is read as "42%". A window and the status have no value and give S_FALSE.
        return ReturnTextOf(varID, pszValue, [](const SAccessibleInfo& info, EElement eKind) {
            return eKind == EElement::Progress ? std::to_wstring(info.nPercent) + L"%" : std::wstring();
        });
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT varID, BSTR* pszDescription) override
    {
        return ReturnTextOf(varID, pszDescription, [](const SAccessibleInfo& info, EElement eKind) {
            return eKind == EElement::Window ? info.strDescription : std::wstring();
        });
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT varID, VARIANT* pvarRole) override
    {
        const SAccessibleInfo* pInfo = nullptr;
        const HRESULT hr = Check(varID, pInfo);
        if (FAILED(hr) || pvarRole == nullptr)
            return FAILED(hr) ? hr : E_POINTER;
        pvarRole->vt = VT_I4;
        // Check has let through only the object itself and simple elements, so an id that is not
        // the object itself is either the status or the progress indicator.
        pvarRole->lVal = !IsSelf(varID)
                             ? (ElementOf(varID) == EElement::Status ? ROLE_SYSTEM_STATICTEXT : ROLE_SYSTEM_PROGRESSBAR)
                         : IsControl(m_hWnd) ? ROLE_SYSTEM_PUSHBUTTON
                                             : ROLE_SYSTEM_DIALOG;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT varID, VARIANT* pvarState) override
    {
        const SAccessibleInfo* pInfo = nullptr;
        const HRESULT hr = Check(varID, pInfo);
        if (FAILED(hr) || pvarState == nullptr)
            return FAILED(hr) ? hr : E_POINTER;
        // The simple elements have no window, so their visibility is taken from the dialog's.
        LONG nState = 0;
        if (!IsWindowVisible(m_hWnd))
            nState |= STATE_SYSTEM_INVISIBLE;
        if (!IsSelf(varID)) {
            // Progress and status can only be read; the enabled, focus and default-button states
            // belong to windows.
            nState |= STATE_SYSTEM_READONLY;
        } else {
            if (!IsWindowEnabled(m_hWnd))
                nState |= STATE_SYSTEM_UNAVAILABLE;
            // One style word answers two questions: WS_TABSTOP makes a button focusable, and its
            // low four bits hold the button type, compared as a whole because the types are
            // numbers and not flags.
            const LONG nStyle = GetWindowLongW(m_hWnd, GWL_STYLE);
            if (IsControl(m_hWnd) && (nStyle & WS_TABSTOP) != 0)
                nState |= STATE_SYSTEM_FOCUSABLE;
            if (IsControl(m_hWnd) && (nStyle & 0x0F) == BS_DEFPUSHBUTTON)
                nState |= STATE_SYSTEM_DEFAULT;
            if (GetFocus() == m_hWnd)
                nState |= STATE_SYSTEM_FOCUSED;
        }
        pvarState->vt = VT_I4;
        pvarState->lVal = nState;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT, BSTR* pszHelp) override { return ReturnText({}, pszHelp); }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* pszHelpFile, VARIANT, LONG* pidTopic) override
    {
        // Either pointer may be null; those given are cleared, so that the caller finds no stale
        // value beside S_FALSE.
        if (pszHelpFile != nullptr)
            *pszHelpFile = nullptr;
        if (pidTopic != nullptr)
            *pidTopic = 0;
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT, BSTR* pszKeyboardShortcut) override
    {
        return ReturnText({}, pszKeyboardShortcut);
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* pvarID) override
    {
        if (pvarID == nullptr)
            return E_POINTER;
        // VT_EMPTY doubles as the mark for "no focus here": whatever leaves it in place ends in
        // S_FALSE at the return below.
        VariantInit(pvarID);
        if (!IsWindow(m_hWnd))
            return E_FAIL;
        const HWND hFocus = GetFocus();
        if (hFocus == m_hWnd) {
            pvarID->vt = VT_I4;
            pvarID->lVal = CHILDID_SELF;
        } else if (hFocus != nullptr && GetParent(hFocus) == m_hWnd && !IsControl(m_hWnd)) {
            // A focused button is reported as its own object, not as an id, and the reference in
            // pDispatch passes to the caller. If no object can be had, the answer stays empty.
            IDispatch* pDispatch = nullptr;
            if (SUCCEEDED(Win32AccessibleObjectFromWindow(hFocus, static_cast<DWORD>(OBJID_CLIENT), IID_ACCESSIBLE,
                                                          reinterpret_cast<void**>(&pDispatch)))) {
                pvarID->vt = VT_DISPATCH;
                pvarID->pdispVal = pDispatch;
            }
        }
        return pvarID->vt == VT_EMPTY ? S_FALSE : S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* pvarID) override
    {
        if (pvarID == nullptr)
            return E_POINTER;
        VariantInit(pvarID);
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT varID, BSTR* pszDefaultAction) override
    {
        const SAccessibleInfo* pInfo = nullptr;
        const HRESULT hr = Check(varID, pInfo);
        if (FAILED(hr))
            return hr;
        // Only a button has an action. For a dialog or a simple element the empty text turns into
        // S_FALSE.
        return ReturnText(IsSelf(varID) && IsControl(m_hWnd) ? L"Press" : L"", pszDefaultAction);
    }
    HRESULT STDMETHODCALLTYPE accSelect(LONG flagsSelect, VARIANT varID) override
    {
        const SAccessibleInfo* pInfo = nullptr;
        const HRESULT hr = Check(varID, pInfo);
        if (FAILED(hr))
            return hr;
        // The flags must be exactly SELFLAG_TAKEFOCUS; a combination with other flags is refused,
        // as is a dialog or a simple element.
        if (flagsSelect != SELFLAG_TAKEFOCUS || !IsSelf(varID) || !IsControl(m_hWnd))
            return DISP_E_MEMBERNOTFOUND;
        // As the dialog manager moves the focus (its default-button look too).
        SendMessageW(GetParent(m_hWnd), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(m_hWnd), TRUE);
        // The message was sent, not posted, so the dialog has dealt with it by the time the reader
        // gets this answer.
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accLocation(LONG* pxLeft, LONG* pyTop, LONG* pcxWidth, LONG* pcyHeight,
                                          VARIANT varID) override
    {
        const SAccessibleInfo* pInfo = nullptr;
        const HRESULT hr = Check(varID, pInfo);
        if (FAILED(hr))
            return hr;
        if (pxLeft == nullptr || pyTop == nullptr || pcxWidth == nullptr || pcyHeight == nullptr)
            return E_POINTER;
        RECT rc{};
        // The status has no rectangle of its own in its record, so it answers with the whole
        // dialog's.
        if (IsSelf(varID) || ElementOf(varID) == EElement::Status) {
            GetWindowRect(m_hWnd, &rc);
        } else {
            rc = pInfo->rcProgress;
            // The RECT is passed as two points, and the null target means the screen. With the
            // client area's corner at (300, 200), a bar from (10, 20) to (110, 30) is reported at
            // (310, 220), 100 wide and 10 high.
            MapWindowPoints(m_hWnd, nullptr, reinterpret_cast<POINT*>(&rc), 2);
        }
        *pxLeft = rc.left;
        *pyTop = rc.top;
        *pcxWidth = rc.right - rc.left;
        *pcyHeight = rc.bottom - rc.top;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accNavigate(LONG navDir, VARIANT varStart, VARIANT* pvarEnd) override
    {
        const SAccessibleInfo* pInfo = nullptr;
        const HRESULT hr = Check(varStart, pInfo);
        if (FAILED(hr) || pvarEnd == nullptr)
            return FAILED(hr) ? hr : E_POINTER;
        VariantInit(pvarEnd);
        const std::vector<SChild> arrChildren = Children();
        const LONG nCount = static_cast<LONG>(arrChildren.size());
        // 0 means that there is nowhere to go, which ChildVariant turns into S_FALSE. Check has
        // limited a start other than the object itself to simple elements. With two buttons,
        // progress and status, NEXT from 3 gives 4 and from 4 gives 0, while PREVIOUS from 3 gives
        // 2, a button, returned as its object.
        LONG nTo = 0;
        if (IsSelf(varStart) && navDir == NAVDIR_FIRSTCHILD)
            nTo = nCount > 0 ? 1 : 0;
        else if (IsSelf(varStart) && navDir == NAVDIR_LASTCHILD)
            nTo = nCount;
        else if (!IsSelf(varStart) && navDir == NAVDIR_NEXT)
            nTo = varStart.lVal < nCount ? varStart.lVal + 1 : 0;
        else if (!IsSelf(varStart) && navDir == NAVDIR_PREVIOUS)
            nTo = varStart.lVal - 1;
        else
            return DISP_E_MEMBERNOTFOUND;  // siblings of a window: its parent's business
        return ChildVariant(arrChildren, nTo, pvarEnd);
    }
    HRESULT STDMETHODCALLTYPE accHitTest(LONG xLeft, LONG yTop, VARIANT* pvarID) override
    {
        if (pvarID == nullptr)
            return E_POINTER;
        VariantInit(pvarID);
        RECT rcWindow{};
        if (!IsWindow(m_hWnd) || !GetWindowRect(m_hWnd, &rcWindow))
            return E_FAIL;
        const POINT pt{xLeft, yTop};
        // A point outside the window leaves the answer empty; a point inside always gets one, at
        // least the object itself.
        if (!PtInRect(&rcWindow, pt))
            return S_FALSE;
        const std::vector<SChild> arrChildren = Children();
        for (std::size_t i = 0; i < arrChildren.size(); ++i) {
            // Stays empty for the status, and an empty rectangle contains no point. A hit there
            // falls through to the dialog instead of the status claiming its whole area.
            RECT rc{};
            if (arrChildren[i].hWnd != nullptr) {
                GetWindowRect(arrChildren[i].hWnd, &rc);
            } else if (const SAccessibleInfo* pInfo = FindInfo(m_hWnd);
                       pInfo != nullptr && arrChildren[i].eKind == EElement::Progress) {
                rc = pInfo->rcProgress;
                MapWindowPoints(m_hWnd, nullptr, reinterpret_cast<POINT*>(&rc), 2);
            }
            if (PtInRect(&rc, pt))
                return ChildVariant(arrChildren, static_cast<LONG>(i + 1), pvarID);
        }
        // No child lies under the point: it is on the dialog's own area or frame, or this object
        // is a button, which has no children.
        pvarID->vt = VT_I4;
        pvarID->lVal = CHILDID_SELF;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT varID) override
    {
        const SAccessibleInfo* pInfo = nullptr;
        const HRESULT hr = Check(varID, pInfo);
        if (FAILED(hr))
            return hr;
        if (!IsSelf(varID) || !IsControl(m_hWnd))
            return DISP_E_MEMBERNOTFOUND;
        // Posted: the press runs from the loop, as a click would, not inside
        // the reader's call.
        PostMessageW(m_hWnd, BM_CLICK, 0, 0);
        // Tells the reader that the press was asked for; its effects come later.
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

private:
    // Private, so that the object can neither live on the stack nor be deleted from outside:
    // Release is the one way to end it.
    ~CClientObject() = default;

    // The type counts too: an empty variant is not taken for the object itself.
    static bool IsSelf(const VARIANT& var) { return var.vt == VT_I4 && var.lVal == CHILDID_SELF; }

    std::vector<SChild> Children() const { return ChildrenOf(m_hWnd); }
    // Window is also the answer for an id outside the list, so a caller that must tell the two
    // apart checks the id first.
    EElement ElementOf(const VARIANT& varID) const
    {
        const std::vector<SChild> arrChildren = Children();
        if (varID.vt != VT_I4 || varID.lVal < 1 || varID.lVal > static_cast<LONG>(arrChildren.size()))
            return EElement::Window;
        return arrChildren[static_cast<std::size_t>(varID.lVal - 1)].eKind;
    }
    // Expects pvar to be initialised already, since S_FALSE leaves it untouched. A control goes
    // out as an object whose reference the caller takes over; a simple element, or a control whose
    // object cannot be had, goes out as its plain id.
    static HRESULT ChildVariant(const std::vector<SChild>& arrChildren, LONG nChild, VARIANT* pvar)
    {
        if (nChild < 1 || nChild > static_cast<LONG>(arrChildren.size()))
            return S_FALSE;
        const HWND hChild = arrChildren[static_cast<std::size_t>(nChild - 1)].hWnd;
        IDispatch* pDispatch = nullptr;
        if (hChild != nullptr &&
            SUCCEEDED(Win32AccessibleObjectFromWindow(hChild, static_cast<DWORD>(OBJID_CLIENT), IID_ACCESSIBLE,
                                                      reinterpret_cast<void**>(&pDispatch)))) {
            pvar->vt = VT_DISPATCH;
            pvar->pdispVal = pDispatch;
        } else {
            pvar->vt = VT_I4;
            pvar->lVal = nChild;
        }
        return S_OK;
    }
    // The window's texts for a question about varID: itself, or one of
    // its simple elements.
    template <class FN_TEXT>
    HRESULT ReturnTextOf(const VARIANT& varID, BSTR* pbstr, FN_TEXT fnText) const
    {
        const SAccessibleInfo* pInfo = nullptr;
        const HRESULT hr = Check(varID, pInfo);
        if (FAILED(hr))
            return hr;
        return ReturnText(fnText(*pInfo, IsSelf(varID) ? EElement::Window : ElementOf(varID)), pbstr);
    }
    // Run at the start of the methods that take an id and need the window's texts; pInfo is never
    // null when it succeeds. The id of a real control is refused, because the control answers
    // through its own object: with two buttons and a progress indicator, 1 and 2 give E_INVALIDARG
    // and 3 passes.
    HRESULT Check(const VARIANT& varID, const SAccessibleInfo*& pInfo) const
    {
        pInfo = FindInfo(m_hWnd);
        if (pInfo == nullptr)
            return E_FAIL;
        if (IsSelf(varID))
            return S_OK;
        const std::vector<SChild> arrChildren = Children();
        if (varID.vt == VT_I4 && varID.lVal >= 1 && varID.lVal <= static_cast<LONG>(arrChildren.size()) &&
            arrChildren[static_cast<std::size_t>(varID.lVal - 1)].hWnd == nullptr)
            return S_OK;
        return E_INVALIDARG;
    }

    const HWND m_hWnd;
    // Atomic, so that references may be taken and dropped on different threads.
    std::atomic<ULONG> m_nRef{1};
};
#pragma GCC diagnostic pop

// The child id of a dialog's simple element, 0 when it has none.
LONG ElementChildId(HWND hDlg, EElement eKind)
{
    // Built from the same list as the client object's answers, so the id sent with an event is the
    // id under which the reader can then ask.
    const std::vector<SChild> arrChildren = ChildrenOf(hDlg);
    for (std::size_t i = 0; i < arrChildren.size(); ++i)
        if (arrChildren[i].hWnd == nullptr && arrChildren[i].eKind == eKind)
            return static_cast<LONG>(i + 1);
    // The same number as CHILDID_SELF, so a caller that may find no element has to test for it
    // before sending an event.
    return 0;
}

}  // namespace

void Win32SetAccessibleText(HWND hWnd, const std::wstring& strName, const std::wstring& strDescription)
{
    if (!IsWindow(hWnd))
        return;
    // Makes an empty record at the first call, which is also what lets Win32AccessibleGetObject
    // answer for this window. A first text that is not empty then counts as a change.
    SAccessibleInfo& info = Infos()[hWnd];
    // Compared before the new texts are stored, and told only after: a reader may ask back as soon
    // as it hears the event and must find the new text.
    const bool bNameChanged = info.strName != strName;
    const bool bDescriptionChanged = info.strDescription != strDescription;
    info.strName = strName;
    info.strDescription = strDescription;
    // A reader that asks the window itself hears the label too; the
    // framework paints the button, so the text never shows.
    if (IsControl(hWnd) && bNameChanged)
        SetWindowTextW(hWnd, strName.c_str());
    // A hidden window keeps its texts for later, but its changes are not announced.
    if (!IsWindowVisible(hWnd))
        return;
    if (bNameChanged)
        NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, hWnd, OBJID_CLIENT, CHILDID_SELF);
    if (bDescriptionChanged)
        NotifyWinEvent(EVENT_OBJECT_DESCRIPTIONCHANGE, hWnd, OBJID_CLIENT, CHILDID_SELF);
}

void Win32SetAccessibleProgress(HWND hDlg, const RECT& rc, int nPercent)
{
    if (!IsWindow(hDlg))
        return;
    SAccessibleInfo& info = Infos()[hDlg];
    const bool bHad = info.bProgress;
    const int nOld = info.nPercent;
    // A negative percentage takes the indicator away. -1 clears bProgress and stores 0, while 130
    // keeps the indicator and stores 100.
    info.bProgress = nPercent >= 0;
    info.rcProgress = rc;
    info.nPercent = std::clamp(nPercent, 0, 100);
    if (!IsWindowVisible(hDlg))
        return;
    // An indicator that comes or goes changes the list of children, so the dialog itself is
    // reported. Otherwise only a new number is worth an event; a moved rectangle alone is stored
    // in silence.
    if (bHad != info.bProgress)
        NotifyWinEvent(EVENT_OBJECT_REORDER, hDlg, OBJID_CLIENT, CHILDID_SELF);
    else if (info.bProgress && nOld != info.nPercent)
        NotifyWinEvent(EVENT_OBJECT_VALUECHANGE, hDlg, OBJID_CLIENT, ElementChildId(hDlg, EElement::Progress));
}

void Win32AnnounceStatus(HWND hDlg, const std::wstring& strText)
{
    if (!IsWindow(hDlg) || IsControl(hDlg))
        return;
    SAccessibleInfo& info = Infos()[hDlg];
    const bool bHad = !info.strStatus.empty();
    info.strStatus = strText;
    if (!IsWindowVisible(hDlg))
        return;
    // True when the status appears or disappears, but not when one text replaces another.
    if (bHad != !strText.empty())
        NotifyWinEvent(EVENT_OBJECT_REORDER, hDlg, OBJID_CLIENT, CHILDID_SELF);
    // No element is left after an empty text, so clearing the status sends only the reorder. The
    // old and new texts are not compared: announcing the same words twice makes readers hear of
    // them twice.
    if (const LONG nChild = ElementChildId(hDlg, EElement::Status)) {
        NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, hDlg, OBJID_CLIENT, nChild);
        // What readers speak a live region's change on.
        NotifyWinEvent(EVENT_LIVEREGIONCHANGED, hDlg, OBJID_CLIENT, nChild);
    }
}

void Win32SetWindowFocus(HWND hDlg)
{
    if (!IsWindow(hDlg) || IsControl(hDlg) || !IsWindowVisible(hDlg))
        return;
    // The focus goes to the dialog itself and not to one of its buttons, so the reader is led to
    // the dialog's own name and description.
    SetFocus(hDlg);
    // Windows tells a focus change itself; told here too, where the window
    // system leaves it out, and readers drop a repeated one.
    if (GetFocus() == hDlg)
        NotifyWinEvent(EVENT_OBJECT_FOCUS, hDlg, OBJID_CLIENT, CHILDID_SELF);
}

LRESULT Win32AccessibleGetObject(HWND hWnd, WPARAM wParam, LPARAM lParam)
{
    // OBJID_CLIENT is negative; cutting lParam to 32 bits makes the comparison hold however the
    // upper half was filled. 0 means that no object is offered here.
    if (static_cast<LONG>(lParam) != OBJID_CLIENT || FindInfo(hWnd) == nullptr)
        return 0;
    // Built when this line is first reached on the thread and kept until the thread ends, so later
    // requests do not initialise COM again.
    static thread_local CApartment s_apartment;
    CClientObject* pObject = new CClientObject(hWnd);
    const LRESULT lResult = Win32LresultFromObject(IID_ACCESSIBLE, wParam, static_cast<IAccessible*>(pObject));
    // Gives back the creator's reference. What the reader was handed holds references of its own;
    // if handing over failed, this was the last one and the object is deleted here.
    pObject->Release();
    // A negative result is an error code, not an object, and is turned into the same 0 as a
    // refusal.
    return lResult > 0 ? lResult : 0;
}

void Win32AccessibleForget(HWND hWnd)
{
    // Needed because Windows reuses handles: a later window with the same one would inherit these
    // texts. An unknown handle is ignored, and an object a reader still holds fails its checks
    // from here on.
    Infos().erase(hWnd);
}
