// Shared state and helpers of the stand-in host's implementation files.
#pragma once
#include <windows.h>
#include <cstdarg>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include "arxheaders.h"
#include "standin/host_control.h"

namespace acadhost::detail {

// ---- text helpers (host_text.cpp)
std::wstring Format(const wchar_t* format, ...);
bool EqualNoCase(const std::wstring& a, const std::wstring& b);
std::wstring Str(const wchar_t* text);      // null -> empty
std::wstring Escaped(const std::wstring& text);
std::wstring HexArg(int value);             // 0x200000
std::wstring PtrArg(const void* pointer);   // null / ptr
std::wstring AppArg(const void* appId);     // app / null / ptr
std::wstring FnArg(const void* function);   // fn / null
std::wstring BoolArg(bool value);           // true / false
std::wstring Trim(const std::wstring& text);
std::wstring FileNameOf(const std::wstring& path);
bool ModuleContains(HMODULE module, const void* address);

// ---- journal and output (host_journal.cpp)
// Records a host call made by an add-in; may throw what ThrowFromNextCall asked for.
void Record(const std::wstring& entry);
// The same without injected faults (for destructors, which must not throw).
void RecordQuietly(const std::wstring& entry);
// Records a call that can fail (as Record) and answers the status a
// FailHostCall rule holds for it, using the rule up; 0 when none fails it.
// The caller then answers that status and does nothing else.
int RecordFallible(const std::wstring& entry);
void Output(const std::wstring& text);       // text printed on the command line
void Notify(EventKind kind, const std::wstring& text);
void ResetJournalAndOutput();

// ---- time inside the host (host_core.cpp), for TimeInsideHost
// Put first in a host entry point: the ticks from there to its return count
// as time inside the host, unless it runs inside another timed entry point.
class InsideHost {
public:
    InsideHost();
    ~InsideHost();
    InsideHost(const InsideHost&) = delete;
    InsideHost& operator=(const InsideHost&) = delete;

private:
    unsigned long long m_start = 0;
    bool m_outer = false;
};

// ---- system registry and editor reactors (host_rx.cpp)
void CreateSystemRegistry();
void DestroySystemRegistry();
void NotifySaveComplete(AcDbDatabase* database, const std::wstring& fileName);
// Tells the editor reactors that a command starts (started) or has ended.
void NotifyCommand(const std::wstring& globalName, bool started);
void RemoveEditorReactorsOfModule(HMODULE module);

// ---- modules (host_modules.cpp)
struct LoadedModule {
    HMODULE module = nullptr;
    std::wstring path;
    int (*entryPoint)(int, void*) = nullptr;
    bool mdiAware = false;
    bool notMdiAware = false;
    bool unlocked = false;
};
LoadedModule* ModuleOfAppId(const void* appId);
bool IsAppId(const void* appId);
void UnloadAllModules();
// Sends a message to every loaded module (load order), e.g. load/unload drawing.
void BroadcastAppMessage(int code, void* packet);

// ---- commands (host_commands.cpp)
struct Command {
    std::wstring group;
    std::wstring globalName;
    std::wstring localName;
    int flags = 0;
    AcRxFunctionPtr function = nullptr;
    AcEdUIContext* uiContext = nullptr;
    int functionCode = 0;
    HMODULE resourceModule = nullptr;
};
// A command that runs now, with the input items that answer its prompts.
struct RunningCommand {
    std::wstring name;
    std::deque<std::wstring> input;
    AcApDocument* document = nullptr;   // the document it runs in (null: none)
    bool applicationContext = false;
    int flags = 0;
};
AcEdCommandStack* CreateCommandStack();
void ClearCommands();
void RemoveCommandsOfModule(HMODULE module);
const Command* FindCommand(const std::wstring& name);   // "_" = global only
// Runs input as typed at the command line: the name, then items answering the
// prompts; unread items run as the next commands. Returns false when the
// first name is no command. A queued string (needsFinalBlank) runs its last
// item only when a blank ends it.
bool ExecuteInput(const std::wstring& input, bool echo, bool needsFinalBlank);
// Runs a command inside the running one (acedCommandS); false when unknown.
bool ExecuteNested(const std::vector<std::wstring>& items);
// acedCommandS and acedCommand: the type-coded arguments (RTSTR, RTSHORT;
// ended by 0 or RTNONE) as items (valid false at a type the host does not
// take); then the call recorded under callName and the items run as a nested
// command.
std::vector<std::wstring> ReadCommandItems(int type, va_list args, bool& valid);
int RunHostCommand(const wchar_t* callName, const std::vector<std::wstring>& items, bool valid);
// Reads the next input item for a prompt of the running command (false when none).
bool NextInputItem(std::wstring& item);
// Runs the command strings queued for later (false when there was none).
bool RunQueuedStrings();

// ---- documents (host_documents.cpp)
struct QueuedString {
    AcApDocument* document = nullptr;
    std::wstring text;
    bool activate = true;
    bool echo = true;
};
void AfterHostStarted();
void AfterModulesUnloaded();
void AfterModuleInitialised(HMODULE module);
// False when the string's document has gone; otherwise makes it current.
bool BeforeQueuedString(const QueuedString& queued);
// Sets up the document context of a command about to run (false: it cannot
// run, a message was printed) and ends it afterwards.
bool EnterCommandContext(int flags, RunningCommand& frame);
void LeaveCommandContext(const RunningCommand& frame);
void RemoveDocumentReactorsOfModule(HMODULE module);
AcApDocument* CurrentDocument();
bool SaveDocumentNow(AcApDocument* document, const std::wstring& path);
std::wstring DocArg(const AcApDocument* document);   // title / null
std::wstring DbArg(const AcDbDatabase* database);    // its document's title / db / null

// ---- object model, xrefs, selection, context menus, file dialogs
// (host_objects.cpp, host_xrefs.cpp, host_selection.cpp, host_contextmenu.cpp,
// host_selectfile.cpp)
void ResetObjectModel();          // at Start: open counts of the last session go
void ResetSelectionSets();
void ClearPickfirstOnCommand(int flags, AcApDocument* document);
void RemoveUiHooksOfModule(HMODULE module);   // context menus, select-file callbacks
// The context menus and select-file callbacks a module still has registered,
// as UiHooksLeftAtLastUnload lists them.
std::vector<std::wstring> UiHooksOfModule(HMODULE module);
// The host's OPEN command (a file dialog with flags 0x41102, then the drawing opened).
void BuiltinOpen();

struct ContextMenuEntry {
    AcRxClass* cls = nullptr;
    AcEdUIContext* context = nullptr;
    const void* appId = nullptr;
};
struct SelectFileEntry {
    std::wstring name;
    SelectFileCallback callback = nullptr;
    bool primary = false;
};
struct FileChoice {
    bool cancel = false;
    std::wstring path;
    int failStatus = 0;   // non-zero: the selection fails with it
};

// ---- what differs between host releases (host_release.cpp)
// The release this host library emulates (acdb17 .. acdb22).
constexpr int kHostRelease = ACADSTANDIN_RELEASE;
// addCommand's resource argument as a journal word and as a module handle.
std::wstring ResourceArg(AcEdCommandResource resource);
HMODULE ResourceModule(AcEdCommandResource resource);
// LoadLibraryExW of the module (altered search path), with this host
// library's folder searched for the host library the module links.
HMODULE MapModule(const std::wstring& path);
// Checks a freshly mapped module's acrxGetApiVersion against kHostRelease.
// False (with a notice and a command-line message) when the host refuses it.
bool AcceptsModuleRelease(HMODULE module, const std::wstring& path);

// ---- the host's state
// A FailHostCall rule: the host function's next calls fail.
struct HostCallFailure {
    std::wstring function;   // journal name, with or without its class
    int status = 0;
    int remaining = 1;       // calls still to fail
    int skip = 0;            // calls still to let pass first
};

struct FaultInjection {
    std::vector<HostCallFailure> callFailures;
    std::vector<std::pair<std::wstring, int>> addCommandFailures;
    std::map<int, int> defunResults;
    std::map<int, int> regFuncResults;
    std::vector<int> writeToRegistryFailures;
    std::wstring throwFrom;     // host function whose next call throws
    HRESULT throwHr = S_OK;
    bool throwPending = false;
};

struct HostState {
    bool started = false;
    HWND mainWindow = nullptr;
    // The system registry owns its entries; the host keeps its own pointers
    // to the objects it serves, so that a test may take entries out.
    AcRxDictionary* systemRegistry = nullptr;
    AcEdCommandStack* commandStack = nullptr;
    AcRxDictionary* serviceDictionary = nullptr;
    AcEditor* editor = nullptr;
    // Entries taken out of the registry (or hidden behind a substitute) by a test.
    std::vector<std::pair<std::wstring, AcRxObject*>> parkedRegistryEntries;
    std::vector<AcEditorReactor*> editorReactors;
    std::vector<std::unique_ptr<LoadedModule>> modules;
    std::vector<Command> commands;
    std::vector<RunningCommand> running;        // innermost last
    AcDbDatabase* workingDatabase = nullptr;
    int releaseMajorVersion = kHostRelease;
    std::deque<std::wstring> scriptedInput;     // QueueInput
    std::deque<QueuedString> queued;            // sendStringToExecute
    std::map<int, std::wstring> adsFunctionNames;   // acedDefun
    std::map<int, int (*)()> adsFunctions;          // acedRegFunc
    FaultInjection faults;
    std::vector<std::wstring> journal;
    std::wstring commandLine;
    EventListener listener;
    // Added areas; reset by Start.
    std::vector<ContextMenuEntry> contextMenus;
    std::vector<SelectFileEntry> selectFileCallbacks;
    std::vector<std::wstring> uiHooksLeftAtUnload;   // by the last UnloadArx
    std::deque<FileChoice> fileChoices;          // for the next host file dialogs
    std::deque<int> nestedFileDialogs;           // flags of nested requests to run
    bool frameAvailable = true;
    bool quickAccessToolBarVisible = true;
    std::map<AcApDocument*, int> documentLocks;
    bool keepXrefCycles = false;                 // SetXrefCyclesKept
    bool commandEndedBeforeClose = false;        // SetCommandEndedBeforeClose
};
HostState& State();

} // namespace acadhost::detail
