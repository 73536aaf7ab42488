#pragma once

// What the DLL's exports share: its own handle (for its path when registering), and the count of
// objects and locks alive, which DllCanUnloadNow asks.

#include <windows.h>

namespace tqx {

HMODULE ThisModule();

// Every COM object of the module counts itself in its constructor and out in its destructor;
// IClassFactory::LockServer counts the same way.
void ModuleAddRef();
void ModuleRelease();
bool ModuleInUse();

} // namespace tqx
