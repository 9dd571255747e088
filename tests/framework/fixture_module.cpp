// A small add-in module built on the framework: its application object logs
// every handler through acedPrompt (so that the host journal shows the
// handlers among the host calls) and answers as the test sets it up. The
// test pins the module with LoadLibraryW first and configures it through the
// exported Fixture* functions before the host initialises it.
#include <windows.h>
#include "arxheaders.h"
#include "framework/AppMessageBox.h"
#include "framework/ArxMfcApp.h"

// Gives the exports C linkage, so they are found by their plain names instead of C++-mangled ones.
#define FIXTURE_API extern "C" __declspec(dllexport)

namespace {

// Each handler logs its name through acedPrompt. It then returns the configured result, or, when
// m_useDefaults is set, the result of the ArxMfcApp handler it overrides.
class FixtureApp : public ArxMfcApp {
public:
    FixtureApp() : ArxMfcApp(CString("Quarvel"), 1, 1, 0) {}

    bool IsMDIAware() override { return m_mdiAware; }
    int OnInitApp(void* appId) override
    {
        // The init packet is kept as the last packet too, so FixtureLastPacket reports it.
        m_lastPacket = appId;
        Log(L"OnInitApp");
        return m_useDefaults ? ArxMfcApp::OnInitApp(appId) : m_initResult;
    }
    int OnUnloadApp() override
    {
        Log(L"OnUnloadApp");
        return m_useDefaults ? ArxMfcApp::OnUnloadApp() : m_handlerResult;
    }
    int OnLoadDwg() override
    {
        // The logged text carries m_inLoadDwg as it stands when the handler runs.
        Log(m_inLoadDwg ? L"OnLoadDwg(inLoadDwg=1)" : L"OnLoadDwg(inLoadDwg=0)");
        return m_useDefaults ? ArxMfcApp::OnLoadDwg() : m_handlerResult;
    }
    int OnUnloadDwg(void* packet) override
    {
        Log(m_inLoadDwg ? L"OnUnloadDwg(inLoadDwg=1)" : L"OnUnloadDwg(inLoadDwg=0)");
        Keep(packet);
        return m_useDefaults ? ArxMfcApp::OnUnloadDwg(packet) : m_handlerResult;
    }
    int OnInvokeSubr(void* packet) override
    {
        Log(L"OnInvokeSubr");
        Keep(packet);
        return m_useDefaults ? ArxMfcApp::OnInvokeSubr(packet) : m_handlerResult;
    }
    int OnConfig(void* packet) override
    {
        Log(L"OnConfig");
        Keep(packet);
        return m_useDefaults ? ArxMfcApp::OnConfig(packet) : m_handlerResult;
    }
    int OnEnd(void* packet) override
    {
        Log(L"OnEnd");
        Keep(packet);
        return m_useDefaults ? ArxMfcApp::OnEnd(packet) : m_handlerResult;
    }
    int OnQuit(void* packet) override
    {
        Log(L"OnQuit");
        Keep(packet);
        return m_useDefaults ? ArxMfcApp::OnQuit(packet) : m_handlerResult;
    }
    int OnSave(void* packet) override
    {
        Log(L"OnSave");
        Keep(packet);
        return m_useDefaults ? ArxMfcApp::OnSave(packet) : m_handlerResult;
    }
    int OnNullMsg(void* packet) override
    {
        Log(L"OnNullMsg");
        Keep(packet);
        return m_useDefaults ? ArxMfcApp::OnNullMsg(packet) : m_handlerResult;
    }
    int BeginCommand() override
    {
        Log(L"BeginCommand");
        // m_beginResult starts at 1, unlike the other configured results, which start at 0.
        return m_useDefaults ? ArxMfcApp::BeginCommand() : m_beginResult;
    }
    // Only logs; the ArxMfcApp handler is not called here even when m_useDefaults is set.
    void EndCommand() override { Log(L"EndCommand"); }
    int GetServiceName(CString& name) override
    {
        // An empty m_service defers to the base class; otherwise the set name is reported and 1 is
        // returned.
        if (m_service.IsEmpty())
            return ArxMfcApp::GetServiceName(name);
        name = m_service;
        return 1;
    }

    // These fields are public so that the exported setters below can change them before the host
    // calls any handler.
    bool m_mdiAware = true;
    bool m_useDefaults = false;
    int m_handlerResult = 0;
    int m_initResult = 0;
    int m_beginResult = 1;
    CString m_service;
    void* m_lastPacket = nullptr;

private:
    static void Log(const wchar_t* text) { acedPrompt(text); }
    void Keep(void* packet) { m_lastPacket = packet; }
};

// The single application object in this module; FixtureIsCurrentApp compares ArxMfcApp::s_pApp
// with its address.
FixtureApp theApp;
// Holds the folder text so that the pointer FixtureModuleFolder returns stays valid after it
// returns, until the next call.
CString g_text;

int FixtureFunction() { return 0; }

} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    // Records the module handle on attach so that the application can reach its module, for
    // example through GetModuleFolder, and clears it on detach.
    if (reason == DLL_PROCESS_ATTACH)
        theApp.SetModuleInstance(instance);
    else if (reason == DLL_PROCESS_DETACH)
        theApp.ClearModuleInstance();
    return TRUE;
}

FIXTURE_API void FixtureSetFlags(int prefixCommands, int prefixFunctions, int unlockApp)
{
    // These write ArxMfcApp's fields directly.
    theApp.m_prefixCommands = prefixCommands;
    theApp.m_prefixFunctions = prefixFunctions;
    theApp.m_unlockApp = unlockApp;
}
FIXTURE_API void FixtureSetMdiAware(int mdiAware) { theApp.m_mdiAware = mdiAware != 0; }
FIXTURE_API void FixtureSetServiceName(const wchar_t* name) { theApp.m_service = name; }
FIXTURE_API void FixtureSetResults(int handlerResult, int initResult, int beginResult)
{
    theApp.m_handlerResult = handlerResult;
    theApp.m_initResult = initResult;
    theApp.m_beginResult = beginResult;
}
FIXTURE_API void FixtureUseDefaultHandlers(int useDefaults) { theApp.m_useDefaults = useDefaults != 0; }

FIXTURE_API int FixtureAddCommand(const wchar_t* globalName, const wchar_t* localName, int flags)
{
    // Every command added here runs ArxMfcApp::InstalledCommand, and the bool result becomes 1 or
    // 0 for C callers.
    return theApp.AddCommand(globalName, localName, &ArxMfcApp::InstalledCommand, flags) ? 1 : 0;
}
FIXTURE_API int FixtureAddFunction(const wchar_t* name)
{
    // Every function added here runs FixtureFunction, which returns 0.
    return theApp.AddFunction(name, FixtureFunction) ? 1 : 0;
}
FIXTURE_API int FixtureAddCommandFunction(const wchar_t* globalName, const wchar_t* localName)
{
    return theApp.AddCommandFunction(globalName, localName, FixtureFunction) ? 1 : 0;
}
FIXTURE_API int FixtureDefineFunctions() { return theApp.DefineFunctions() ? 1 : 0; }
FIXTURE_API int FixtureFunctionCount() { return theApp.m_functions.GetCount(); }
// Name of the function with that index, or null.
FIXTURE_API const wchar_t* FixtureFunctionName(int index)
{
    // An index may be missing or may hold a null entry; both give null. The returned pointer
    // points into the stored name.
    auto* element = theApp.m_functions.Lookup(index);
    return element != nullptr && element->value != nullptr ? element->value->m_name.GetString() : nullptr;
}

FIXTURE_API const wchar_t* FixtureGroupName() { return theApp.m_groupName; }
FIXTURE_API const wchar_t* FixtureServiceName() { return theApp.m_serviceName; }
FIXTURE_API const wchar_t* FixtureModuleFolder()
{
    g_text = theApp.GetModuleFolder();
    return g_text;
}
FIXTURE_API HWND FixtureMainWnd() { return theApp.m_mainWnd; }
FIXTURE_API int FixtureInLoadDwg() { return theApp.m_inLoadDwg; }
FIXTURE_API void* FixtureLastPacket() { return theApp.m_lastPacket; }
FIXTURE_API HINSTANCE FixtureInstance() { return theApp.m_instance; }
FIXTURE_API int FixtureIsCurrentApp() { return ArxMfcApp::s_pApp == &theApp ? 1 : 0; }
FIXTURE_API void FixtureAttachMainWindow(HWND mainWnd) { theApp.AttachMainWindow(mainWnd); }
FIXTURE_API int FixtureAppMessageBox(const wchar_t* text, UINT flags) { return AppMessageBox(text, flags); }
