#pragma once
// The interface source the simulated machines install (internal to the
// simulated machine).

#include "device/InterfaceSource.h"

#include <string>

class CSimMachine;

// Keeps the machines that exist and the plugged ones; the source is
// installed while at least one machine exists.
void SimRegister(CSimMachine* pMachine);
void SimUnregister(CSimMachine* pMachine);
void SimPlug(CSimMachine* pMachine);
void SimUnplug(CSimMachine* pMachine);
// A number for the next machine's default instance text.
unsigned SimNextNumber();

struct SSimScenario;
// The interface path a machine presents, in the Windows form.
std::wstring SimInterfacePath(const SSimScenario& scenario, unsigned nNumber);
