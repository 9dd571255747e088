// A tiny add-in module for the stand-in host's own tests: it answers the
// application messages the way an add-in does and registers two commands.
// The tests steer it through its exported Fixture* functions.
#include <windows.h>
#include <objbase.h>
#include <cstdio>
#include <string>
#include <vector>
#include "arxheaders.h"

#define FIXTURE_API extern "C" __declspec(dllexport)

namespace {

int g_initResult = AcRx::kRetOK;
bool g_unlock = true;
bool g_removeGroupOnUnload = true;
std::vector<int> g_messages;
int g_helloRuns = 0;
std::wstring g_lastItems;

void Hello()
{
    ++g_helloRuns;
    acedPrompt(L"Hello from the fixture.");
}

void Throws()
{
    throw std::wstring(L"fixture failure");
}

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
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(OwnModule(), path, MAX_PATH);
    AcadAppInfo info;
    info.setAppName(L"HostFixture");
    info.setModuleName(path);
    info.setLoadReason(AcadApp::kOnAutoCADStartup);
    acedPrompt(info.writeToRegistry() == AcadApp::eOk ? L"Fixture installed." : L"Fixture not installed.");
}

void Uninstall()
{
    acedPrompt(acrxUnregisterApp(L"HostFixture") == Acad::eOk ? L"Fixture uninstalled." : L"Fixture not installed.");
}

// Asks a question over the host's main window and prints the answer.
void Ask()
{
    int answer = MessageBoxW(adsw_acadMainWnd(), L"Go on?", L"Fixture", MB_YESNO | MB_ICONQUESTION);
    acedPrompt(answer == IDYES ? L"Answered yes." : L"Answered no.");
}

// Queues a command string for the current document.
void Queue()
{
    acDocManagerPtr()->sendStringToExecute(acDocManagerPtr()->curDocument(), L"_Fixture_hello ", true, false, true);
    acedPrompt(L"Queued.\n");
}

// Prints how many objects the selection holds (the pickfirst one in this
// pickfirst command, else the picks from its input).
void Picked()
{
    ads_name set;
    Adesk::Int32 length = 0;
    if (acedSSGet(nullptr, nullptr, nullptr, nullptr, set) != RTNORM) {
        acedPrompt(L"Nothing picked.\n");
        return;
    }
    acedSSLength(set, &length);
    acedSSFree(set);
    acedPrompt((L"Picked " + std::to_wstring(length) + L".\n").c_str());
}

// A context menu for block references: item 1 queues the hello command, item 2 is grey.
class FixtureContext : public AcEdUIContext {
public:
    FixtureContext() : m_menu(CreatePopupMenu())
    {
        AppendMenuW(m_menu, MF_STRING, 1, L"Say hello");
        AppendMenuW(m_menu, MF_STRING | MF_GRAYED, 2, L"Grey");
    }
    ~FixtureContext() override { DestroyMenu(m_menu); }
    void* BuildMenu(const AcRxClass*, const AcDbObjectIdArray& ids) override
    {
        return ids.isEmpty() ? nullptr : &m_menu;
    }
    void OnMenuCommand(Adesk::UInt32 itemId) override
    {
        if (itemId == 1)
            acDocManagerPtr()->sendStringToExecute(acDocManagerPtr()->mdiActiveDocument(), L"_Fixture_hello ");
    }

private:
    HMENU m_menu;
};
FixtureContext* g_context = nullptr;
void* g_appId = nullptr;

// Registers the context menu (once).
void Menu()
{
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
        EndDialog(dialog, 1);
        return TRUE;
    }
    return FALSE;
}

void SelfEnding()
{
    struct alignas(4) Template {
        DLGTEMPLATE dialog;
        WORD menu, windowClass;
        wchar_t title[12];
    } dialogTemplate = {{DS_MODALFRAME | WS_POPUP | WS_CAPTION, 0, 0, 0, 0, 120, 60}, 0, 0, L"Self-ending"};
    INT_PTR result =
        DialogBoxIndirectParamW(OwnModule(), &dialogTemplate.dialog, adsw_acadMainWnd(), SelfEndingProc, 0);
    acedPrompt(result == 1 ? L"Self-ending dialog ended." : L"Self-ending dialog failed.");
}

// Makes and releases a connection object of the vault client, if one is
// installed (the runner's tests read the stand-in's journal of it).
void VaultCall()
{
    static const CLSID kVaultConnection = {0x7a32e6d4, 0xa0c4, 0x4c95,
                                           {0xa8, 0x32, 0xff, 0xc2, 0xc4, 0xa8, 0x47, 0xd0}};
    HRESULT initialised = CoInitialize(nullptr);
    IUnknown* connection = nullptr;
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
    if (message == WM_TIMER || message == WM_CLOSE || message == WM_COMMAND || message >= WM_USER) {
        wchar_t text[96];
        swprintf(text, 96, L"Window got 0x%X %llu %lld", message, static_cast<unsigned long long>(wParam),
                 static_cast<long long>(lParam));
        acedPrompt(text);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void MakeWindow()
{
    if (!g_window) {
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = FixtureWindowProc;
        windowClass.hInstance = OwnModule();
        windowClass.lpszClassName = kWindowClass;
        RegisterClassW(&windowClass);
        g_window = CreateWindowExW(0, kWindowClass, nullptr, WS_CHILD, 0, 0, 0, 0, adsw_acadMainWnd(), nullptr,
                                   OwnModule(), nullptr);
    }
    acedPrompt(g_window ? L"Window made." : L"No window.");
}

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
FIXTURE_API int FixtureMessage(int index) { return g_messages.at(static_cast<size_t>(index)); }

// The host release the fixture is built against: the host loads no module without it.
FIXTURE_API int acrxGetApiVersion() { return ACADSTANDIN_RELEASE; }

FIXTURE_API int acrxEntryPoint(int message, void* packet)
{
    g_messages.push_back(message);
    if (message == AcRx::kInitAppMsg) {
        if (auto* linker = Lookup<AcRxDynamicLinker>(L"DynamicLinker")) {
            linker->registerAppMDIAware(packet);
            if (g_unlock)
                linker->unlockApplication(packet);
        }
        adsw_acadMainWnd();
        if (auto* stack = Lookup<AcEdCommandStack>(L"ACAD_REGISTERED_COMMANDS")) {
            stack->addCommand(L"FIXTURE_GROUP", L"Fixture_hello", L"Fixture_hallo", ACRX_CMD_MODAL, Hello, nullptr,
                              -1, AcRxResourceInstance::empty(), nullptr);
            stack->addCommand(L"FIXTURE_GROUP", L"Fixture_throws", L"Fixture_throws", ACRX_CMD_SESSION, Throws,
                              nullptr, -1, AcRxResourceInstance::empty(), nullptr);
            const struct {
                const wchar_t* name;
                AcRxFunctionPtr function;
            } more[] = {{L"Fixture_install", Install}, {L"Fixture_uninstall", Uninstall}, {L"Fixture_ask", Ask},
                        {L"Fixture_queue", Queue}, {L"Fixture_selfending", SelfEnding},
                        {L"Fixture_window", MakeWindow}, {L"Fixture_vault", VaultCall}};
            for (const auto& command : more)
                stack->addCommand(L"FIXTURE_GROUP", command.name, command.name, ACRX_CMD_MODAL, command.function,
                                  nullptr, -1, AcRxResourceInstance::empty(), nullptr);
            stack->addCommand(L"FIXTURE_GROUP", L"Fixture_picked", L"Fixture_picked", ACRX_CMD_USEPICKSET, Picked,
                              nullptr, -1, AcRxResourceInstance::empty(), nullptr);
            stack->addCommand(L"FIXTURE_GROUP", L"Fixture_menu", L"Fixture_menu", ACRX_CMD_SESSION, Menu, nullptr,
                              -1, AcRxResourceInstance::empty(), nullptr);
        }
        g_appId = packet;
        return g_initResult;
    }
    if (message == AcRx::kUnloadAppMsg && g_context) {
        acedRemoveObjectContextMenu(AcDbBlockReference::desc(), g_context);
        delete g_context;
        g_context = nullptr;
    }
    if (message == AcRx::kUnloadAppMsg && g_window) {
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
