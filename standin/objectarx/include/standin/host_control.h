// Control interface of the stand-in AutoCAD host, for the runner and the tests.
// Not part of the host API that the add-in sees.
#pragma once
#include <functional>
#include <string>
#include <vector>
#include "../acadstandin_api.h"
#include <windows.h>

namespace acadhost {

// ---------------------------------------------------------------- life cycle

// Creates the host: the main window (a real top-level window, not shown), the
// system registry with "DynamicLinker", "ACAD_REGISTERED_COMMANDS", "AcEditor"
// and "ServiceDictionary". Idempotent. Start also clears the journal, the
// command line and every fault injection. Stop() destroys the host again
// (unloading any module still loaded) so that a test can start from scratch.
ACADSTANDIN_API void Start();
ACADSTANDIN_API void Stop();
ACADSTANDIN_API bool IsStarted();

// ---------------------------------------------------------------- modules

// Loads an add-in module with LoadLibraryExW(LOAD_WITH_ALTERED_SEARCH_PATH) and
// sends acrxEntryPoint the initialise message (1) with a fresh application id.
// Returns null when the module cannot be loaded or lacks acrxEntryPoint, and
// when its initialisation answers non-zero (the host then frees the module
// without an unload message, as it does for a failed initialisation).
// initResult receives acrxEntryPoint's result when not null (0 when the
// module never got the message). Loading a module that is loaded already
// returns it again without a second initialisation.
ACADSTANDIN_API HMODULE LoadArx(const wchar_t* path, int* initResult = nullptr);
// Sends the unload message (2), then FreeLibrary. Returns acrxEntryPoint's result
// (-1 when the module is not loaded by the host). The control call always
// unloads; IsApplicationUnlocked tells whether the host's own unload would.
ACADSTANDIN_API int UnloadArx(HMODULE module);
// Sends any message code to a loaded module's acrxEntryPoint; code 1 passes the
// module's application id as the packet, other codes pass `packet`.
ACADSTANDIN_API int SendAppMessage(HMODULE module, int code, void* packet = nullptr);
// The application id the host gave a loaded module (null when not loaded).
ACADSTANDIN_API void* AppId(HMODULE module);
// What the module told the dynamic linker about itself.
ACADSTANDIN_API bool IsApplicationMDIAware(HMODULE module);
ACADSTANDIN_API bool IsApplicationUnlocked(HMODULE module);
// The modules the host has loaded, in load order, and a module's full path.
ACADSTANDIN_API std::vector<HMODULE> LoadedModules();
ACADSTANDIN_API std::wstring ModulePath(HMODULE module);

// ---------------------------------------------------------------- commands

// Runs a line as if typed at the command line and ended with Enter
// ("Quarvel_lock", "_Quarvel_lock", "_Quarvel_getxrefver2 3"). The first item
// is the command name: a leading "_" asks for the global name, otherwise the
// local name is tried first, then the global name; names match ignoring case.
// Further blank-separated items answer the command's prompts; items the
// command leaves unread run as the next commands. Command strings queued
// while the line runs are run after it. Returns false when no registered
// command has that name (the host then prints Unknown command "NAME".).
ACADSTANDIN_API bool RunCommandLine(const wchar_t* line);

struct CommandInfo {
    std::wstring group;
    std::wstring globalName;
    std::wstring localName;
    int flags = 0;
};
// Every registered command, groups in registration order.
ACADSTANDIN_API std::vector<CommandInfo> RegisteredCommands();
// Names of the registered commands of a group (global names, registration order).
ACADSTANDIN_API std::vector<std::wstring> CommandsOfGroup(const wchar_t* group);
// Flags a command was registered with; -1 when there is no such command.
ACADSTANDIN_API int CommandFlags(const wchar_t* globalName);
// Name (global, as registered) of the command running now; empty when idle.
ACADSTANDIN_API std::wstring ActiveCommand();

// ---------------------------------------------------------------- output

// Everything printed on the command line since the last clear (acedPrompt text as given).
ACADSTANDIN_API std::wstring CommandLineText();
ACADSTANDIN_API void ClearCommandLine();

// Journal of the host calls made by add-ins, one entry per call, in call order.
// Entry format: name(arg, arg, ...) with strings unquoted, ints in decimal,
// command flags in hex ("0x0", "0x4", "0x200000"), the application id as
// "app", pointers as "null" or "ptr", functions as "fn" (or "null"), the
// resource instance as "empty" or "module". Control characters in strings
// are written as \n, \r, \t and \e (ESC). Examples:
//   registerAppMDIAware(app)   unlockApplication(app)   adsw_acadMainWnd()
//   addCommand(Quarvel_QuarvelAcad, Quarvel_lock, Quarvel_lock, 0x200000, fn, null, -1, empty, null)
//   removeGroup(Quarvel_QuarvelAcad)   acedDefun(C:Quarvel_test, 0)   acedRegFunc(fn, 0)
//   acrxRegisterService(name)   ServiceDictionary.remove(name)   acedPrompt(text)
//   AcEditor.addReactor(ptr)   AcEditor.removeReactor(ptr)
// Look-ups (acrxSysRegistry, AcRxDictionary::at, class tests) are not
// recorded: they change nothing.
ACADSTANDIN_API std::vector<std::wstring> Journal();
ACADSTANDIN_API void ClearJournal();

// Everything the host reports as it happens, in order, for the runner's
// transcript. kind: HostCall (a journal entry), Output (command-line text as
// printed), Command (a command starting: its name as typed or sent, with any
// input items), Info (a host notice: module loaded, document opened, ...).
enum class EventKind { HostCall, Output, Command, Info };
using EventListener = std::function<void(EventKind kind, const std::wstring& text)>;
// Replaces the listener (an empty function removes it). Kept across Stop/Start.
ACADSTANDIN_API void SetEventListener(EventListener listener);

// ---------------------------------------------------------------- faults

// The next addCommand of that global name (as registered, prefix included)
// returns `status` and registers nothing. An empty name matches any command.
ACADSTANDIN_API void FailAddCommand(const wchar_t* globalName, int status);
// Results of acedDefun / acedRegFunc for the function index (RTNORM when unset).
ACADSTANDIN_API void SetDefunResult(int functionIndex, int result);
ACADSTANDIN_API void SetRegFuncResult(int functionIndex, int result);
// Removes an entry of the system registry, or puts it back as it was at Start.
ACADSTANDIN_API void RemoveSystemRegistryEntry(const wchar_t* name);
// Puts an object of an unrelated class under the entry's name, so that the
// add-in's class test fails (RestoreSystemRegistry undoes it).
ACADSTANDIN_API void SubstituteSystemRegistryEntry(const wchar_t* name);
ACADSTANDIN_API void RestoreSystemRegistry();

// ---------------------------------------------------------------- message loop

// Runs the window message loop until no message is pending, running the
// command strings queued by sendStringToExecute in between.
ACADSTANDIN_API void PumpMessages();
// The same for at least `milliseconds` (lets timers fire).
ACADSTANDIN_API void PumpMessagesFor(DWORD milliseconds);

} // namespace acadhost
