/*
 * Keeps the installed interface source in one process-wide atomic pointer and falls back to the
 * path itself, or to nothing, when the source has no answer.
 */
#include "device/InterfaceSource.h"

#include <atomic>

namespace {
std::atomic<IInterfaceSource*> g_pSource{nullptr};
}

void SetInterfaceSource(IInterfaceSource* pSource) noexcept
{
    g_pSource.store(pSource);
}

IInterfaceSource* GetInterfaceSource() noexcept
{
    return g_pSource.load();
}

std::wstring SourceNodeFor(const std::wstring& strPath)
{
    // Loaded once, so a concurrent SetInterfaceSource(nullptr) cannot null it between test and
    // call.
    if (IInterfaceSource* pSource = GetInterfaceSource()) {
        std::wstring strNode = pSource->NodeFor(strPath);
        if (!strNode.empty()) {
            return strNode;
        }
    }
    return strPath;
}

std::optional<int> SourceOpenNode(const std::wstring& strNode)
{
    IInterfaceSource* pSource = GetInterfaceSource();
    return pSource != nullptr ? pSource->OpenNode(strNode) : std::nullopt;
}
