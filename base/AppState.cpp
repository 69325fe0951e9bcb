#include "base/AppState.h"

namespace {

CAppState* g_pCurrent = nullptr;

}  // namespace

CAppState& CAppState::Get() noexcept
{
    if (g_pCurrent == nullptr) {
        // A function-local object is constructed on first use, so callers
        // during static construction still get a zero-filled state.
        static CAppState s_standalone;
        return s_standalone;
    }
    return *g_pCurrent;
}

CAppState::~CAppState()
{
    if (g_pCurrent == this) {
        g_pCurrent = nullptr;
    }
}

void CAppState::MakeCurrent() noexcept
{
    if (g_pCurrent == nullptr) {
        g_pCurrent = this;
    }
}
