// The module's global objects and its Windows entry point.
//
// The globals are constructed in the order they are defined here when Windows
// loads the module, and destroyed in reverse order after DllMain has seen
// DLL_PROCESS_DETACH. The COM guard comes first so that it goes last: every
// COM reference the module keeps (the language object, the application's kept
// vault session) is released while the thread's COM is still initialised.
#include <windows.h>
#include <ole2.h>
#include <atlbase.h>

#include "framework/QuarvelAcadApp.h"
#include "framework/TranslatedTexts.h"

namespace {

// Initialises COM once for the thread that loads the module. When the module
// goes, it releases the language object if one is still held, then
// uninitialises COM.
class ComGuard {
public:
    ComGuard() { CoInitialize(nullptr); }
    ~ComGuard() {
        ReleaseLanguageStrings();
        CoUninitialize();
    }
    ComGuard(const ComGuard&) = delete;
    ComGuard& operator=(const ComGuard&) = delete;
};

ComGuard g_comGuard;

} // namespace

// The module registers no COM classes of its own: its object map is empty.
CComModule _Module;
BEGIN_OBJECT_MAP(ObjectMap)
END_OBJECT_MAP()

QuarvelAcadApp theApp;

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        _Module.Init(ObjectMap, instance);
        theApp.SetModuleInstance(instance);
        break;
    case DLL_PROCESS_DETACH:
        _Module.Term();
        theApp.ClearModuleInstance();
        break;
    default:
        break;
    }
    return TRUE;
}
