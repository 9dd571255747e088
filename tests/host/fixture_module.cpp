// A tiny add-in module for the stand-in host's own tests: it answers the
// application messages the way an add-in does and registers two commands.
// The tests steer it through its exported Fixture* functions.
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
#include <cstdio>
#include <string>
#include <vector>
#include "arxheaders.h"

// Functions marked with this are exported with C linkage, so the host and the tests can find them
// by their plain names, such as acrxEntryPoint and FixtureHelloRuns.
#define FIXTURE_API extern "C" __declspec(dllexport)

namespace {

// Value acrxEntryPoint returns for the initialise message; FixtureSetInitResult changes it so a
// test can make the load fail.
int g_initResult = AcRx::kRetOK;
// When true, initialisation unlocks the application right after registering it as MDI aware.
bool g_unlock = true;
// When false, the unload message leaves FIXTURE_GROUP in place, so the host has to drop the
// module's commands itself.
bool g_removeGroupOnUnload = true;
// Each message code acrxEntryPoint receives, in order of arrival, including the one that makes
// initialisation fail.
std::vector<int> g_messages;
int g_helloRuns = 0;
std::wstring g_lastItems;

// Command behind the global name Fixture_hello and the local name Fixture_hallo; the count lets
// tests tell whether a typed name reached it.
void Hello()
{
    ++g_helloRuns;
    acedPrompt(L"Hello from the fixture.");
}

// Throws a type that is not derived from std::exception, so whatever catches it must catch any
// exception that leaves a command.
void Throws()
{
    throw std::wstring(L"fixture failure");
}

// Looks up the module by the address of this function, which yields this DLL rather than the
// host's executable; with the unchanged-refcount flag the handle must not be freed.
HMODULE OwnModule()
{
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&OwnModule), &module);
    return module;
}

// Registers the module for loading at the host's start-up, as an add-in's install command does.
void Install()
{
    // If GetModuleFileNameW fails, the zeroed buffer leaves an empty module name in the registry
    // entry.
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(OwnModule(), path, MAX_PATH);
    AcadAppInfo info;
    info.setAppName(L"HostFixture");
    info.setModuleName(path);
    info.setLoadReason(AcadApp::kOnAutoCADStartup);
    acedPrompt(info.writeToRegistry() == AcadApp::eOk ? L"Fixture installed." : L"Fixture not installed.");
}

// A failed unregistration prints the same line as a module that was never installed.
void Uninstall()
{
    acedPrompt(acrxUnregisterApp(L"HostFixture") == Acad::eOk ? L"Fixture uninstalled." : L"Fixture not installed.");
}

// Asks a question over the host's main window and prints the answer.
void Ask()
{
    // The main window owns the box, so the box is modal to the host; only IDYES counts as yes, and
    // closing the box counts as no.
    int answer = MessageBoxW(adsw_acadMainWnd(), L"Go on?", L"Fixture", MB_YESNO | MB_ICONQUESTION);
    acedPrompt(answer == IDYES ? L"Answered yes." : L"Answered no.");
}

// Queues a command string for the current document.
void Queue()
{
    // The trailing blank ends the command name as Enter would; the queued command runs later, so
    // "Queued." is printed before the hello line.
    acDocManagerPtr()->sendStringToExecute(acDocManagerPtr()->curDocument(), L"_Fixture_hello ", true, false, true);
    acedPrompt(L"Queued.\n");
}

// Prints how many objects the selection holds (the pickfirst one in this
// pickfirst command, else the picks from its input).
void Picked()
{
    ads_name set;
    Adesk::Int32 length = 0;
    // With all-null arguments this takes the pickfirst set or asks for objects; any result other
    // than RTNORM, a cancel included, prints "Nothing picked."
    if (acedSSGet(nullptr, nullptr, nullptr, nullptr, set) != RTNORM) {
        acedPrompt(L"Nothing picked.\n");
        return;
    }
    // length stays 0 if the call fails; the set is freed before printing, as it is no longer
    // needed.
    acedSSLength(set, &length);
    acedSSFree(set);
    acedPrompt((L"Picked " + std::to_wstring(length) + L".\n").c_str());
}

// A context menu for block references: item 1 queues the hello command, item 2 is grey.
class FixtureContext : public AcEdUIContext {
public:
    // The menu is made once per object and destroyed with it, so BuildMenu can hand out the same
    // handle each time.
    FixtureContext() : m_menu(CreatePopupMenu())
    {
        AppendMenuW(m_menu, MF_STRING, 1, L"Say hello");
        AppendMenuW(m_menu, MF_STRING | MF_GRAYED, 2, L"Grey");
    }
    ~FixtureContext() override { DestroyMenu(m_menu); }
    // Returns the address of the HMENU member rather than the handle; null when no objects are
    // selected, so no menu is offered then.
    void* BuildMenu(const AcRxClass*, const AcDbObjectIdArray& ids) override
    {
        return ids.isEmpty() ? nullptr : &m_menu;
    }
    // Only item 1 does anything; item 2 is greyed out.
    void OnMenuCommand(Adesk::UInt32 itemId) override
    {
        if (itemId == 1)
            acDocManagerPtr()->sendStringToExecute(acDocManagerPtr()->mdiActiveDocument(), L"_Fixture_hello ");
    }

private:
    HMENU m_menu;
};
// Non-null between the first Fixture_menu and unload; unload removes it from the host before
// deleting it.
FixtureContext* g_context = nullptr;
// Application id from the initialise message, needed when the context menu is added; Menu runs
// only as a command, after initialisation has set it.
void* g_appId = nullptr;

// Registers the context menu (once).
void Menu()
{
    // A second Fixture_menu would otherwise add a second menu object for the same class.
    if (g_context)
        return;
    g_context = new FixtureContext;
    acedAddObjectContextMenu(AcDbBlockReference::desc(), g_context, g_appId);
}

// A modal dialog that never shows: it does its work and ends while it is
// being initialised, before its modal loop would show it.
INT_PTR CALLBACK SelfEndingProc(HWND dialog, UINT message, WPARAM, LPARAM)
{
    if (message == WM_INITDIALOG) {
        // Ending during WM_INITDIALOG makes DialogBoxIndirectParamW return 1 without ever showing
        // the window.
        EndDialog(dialog, 1);
        return TRUE;
    }
    return FALSE;
}

void SelfEnding()
{
    // An in-memory dialog template: a zero menu word and a zero class word mean no menu and the
    // default dialog class, and the title follows as a null-terminated string; "Self-ending" takes
    // 11 characters plus the terminator.
    struct alignas(4) Template {
        DLGTEMPLATE dialog;
        WORD menu, windowClass;
        wchar_t title[12];
    } dialogTemplate = {{DS_MODALFRAME | WS_POPUP | WS_CAPTION, 0, 0, 0, 0, 120, 60}, 0, 0, L"Self-ending"};
    INT_PTR result =
        DialogBoxIndirectParamW(OwnModule(), &dialogTemplate.dialog, adsw_acadMainWnd(), SelfEndingProc, 0);
    // 1 is the value given to EndDialog; a failed DialogBoxIndirectParamW returns 0 or -1 instead.
    acedPrompt(result == 1 ? L"Self-ending dialog ended." : L"Self-ending dialog failed.");
}

// A frame like a shell verb runner's: a dialog without caption or controls
// that posts itself a command and on it asks a question owned by itself,
// prints the answer and ends.
INT_PTR CALLBACK FrameProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_INITDIALOG) {
        // Posting defers the question until the modal loop runs, so the box appears over a dialog
        // that already exists.
        PostMessageW(dialog, WM_COMMAND, 1000, 0);
        return TRUE;
    }
    if (message == WM_COMMAND && LOWORD(wParam) == 1000) {
        // Owned by the dialog rather than by the main window.
        int answer = MessageBoxW(dialog, L"Inside the frame?", L"Fixture", MB_YESNO | MB_ICONQUESTION);
        acedPrompt(answer == IDYES ? L"Frame box answered yes." : L"Frame box answered no.");
        EndDialog(dialog, 1);
        return TRUE;
    }
    return FALSE;
}

void Frame()
{
    struct alignas(4) Template {
        DLGTEMPLATE dialog;
        // A zero title word and no WS_CAPTION give the dialog neither caption nor controls.
        WORD menu, windowClass, title;
    } dialogTemplate = {{DS_MODALFRAME | WS_POPUP, 0, 0, 0, 0, 100, 40}, 0, 0, 0};
    DialogBoxIndirectParamW(OwnModule(), &dialogTemplate.dialog, adsw_acadMainWnd(), FrameProc, 0);
}

// A dialog with a list view (1009: three rows of two columns), an edit
// (1002), a check box (1000), a label (1010) and OK/Cancel. OK prints the row
// of the selection mark, the edit's text and the box's state.
void PutWords(std::vector<WORD>& out, const std::wstring& text)
{
    // Writes each UTF-16 unit and then a terminating zero; "OK" takes three words.
    for (wchar_t c : text)
        out.push_back(static_cast<WORD>(c));
    out.push_back(0);
}

// Appends one DLGITEMTEMPLATE record: style, an extended style of zero, position, size and id,
// then the class, the text and a creation-data count of zero.
void PutItem(std::vector<WORD>& out, DWORD style, short x, short y, short cx, short cy, WORD id, const wchar_t* cls,
             WORD ordinal, const std::wstring& text)
{
    // Each item record must start on a four-byte boundary; an odd word count is padded by one
    // word, counted from the start of the vector's storage.
    if (out.size() % 2)
        out.push_back(0);
    style |= WS_CHILD | WS_VISIBLE;
    // Nine words, the 18 bytes of DLGITEMTEMPLATE, with the style split into its low and high
    // word.
    out.insert(out.end(), {LOWORD(style), HIWORD(style), 0, 0, static_cast<WORD>(x), static_cast<WORD>(y),
                           static_cast<WORD>(cx), static_cast<WORD>(cy), id});
    if (cls) {
        PutWords(out, cls);
    } else {
        // Without a class name, 0xFFFF followed by an ordinal names a predefined window class.
        out.push_back(0xFFFF);
        out.push_back(ordinal);
    }
    PutWords(out, text);
    // Zero bytes of creation data close the record.
    out.push_back(0);
}

INT_PTR CALLBACK ListProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    // Looked up on every message; it is used only for WM_INITDIALOG and the OK and Cancel
    // commands, when the control exists.
    HWND list = GetDlgItem(dialog, 1009);
    if (message == WM_INITDIALOG) {
        const wchar_t* headers[] = {L"Version", L"Comment"};
        // Columns come first: LVM_SETITEMTEXTW can only set the second column's text once that
        // column exists.
        for (int i = 0; i < 2; ++i) {
            LVCOLUMNW column{};
            column.mask = LVCF_TEXT | LVCF_WIDTH;
            column.cx = 80;
            column.pszText = const_cast<wchar_t*>(headers[i]);
            SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&column));
        }
        const wchar_t* rows[][2] = {{L"1", L"first"}, {L"2", L"second one"}, {L"3", L"third"}};
        for (int i = 0; i < 3; ++i) {
            LVITEMW item{};
            item.mask = LVIF_TEXT;
            item.iItem = i;
            item.pszText = const_cast<wchar_t*>(rows[i][0]);
            SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
            // The same struct is reused for row i's second column; LVM_SETITEMTEXTW takes the row
            // from wParam and the column from iSubItem.
            item.iSubItem = 1;
            item.pszText = const_cast<wchar_t*>(rows[i][1]);
            SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
        }
        // Unless the user changes them, OK prints "text initial" and "box checked".
        SetDlgItemTextW(dialog, 1002, L"initial");
        CheckDlgButton(dialog, 1000, BST_CHECKED);
        return TRUE;
    }
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        if (LOWORD(wParam) == IDOK) {
            // Text longer than 63 characters is cut short.
            wchar_t text[64] = {};
            GetDlgItemTextW(dialog, 1002, text, 64);
            // -1 when no row has been selected, which prints "Row -1".
            int mark = static_cast<int>(SendMessageW(list, LVM_GETSELECTIONMARK, 0, 0));
            acedPrompt((L"Row " + std::to_wstring(mark) + L", text " + text + L", box " +
                        (IsDlgButtonChecked(dialog, 1000) == BST_CHECKED ? L"checked" : L"unchecked") + L".")
                           .c_str());
        }
        // OK and Cancel both end the dialog with their own id; only OK prints.
        EndDialog(dialog, LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

void List()
{
    // The list view class must be registered before the dialog creates its SysListView32 control;
    // the function is called through GetProcAddress, and the library is not freed here.
    if (HMODULE controls = LoadLibraryW(L"comctl32.dll")) {
        using InitFn = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
        INITCOMMONCONTROLSEX init = {sizeof(init), ICC_LISTVIEW_CLASSES};
        if (auto initControls = reinterpret_cast<InitFn>(reinterpret_cast<void*>(GetProcAddress(controls, "InitCommonControlsEx"))))
            initControls(&init);
    }
    std::vector<WORD> out;
    DWORD style = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
    // The DLGTEMPLATE header: style, zero extended style, an item count of 6 that has to match the
    // six PutItem calls below, position 0,0 and size 200 by 140, then no menu and the default
    // class.
    out.insert(out.end(), {LOWORD(style), HIWORD(style), 0, 0, 6, 0, 0, 200, 140, 0, 0});
    PutWords(out, L"Fixture list");
    PutItem(out, SS_LEFT, 5, 5, 100, 8, 1010, nullptr, 0x0082, L"Pick a row:");
    PutItem(out, LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_BORDER, 5, 15, 190, 60, 1009, L"SysListView32", 0,
            L"");
    PutItem(out, ES_AUTOHSCROLL | WS_BORDER, 5, 80, 100, 14, 1002, nullptr, 0x0081, L"");
    PutItem(out, BS_AUTOCHECKBOX, 110, 80, 80, 10, 1000, nullptr, 0x0080, L"Flag");
    PutItem(out, BS_DEFPUSHBUTTON, 90, 120, 50, 14, IDOK, nullptr, 0x0080, L"OK");
    PutItem(out, BS_PUSHBUTTON, 145, 120, 50, 14, IDCANCEL, nullptr, 0x0080, L"Cancel");
    // The vector's storage is passed as the template, so nothing may be appended between building
    // it and this call.
    DialogBoxIndirectParamW(OwnModule(), reinterpret_cast<const DLGTEMPLATE*>(out.data()), adsw_acadMainWnd(),
                            ListProc, 0);
}

// Makes and releases a connection object of the vault client, if one is
// installed (the runner's tests read the stand-in's journal of it).
void VaultCall()
{
    static const CLSID kVaultConnection = {0x7a32e6d4, 0xa0c4, 0x4c95,
                                           {0xa8, 0x32, 0xff, 0xc2, 0xc4, 0xa8, 0x47, 0xd0}};
    // S_FALSE from an already-initialised thread still counts as success and is balanced by
    // CoUninitialize; a failure is not.
    HRESULT initialised = CoInitialize(nullptr);
    IUnknown* connection = nullptr;
    // Only in-process servers are asked for; with no class registered hr fails and connection
    // stays null.
    HRESULT hr = CoCreateInstance(kVaultConnection, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                  reinterpret_cast<void**>(&connection));
    if (connection)
        connection->Release();
    if (SUCCEEDED(initialised))
        CoUninitialize();
    acedPrompt(SUCCEEDED(hr) ? L"Vault connection made." : L"No vault connection.");
}

// A hidden child window of the main window that prints the messages it gets.
const wchar_t kWindowClass[] = L"FixtureWindow";
HWND g_window = nullptr;

LRESULT CALLBACK FixtureWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Handles timer, close, command and user-range messages itself and returns 0 for them, so
    // WM_CLOSE prints instead of destroying the window; everything else goes to DefWindowProcW.
    if (message == WM_TIMER || message == WM_CLOSE || message == WM_COMMAND || message >= WM_USER) {
        wchar_t text[96];
        // WM_USER with wParam 5 and lParam -1 prints "Window got 0x400 5 -1".
        swprintf(text, 96, L"Window got 0x%X %llu %lld", message, static_cast<unsigned long long>(wParam),
                 static_cast<long long>(lParam));
        acedPrompt(text);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void MakeWindow()
{
    // Made once; a later Fixture_window only repeats the result line.
    if (!g_window) {
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = FixtureWindowProc;
        windowClass.hInstance = OwnModule();
        windowClass.lpszClassName = kWindowClass;
        RegisterClassW(&windowClass);
        // WS_CHILD without WS_VISIBLE keeps it hidden under the host's main window; if creation
        // fails, g_window stays null and "No window." is printed.
        g_window = CreateWindowExW(0, kWindowClass, nullptr, WS_CHILD, 0, 0, 0, 0, adsw_acadMainWnd(), nullptr,
                                   OwnModule(), nullptr);
    }
    acedPrompt(g_window ? L"Window made." : L"No window.");
}

// Returns the registry entry only when its class derives from T, so a removed or substituted entry
// gives null instead of a wrong cast.
template <class T>
T* Lookup(const wchar_t* name)
{
    AcRxObject* object = acrxSysRegistry()->at(name);
    return object && object->isA()->isDerivedFrom(T::desc()) ? static_cast<T*>(object) : nullptr;
}

} // namespace

FIXTURE_API void FixtureSetInitResult(int result) { g_initResult = result; }
FIXTURE_API void FixtureSetUnlock(int unlock) { g_unlock = unlock != 0; }
FIXTURE_API void FixtureSetRemoveGroupOnUnload(int remove) { g_removeGroupOnUnload = remove != 0; }
FIXTURE_API int FixtureHelloRuns() { return g_helloRuns; }
FIXTURE_API int FixtureMessageCount() { return static_cast<int>(g_messages.size()); }
// at() throws std::out_of_range for an index outside the recorded messages.
FIXTURE_API int FixtureMessage(int index) { return g_messages.at(static_cast<size_t>(index)); }

// The host release the fixture is built against: the host loads no module without it.
FIXTURE_API int acrxGetApiVersion() { return ACADSTANDIN_RELEASE; }

FIXTURE_API int acrxEntryPoint(int message, void* packet)
{
    // Recorded before any other step, so a failing initialisation still shows its message.
    g_messages.push_back(message);
    if (message == AcRx::kInitAppMsg) {
        // If the linker entry is missing, the module is neither MDI aware nor unlocked, yet it
        // goes on loading.
        if (auto* linker = Lookup<AcRxDynamicLinker>(L"DynamicLinker")) {
            linker->registerAppMDIAware(packet);
            if (g_unlock)
                linker->unlockApplication(packet);
        }
        // Called only so that the call shows in the host's journal; the window handle is not used.
        adsw_acadMainWnd();
        if (auto* stack = Lookup<AcEdCommandStack>(L"ACAD_REGISTERED_COMMANDS")) {
            // Global and local names differ here, so tests can find the command by either of them.
            stack->addCommand(L"FIXTURE_GROUP", L"Fixture_hello", L"Fixture_hallo", ACRX_CMD_MODAL, Hello, nullptr,
                              -1, AcRxResourceInstance::empty(), nullptr);
            stack->addCommand(L"FIXTURE_GROUP", L"Fixture_throws", L"Fixture_throws", ACRX_CMD_SESSION, Throws,
                              nullptr, -1, AcRxResourceInstance::empty(), nullptr);
            // Registered in this order, after Fixture_hello and Fixture_throws and before
            // Fixture_picked and Fixture_menu, which is the order the host reports for the group.
            const struct {
                const wchar_t* name;
                AcRxFunctionPtr function;
            } more[] = {{L"Fixture_install", Install}, {L"Fixture_uninstall", Uninstall}, {L"Fixture_ask", Ask},
                        {L"Fixture_queue", Queue}, {L"Fixture_selfending", SelfEnding},
                        {L"Fixture_window", MakeWindow}, {L"Fixture_vault", VaultCall},
                        {L"Fixture_frame", Frame}, {L"Fixture_list", List}};
            for (const auto& command : more)
                stack->addCommand(L"FIXTURE_GROUP", command.name, command.name, ACRX_CMD_MODAL, command.function,
                                  nullptr, -1, AcRxResourceInstance::empty(), nullptr);
            // The only command with the pickfirst flag, so its selection can start from the
            // objects already picked.
            stack->addCommand(L"FIXTURE_GROUP", L"Fixture_picked", L"Fixture_picked", ACRX_CMD_USEPICKSET, Picked,
                              nullptr, -1, AcRxResourceInstance::empty(), nullptr);
            stack->addCommand(L"FIXTURE_GROUP", L"Fixture_menu", L"Fixture_menu", ACRX_CMD_SESSION, Menu, nullptr,
                              -1, AcRxResourceInstance::empty(), nullptr);
        }
        // Stored for Menu, which passes it when adding the context menu.
        g_appId = packet;
        // Any result other than kRetOK lets the host refuse the module; the commands added above
        // are then the host's to drop.
        return g_initResult;
    }
    if (message == AcRx::kUnloadAppMsg && g_context) {
        // The menu is taken out of the host before it is deleted, so the host holds no pointer to
        // a freed object.
        acedRemoveObjectContextMenu(AcDbBlockReference::desc(), g_context);
        delete g_context;
        g_context = nullptr;
    }
    if (message == AcRx::kUnloadAppMsg && g_window) {
        // The window is destroyed before its class is unregistered, as UnregisterClassW fails
        // while a window of that class exists.
        DestroyWindow(g_window);
        g_window = nullptr;
        UnregisterClassW(kWindowClass, OwnModule());
    }
    if (message == AcRx::kUnloadAppMsg && g_removeGroupOnUnload) {
        if (auto* stack = Lookup<AcEdCommandStack>(L"ACAD_REGISTERED_COMMANDS"))
            stack->removeGroup(L"FIXTURE_GROUP");
    }
    return AcRx::kRetOK;
}
