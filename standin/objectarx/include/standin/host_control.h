// Control interface of the stand-in AutoCAD host, for the runner and the tests.
// Not part of the host API that the add-in sees.
#pragma once
#include <functional>
#include <string>
#include <vector>
#include "../acadstandin_api.h"
#include "../acdb.h"
#include <windows.h>

class AcApDocument;
class AcDbObjectId;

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

// ---------------------------------------------------------------- start-up registration

// The add-ins registered for loading (AcadAppInfo::writeToRegistry) live under
// HKEY_CURRENT_USER\<StartupRegistrationKey()>\<application name>, with the
// values Module (REG_SZ, the module's full path) and LoadReason (REG_DWORD).
ACADSTANDIN_API std::wstring StartupRegistrationKey();
// Reads one registration; false when the application has none.
ACADSTANDIN_API bool StartupRegistration(const wchar_t* appName, std::wstring* modulePath, int* loadReason);
// Names of the registered applications.
ACADSTANDIN_API std::vector<std::wstring> StartupApplications();
ACADSTANDIN_API void ClearStartupRegistrations();
// Loads every module registered with load reason bit 2 (start-up), as the
// host does when it starts; returns the modules loaded. Start() does not do
// this by itself: the runner calls it after Start.
ACADSTANDIN_API std::vector<HMODULE> LoadStartupModules();

// ---------------------------------------------------------------- documents

// Start() opens one new drawing that was never saved ("Drawing1.dwg", empty
// fileName), as the host does at its start-up. Opening, activating and
// closing send the document manager's notifications (the activated one after
// the working database has been switched) and the load-drawing (3) and
// unload-drawing (4) messages to every loaded module. Drawing files are text
// files of the host's own format (docs/drawing-format.md).
ACADSTANDIN_API AcApDocument* NewDrawing();
// Opens a drawing file as a new document that becomes active; null (and a
// message on the command line) when the file cannot be read. The path is kept
// as given (a relative one is made absolute).
ACADSTANDIN_API AcApDocument* OpenDrawing(const wchar_t* path, bool readOnly = false);
ACADSTANDIN_API bool ActivateDrawing(AcApDocument* document);
// Saves under its file name, or under `path` (save as). DBMOD is cleared and
// the editor reactors hear saveComplete. False for a read-only drawing saved
// under its own name, and for a drawing without a name and no path.
ACADSTANDIN_API bool SaveDrawing(AcApDocument* document, const wchar_t* path = nullptr);
// Closes at once (closing notifications, unload-drawing message, closed
// notification, then the last opened document left becomes active). With
// askToSave, a modified drawing first shows the host's message box "Save
// changes to <title>?" (Yes / No / Cancel; Cancel keeps it open).
ACADSTANDIN_API bool CloseDrawing(AcApDocument* document, bool askToSave = false);
ACADSTANDIN_API void CloseAllDrawings();
// An edit made outside any command: DBMOD gets bit 1 and the document's
// reactors hear OnDocumentEvent at once.
ACADSTANDIN_API bool ModifyDrawing(AcApDocument* document);
// Sends OnDocumentEvent for the document without changing it.
ACADSTANDIN_API bool SendDocumentEvent(AcApDocument* document);
// Open documents in opening order; one found by title or full path (ignoring case).
ACADSTANDIN_API std::vector<AcApDocument*> Drawings();
ACADSTANDIN_API AcApDocument* FindDrawing(const wchar_t* titleOrPath);
// DBMOD of an open document (-1 when it is not open).
ACADSTANDIN_API int DrawingDbmod(AcApDocument* document);
// Command strings queued by sendStringToExecute and not run yet, in order.
ACADSTANDIN_API std::vector<std::wstring> QueuedCommandStrings();
// Major release number that AcDbHostApplicationServices::releaseMajorVersion
// answers (22 after Start).
ACADSTANDIN_API void SetReleaseMajorVersion(int version);

// ---------------------------------------------------------------- commands

// Runs a line as if typed at the command line and ended with Enter
// ("Quarvel_lock", "_Quarvel_lock", "_Quarvel_getxrefver2 3"). The first item
// is the command name: a leading "_" asks for the global name, otherwise the
// local name is tried first, then the global name; names match ignoring case.
// Further blank-separated items answer the command's prompts; items the
// command leaves unread run as the next commands. Command strings queued
// while the line runs are run after it. Returns false when no registered
// command has that name (the host then prints Unknown command "NAME".).
// A command without flag 0x200000 runs in the current document (made the
// working database first) and cannot run when no document is open; a command
// with the flag runs in the application context, with or without documents.
// The host's own commands QSAVE and CLOSE are found too.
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
// When a command that asked for its document's close (closeDocument from a
// command running in that document) has ended, the editor reactors hear
// commandEnded after the close has happened (false, the default) or before
// it (true: commandEnded first, then the close, its notifications and any
// question about unsaved changes, all before the host goes on). The platform
// promises neither order. Applies to every command; Start and Stop put it
// back to false.
ACADSTANDIN_API void SetCommandEndedBeforeClose(bool before);
// Queues an input item for the prompts of the commands that run later
// (acedGetInt and the like), read once a command's own items are used up.
ACADSTANDIN_API void QueueInput(const wchar_t* item);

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
// The next AcadAppInfo::writeToRegistry returns `status` (non-zero) and writes nothing.
ACADSTANDIN_API void FailWriteToRegistry(int status);
// The next call of that host function by an add-in throws: _com_error(hr), or
// std::runtime_error when hr is S_OK. The name is the journal entry's name, with
// or without its class ("acedPrompt", "writeToRegistry",
// "AcadAppInfo.writeToRegistry", "sendStringToExecute"). The call is journaled first.
ACADSTANDIN_API void ThrowFromNextCall(const wchar_t* hostFunction, HRESULT hr);
// The next `times` calls of a host function that can fail answer `status`
// and do nothing else (no document closed or opened, no lock taken, no
// object opened, no selection made, nothing queued), after the first `skip`
// calls of it have passed. The name is the journal entry's name, with or
// without its class ("AcAxDocLock", "acedGetCurDwgXrefGraph",
// "acedXrefReload", "appContextOpenDocument", "acedSSGet", "acedSSName",
// "acdbOpenObject", "acedGetVar", "acedCommandS", "sendStringToExecute",
// ...: FallibleHostCalls()). The status is the call's own kind: an
// Acad::ErrorStatus, or an RT code (RTERROR, RTCAN) for the ADS-style
// calls. False, and no rule, for a name that is not such a call, status 0
// (success), times below 1 or a negative skip. Rules are used in the order
// given; Start clears them. A failed call is journaled as usual and the
// listener hears a notice "failing <entry> with status <n>".
ACADSTANDIN_API bool FailHostCall(const wchar_t* hostFunction, int status, int times = 1, int skip = 0);
ACADSTANDIN_API std::vector<std::wstring> FallibleHostCalls();
// Failures that FailHostCall rules still have to deliver.
ACADSTANDIN_API int PendingHostCallFailures();
// Removes an entry of the system registry, or puts it back as it was at Start.
ACADSTANDIN_API void RemoveSystemRegistryEntry(const wchar_t* name);
// Puts an object of an unrelated class under the entry's name, so that the
// add-in's class test fails (RestoreSystemRegistry undoes it).
ACADSTANDIN_API void SubstituteSystemRegistryEntry(const wchar_t* name);
ACADSTANDIN_API void RestoreSystemRegistry();

// ---------------------------------------------------------------- drawing content

// Entity handles and object ids of the drawings (docs/drawing-format.md).
// An entity of an open document by handle (ignoring case); null id when absent.
ACADSTANDIN_API AcDbObjectId EntityId(AcApDocument* document, const wchar_t* handle);
// The handle of an entity id (empty when it is no entity of an open document).
ACADSTANDIN_API std::wstring EntityHandle(AcDbObjectId id);
// The record id of a block of the document by name (ignoring case); null when absent.
ACADSTANDIN_API AcDbObjectId BlockId(AcApDocument* document, const wchar_t* blockName);
// Text of the attribute with the tag (ignoring case) of the reference with the
// handle; false when there is none.
ACADSTANDIN_API bool AttributeText(AcApDocument* document, const wchar_t* handle, const wchar_t* tag,
                                   std::wstring* text);
// The active layout of a document ("Model" or a layout name); false when the
// layout does not exist. A null or empty name leaves the document without an
// active layout: findActiveLayout then answers null (a saved file names none,
// and reads back with Model active).
ACADSTANDIN_API bool SetActiveLayout(AcApDocument* document, const wchar_t* layoutName);
// Opens of database objects not closed yet (acdbOpenObject and the other open
// calls); a test ends with none.
ACADSTANDIN_API int OpenObjectCount();
// What is still open, one line per open ("AcDbBlockTableRecord BASE read").
ACADSTANDIN_API std::vector<std::wstring> OpenObjects();

// ---------------------------------------------------------------- xrefs

// The xrefs of a document in block table order: block name, stored path,
// loaded, nested.
struct XrefInfo {
    std::wstring blockName;
    std::wstring storedPath;
    std::wstring resolvedPath;   // where the host found its file ("" when not found)
    bool loaded = false;
    bool nested = false;
    std::vector<std::wstring> children;   // block names of the xrefs its file attaches
};
ACADSTANDIN_API std::vector<XrefInfo> Xrefs(AcApDocument* document);
// Whether the host keeps the attachment that closes an xref cycle (false
// after Start). A host's xref graph can hold a cycle: a drawing that attaches
// itself, A -> B -> A, a ring of files. Left to itself the stand-in leaves out
// the attachment that would close one, so its graphs have none. Kept, the
// drawings opened and the xrefs reloaded from then on get that attachment as
// an edge to the block of its name (still one block per name, each xref's file
// read once per opening or reload), and acedGetCurDwgXrefGraph reports it: a
// walk of the graph ends only when it stops at nodes it has met. A drawing
// file asks for the same with its record "xrefcycles kept"
// (docs/drawing-format.md).
ACADSTANDIN_API void SetXrefCyclesKept(bool kept);
// The next acedGetCurDwgXrefGraph answers the status (non-zero) and fills
// nothing: FailHostCall(L"acedGetCurDwgXrefGraph", status).
ACADSTANDIN_API void FailXrefGraph(int status);

// ---------------------------------------------------------------- document lock

// The next AcAxDocLock gets the status (non-zero) as its lockStatus and
// locks nothing: FailHostCall(L"AcAxDocLock", status).
ACADSTANDIN_API void FailDocLock(int status);
// How many AcAxDocLock hold the document now (0 when it is not locked).
ACADSTANDIN_API int DocumentLockCount(AcApDocument* document);

// ---------------------------------------------------------------- application frame

// Whether AdApplicationFrame::CreateInstance answers a frame (true after Start).
ACADSTANDIN_API void SetApplicationFrameAvailable(bool available);
// The quick-access toolbar's visibility (true after Start).
ACADSTANDIN_API bool QuickAccessToolBarVisible();
ACADSTANDIN_API void SetQuickAccessToolBarVisible(bool visible);

// ---------------------------------------------------------------- file dialogs

// The host's file dialogs (its OPEN, and others) first ask the registered
// select-file callbacks; the host's own selection (selectFile) takes what a
// test or script scripted for the next dialog. Each call scripts one dialog.
ACADSTANDIN_API void ChooseFileInNextDialog(const wchar_t* path);
ACADSTANDIN_API void CancelNextFileDialog();
// The host's own selection in the next dialog fails with the status (non-zero).
ACADSTANDIN_API void FailNextFileDialog(int status);
// During the next selectFile the host runs a nested file request with the flags
// (asking the callbacks again, while the outer one waits), as a host dialog
// opened from inside another would.
ACADSTANDIN_API void RequestNestedFileDialog(int flags);
// Names of the registered select-file callbacks, in registration order.
ACADSTANDIN_API std::vector<std::wstring> SelectFileCallbacks();

// Result of one host file dialog.
struct FileDialogResult {
    int status = 0;            // Acad::ErrorStatus of the selection (0 = done)
    bool cancelled = false;
    std::wstring path;         // the chosen file ("" when cancelled or failed)
    std::wstring answeredBy;   // callback that answered ("" = the host itself)
};
// Runs a host file dialog with the flags: the callbacks first, the host's own
// selection when all decline.
ACADSTANDIN_API FileDialogResult RunFileDialog(int flags);
// The host's OPEN: a file dialog with flags 0x41102, then the chosen drawing
// opened (after the callbacks have returned). Null when cancelled or failed.
ACADSTANDIN_API AcApDocument* OpenWithFileDialog(FileDialogResult* result = nullptr);

// ---------------------------------------------------------------- selection

// Sets the pickfirst selection of a document to the entities with these
// handles (false, and nothing changed, when one names no entity).
ACADSTANDIN_API bool SetPickfirst(AcApDocument* document, const std::vector<std::wstring>& handles);
// Handles of the document's pickfirst selection, in selection order.
ACADSTANDIN_API std::vector<std::wstring> Pickfirst(AcApDocument* document);
// Selection sets made by acedSSGet and not freed yet.
ACADSTANDIN_API int OpenSelectionSetCount();

// ---------------------------------------------------------------- context menu

// One item of a context menu as the host read it.
struct MenuItemInfo {
    unsigned int id = 0;
    std::wstring text;
    bool grayed = false;
    bool separator = false;
    std::vector<MenuItemInfo> submenu;   // items of a popup
};
struct RightClickResult {
    bool asked = false;                  // a registered context was asked for its menu
    std::vector<MenuItemInfo> items;     // the menu it answered (empty: none)
    bool invoked = false;                // an item was chosen and OnMenuCommand called
    unsigned int chosenId = 0;
};
// A right-click in the current document with its pickfirst selection: the
// registered context of the selected objects' class is asked for its menu;
// the item with the text (ignoring case and '&') or the decimal id given in
// `choice` is chosen and its command called (an empty choice, or a grey item,
// chooses nothing). The pickfirst selection stays.
ACADSTANDIN_API RightClickResult RightClick(const wchar_t* choice);
// The menu as text lines for transcripts: "1 Check out this Xref", "2 Check
// in this Xref (grey)", "Get Version >" with its items indented.
ACADSTANDIN_API std::vector<std::wstring> MenuLines(const std::vector<MenuItemInfo>& items);
// Classes of the registered object context menus, in registration order
// ("AcDbBlockReference"); one line per registration.
ACADSTANDIN_API std::vector<std::wstring> ObjectContextMenus();
// What the module unloaded last by UnloadArx still had registered when its
// unload message returned: "context menu AcDbBlockReference", "select-file
// callback Quarvel". The host drops these itself (nothing may call into freed
// code), so only this list shows that a module forgot them. Empty after Start.
ACADSTANDIN_API std::vector<std::wstring> UiHooksLeftAtLastUnload();

// ---------------------------------------------------------------- message loop

// Runs the window message loop until no message is pending, running the
// command strings queued by sendStringToExecute in between.
ACADSTANDIN_API void PumpMessages();
// The same for at least `milliseconds` (lets timers fire).
ACADSTANDIN_API void PumpMessagesFor(DWORD milliseconds);

// ---------------------------------------------------------------- time inside the host

// For benchmarks: the processor's time-stamp counter ticks spent inside the
// host entry points that do the work of an xref walk or reload (xref graph,
// unload, reload, document lock, opening, reading and closing block table
// records), from their entry to their return, and how many such calls ran,
// since the host library was loaded. A timed entry point called from inside
// another one counts once, with the outer one. The trivial accessors of a graph
// node (a field read) and once-per-command look-ups are not timed. Read it
// before and after the code under measure and take the difference; the
// caller converts ticks to time against its own clock.
struct InsideHostTime {
    unsigned long long ticks = 0;
    unsigned long long calls = 0;
};
ACADSTANDIN_API InsideHostTime TimeInsideHost();

} // namespace acadhost
