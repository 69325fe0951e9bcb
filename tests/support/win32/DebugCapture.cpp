#include "tests/support/DebugCapture.h"

#include <windows.h>

#include <mutex>
#include <string>

// OutputDebugStringW hands its text to a debugger by raising
// DBG_PRINTEXCEPTION_C (after its wide form, when no debugger takes that),
// and without a debugger its own handler takes the exception and goes on.
// A vectored handler sees that exception first, on the thread that wrote,
// before the call returns: nothing is lost or late. (The session-wide
// DBWIN_BUFFER block lost texts when other processes wrote at the same
// time.) The capture that runs gets the text; the handler lets the
// exception go on as before.
struct CDebugCapture::Impl {
    PVOID pHandler = nullptr;
    std::mutex mutex;
    std::string strBytes;
    bool bDone = false;
    std::wstring strText;
};

namespace {

std::mutex g_mutexCaptures;
CDebugCapture::Impl* g_pCapture = nullptr;  // the one running, if any

LONG CALLBACK OnException(EXCEPTION_POINTERS* pInfo)
{
    const EXCEPTION_RECORD& record = *pInfo->ExceptionRecord;
    if (record.ExceptionCode != DBG_PRINTEXCEPTION_C || record.NumberParameters < 2)
        return EXCEPTION_CONTINUE_SEARCH;
    const auto* psz = reinterpret_cast<const char*>(record.ExceptionInformation[1]);
    const auto cch = static_cast<std::size_t>(record.ExceptionInformation[0]);
    const std::lock_guard<std::mutex> lock(g_mutexCaptures);
    if (g_pCapture != nullptr && psz != nullptr && cch > 0) {
        const std::lock_guard<std::mutex> lockText(g_pCapture->mutex);
        g_pCapture->strBytes.append(psz, ::strnlen(psz, cch));
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

CDebugCapture::CDebugCapture() : m_pImpl(std::make_unique<Impl>())
{
    {
        const std::lock_guard<std::mutex> lock(g_mutexCaptures);
        g_pCapture = m_pImpl.get();
    }
    m_pImpl->pHandler = ::AddVectoredExceptionHandler(1, OnException);
}

CDebugCapture::~CDebugCapture()
{
    Text();
}

std::wstring CDebugCapture::Text()
{
    Impl& impl = *m_pImpl;
    if (!impl.bDone) {
        impl.bDone = true;
        if (impl.pHandler != nullptr)
            ::RemoveVectoredExceptionHandler(impl.pHandler);
        {
            const std::lock_guard<std::mutex> lock(g_mutexCaptures);
            if (g_pCapture == &impl)
                g_pCapture = nullptr;
        }
        const std::lock_guard<std::mutex> lockText(impl.mutex);
        const int cch =
            ::MultiByteToWideChar(CP_ACP, 0, impl.strBytes.data(), static_cast<int>(impl.strBytes.size()), nullptr, 0);
        impl.strText.assign(static_cast<std::size_t>(cch > 0 ? cch : 0), L'\0');
        if (cch > 0) {
            ::MultiByteToWideChar(CP_ACP, 0, impl.strBytes.data(), static_cast<int>(impl.strBytes.size()),
                                  impl.strText.data(), cch);
        }
    }
    return impl.strText;
}
