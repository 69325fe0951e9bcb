/*
 * Answers device discovery from two lists of simulated machines: those that exist and those that
 * are plugged in. Registering a machine installs the one shared source, plugging it makes its
 * interface show up in listings, and a caller then goes from interface path to node path to an
 * open node. The lists and the number counter share one mutex, which the free functions take as
 * well as the source's own methods.
 */
#include "tests/support/SimRegistry.h"

#include "device/Discovery.h"
#include "tests/support/SimMachine.h"

#include <algorithm>
#include <cwchar>
#include <mutex>
#include <vector>

namespace {

class CSimSource : public IInterfaceSource {
public:
    std::vector<std::wstring> ListInterfaces() override
    {
        std::lock_guard lock(m_mutex);
        std::vector<std::wstring> list;
        for (CSimMachine* pMachine : m_arrPlugged) {
            list.push_back(pMachine->InterfacePath());
        }
        return list;
    }

    std::wstring NodeFor(const std::wstring& strInterface) override
    {
        std::lock_guard lock(m_mutex);
        for (CSimMachine* pMachine : m_arrPlugged) {
            if (pMachine->InterfacePath() == strInterface) {
                return pMachine->NodePath();
            }
        }
        return {};
    }

    // Held under the lock: a machine cannot go while its node is opened.
    std::optional<int> OpenNode(const std::wstring& strNode) override
    {
        std::lock_guard lock(m_mutex);
        // Looks through the existing machines, not just the plugged ones, so an unplugged machine
        // still gets the call and gives its own answer; nullopt means that no machine has this
        // node. The mutex is not recursive, so a machine's OpenNode must not call back into this
        // registry.
        for (CSimMachine* pMachine : m_arrAlive) {
            if (pMachine->NodePath() == strNode) {
                return pMachine->OpenNode();
            }
        }
        return std::nullopt;
    }

    std::mutex m_mutex;
    std::vector<CSimMachine*> m_arrAlive;
    std::vector<CSimMachine*> m_arrPlugged;
    unsigned m_nNext = 0;
};

CSimSource& Source()
{
    // Built on first use, so a machine made during static initialization finds it ready.
    static CSimSource source;
    return source;
}

}  // namespace

void SimRegister(CSimMachine* pMachine)
{
    CSimSource& source = Source();
    std::lock_guard lock(source.m_mutex);
    source.m_arrAlive.push_back(pMachine);
    SetInterfaceSource(&source);
}

void SimUnregister(CSimMachine* pMachine)
{
    CSimSource& source = Source();
    std::lock_guard lock(source.m_mutex);
    // Both lists drop the pointer under one lock, since a lookup would otherwise follow it after
    // the machine is gone.
    std::erase(source.m_arrPlugged, pMachine);
    std::erase(source.m_arrAlive, pMachine);
    if (source.m_arrAlive.empty()) {
        SetInterfaceSource(nullptr);
    }
}

void SimPlug(CSimMachine* pMachine)
{
    CSimSource& source = Source();
    std::lock_guard lock(source.m_mutex);
    // Plugging twice changes nothing, so an interface is not listed twice.
    if (std::find(source.m_arrPlugged.begin(), source.m_arrPlugged.end(), pMachine) == source.m_arrPlugged.end()) {
        source.m_arrPlugged.push_back(pMachine);
    }
}

void SimUnplug(CSimMachine* pMachine)
{
    CSimSource& source = Source();
    std::lock_guard lock(source.m_mutex);
    std::erase(source.m_arrPlugged, pMachine);
}

unsigned SimNextNumber()
{
    CSimSource& source = Source();
    std::lock_guard lock(source.m_mutex);
    // The first number given is 1.
    return ++source.m_nNext;
}

std::wstring SimInterfacePath(const SSimScenario& scenario, unsigned nNumber)
{
    wchar_t szVendor[16];
    wchar_t szProduct[16];
    // Lower-case hex padded to four digits: 0x4b8 becomes 04b8.
    std::swprintf(szVendor, 16, L"%04x", static_cast<unsigned>(scenario.dwVendorId));
    std::swprintf(szProduct, 16, L"%04x", static_cast<unsigned>(scenario.dwProductId));
    // With no instance text in the scenario, number 3 gives SIM3.
    const std::wstring strInstance =
        scenario.strInstance.empty() ? L"SIM" + std::to_wstring(nNumber) : scenario.strInstance;
    return MakeInterfacePath(szVendor, szProduct, strInstance);
}
