// Control interface of the stand-in AutoCAD host, for the runner and the tests.
// Not part of the host API that the add-in sees.
#pragma once
#include <string>
#include <vector>
#include "../acadstandin_api.h"
#include <windows.h>

namespace acadhost {

// Creates the host: the main window (a real top-level window, not shown), the
// system registry with "DynamicLinker", "ACAD_REGISTERED_COMMANDS", "AcEditor"
// and "ServiceDictionary". Idempotent. Stop() destroys it again (unloading any
// module still loaded) so that a test can start from scratch.
ACADSTANDIN_API void Start();
ACADSTANDIN_API void Stop();

// Loads an add-in module with LoadLibraryExW(LOAD_WITH_ALTERED_SEARCH_PATH) and
// sends acrxEntryPoint the initialise message (1) with a fresh application id.
// Returns null when the module cannot be loaded or lacks acrxEntryPoint.
// initResult receives acrxEntryPoint's result when not null.
ACADSTANDIN_API HMODULE LoadArx(const wchar_t* path, int* initResult = nullptr);
// Sends the unload message (2), then FreeLibrary. Returns acrxEntryPoint's result.
ACADSTANDIN_API int UnloadArx(HMODULE module);
// Sends any message code to a loaded module's acrxEntryPoint; code 1 passes the
// module's application id as the packet, other codes pass `packet`.
ACADSTANDIN_API int SendAppMessage(HMODULE module, int code, void* packet = nullptr);
// The application id the host gave a loaded module.
ACADSTANDIN_API void* AppId(HMODULE module);

// Runs a line as if typed at the command line ("Quarvel_lock", "_Quarvel_lock").
// Returns false when no registered command has that name (the host then prints
// "Unknown command" on the command line).
ACADSTANDIN_API bool RunCommandLine(const wchar_t* line);
// Names of the registered commands of a group (global names, registration order).
ACADSTANDIN_API std::vector<std::wstring> CommandsOfGroup(const wchar_t* group);
// Flags a command was registered with; -1 when there is no such command.
ACADSTANDIN_API int CommandFlags(const wchar_t* globalName);

// Everything printed on the command line since the last clear (acedPrompt text as given).
ACADSTANDIN_API std::wstring CommandLineText();
ACADSTANDIN_API void ClearCommandLine();

// Journal of the host calls made by add-ins, one entry per call, in call order.
// Entry format: name(arg, arg, ...) with strings unquoted, ints in decimal,
// command flags in hex (0x200000), the application id as "app", pointers as
// "null" or "ptr". Examples:
//   registerAppMDIAware(app)   unlockApplication(app)   adsw_acadMainWnd()
//   addCommand(Quarvel_QuarvelAcad, Quarvel_lock, Quarvel_lock, 0x200000, fn, null, -1, empty, null)
//   removeGroup(Quarvel_QuarvelAcad)   acedDefun(C:Quarvel_test, 0)   acedRegFunc(fn, 0)
//   acrxRegisterService(name)   ServiceDictionary.remove(name)   acedPrompt(text)
ACADSTANDIN_API std::vector<std::wstring> Journal();
ACADSTANDIN_API void ClearJournal();

// Fault injection.
// The next addCommand of that global name (as registered, prefix included)
// returns `status` and registers nothing. An empty name matches any command.
ACADSTANDIN_API void FailAddCommand(const wchar_t* globalName, int status);
// Results of acedDefun / acedRegFunc for the function index (RTNORM when unset).
ACADSTANDIN_API void SetDefunResult(int functionIndex, int result);
ACADSTANDIN_API void SetRegFuncResult(int functionIndex, int result);
// Removes an entry of the system registry, or puts it back as it was at Start.
ACADSTANDIN_API void RemoveSystemRegistryEntry(const wchar_t* name);
ACADSTANDIN_API void RestoreSystemRegistry();
// Runs the window message loop until no message is pending, running the
// command strings queued by sendStringToExecute in between.
ACADSTANDIN_API void PumpMessages();

} // namespace acadhost
