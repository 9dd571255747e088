/*
 * Routes the host's application messages through acrxEntryPoint and Dispatch to the virtual
 * handlers of the object s_pApp points to, with the framework's own bookkeeping around the init,
 * unload and drawing messages. AddCommand and AddFunction fill one command group and the table
 * m_functions, keyed 0, 1, 2, ... in order of addition. DefineFunctions hands that table to the
 * host at each drawing load, and UnloadApplication removes service, group and holders. The
 * constructor must run before the first message, or every message answers 0.
 */
#include "framework/ArxMfcApp.h"
#include "arxheaders.h"
#include "framework/AppMessageBox.h"
#include "framework/HostRelease.h"

ArxMfcApp* ArxMfcApp::s_pApp = nullptr;

namespace {

// The host object registered under `name` in the system registry when it is
// of class T; otherwise null, with the reason in `why`.
template <class T>
T* LookUp(const wchar_t* name, Acad::ErrorStatus* why = nullptr)
{
    AcRxDictionary* registry = acrxSysRegistry();
    AcRxObject* object = registry != nullptr ? registry->at(name) : nullptr;
    if (object == nullptr) {
        if (why)
            *why = Acad::eKeyNotFound;
        return nullptr;
    }
    AcRxClass* cls = object->isA();
    // The class test comes before the cast, so an object of another class under the same name
    // yields null, never a wrongly typed pointer.
    if (cls == nullptr || !cls->isDerivedFrom(T::desc())) {
        if (why)
            *why = Acad::eWrongObjectType;
        return nullptr;
    }
    return static_cast<T*>(object);
}

} // namespace

// ---------------------------------------------------------------- entry point

namespace {

int Dispatch(ArxMfcApp* app, int message, void* packet)
{
    switch (message) {
    case AcRx::kNullMsg:
        return app->OnNullMsg(packet);
    case AcRx::kInitAppMsg:
        return ArxMfcApp::InitApplication(packet);
    case AcRx::kUnloadAppMsg:
        // The framework cleanup runs first, so OnUnloadApp sees the service and command group
        // already removed and the function table empty.
        app->UnloadApplication();
        return app->OnUnloadApp();
    case AcRx::kLoadDwgMsg:
        // The flag is set before the functions are defined and stays 1 until the drawing-unload
        // handler has returned.
        app->m_inLoadDwg = 1;
        app->DefineFunctions();
        return app->OnLoadDwg();
    case AcRx::kUnloadDwgMsg: {
        int result = app->OnUnloadDwg(packet);
        app->m_inLoadDwg = 0;
        return result;
    }
    case AcRx::kInvkSubrMsg:
        return app->OnInvokeSubr(packet);
    case AcRx::kCfgMsg:
        return app->OnConfig(packet);
    case AcRx::kEndMsg:
        return app->OnEnd(packet);
    case AcRx::kQuitMsg:
        return app->OnQuit(packet);
    case AcRx::kSaveMsg:
        return app->OnSave(packet);
    default:
        return 0;
    }
}

} // namespace

// Nothing a handler lets out reaches the host: the message fails instead. An
// initialisation that fails half-way undoes what it did first, since the host
// frees the module without an unload message.
extern "C" int acrxEntryPoint(int message, void* packet)
{
    ArxMfcApp* app = ArxMfcApp::s_pApp;
    // Without an application object no handler can run, so the message answers 0.
    if (app == nullptr)
        return 0;
    try {
        return Dispatch(app, message, packet);
    } catch (...) {
    }
    // Only a failed initialisation is undone; an exception in any other handler just yields
    // kRetError.
    if (message == AcRx::kInitAppMsg) {
        try {
            app->UnloadApplication();
            app->OnUnloadApp();
        } catch (...) {
        }
    }
    return AcRx::kRetError;
}

// Version handshake: the host release whose interfaces this module is built
// against, as the number in the host's library names (acdb22 -> 22).
extern "C" int acrxGetApiVersion()
{
    return kHostRelease;
}

// ---------------------------------------------------------------- life cycle

ArxMfcApp::ArxMfcApp(CString appName, int prefixCommands, int prefixFunctions, int unlockApp)
{
    s_pApp = this;
    m_appName = appName;
    m_inLoadDwg = 0;
    m_prefixCommands = prefixCommands;
    m_prefixFunctions = prefixFunctions;
    m_unlockApp = unlockApp;
}

// Holders still in the table (no unload message came) are freed here; the
// process-wide pointer keeps pointing to the object.
ArxMfcApp::~ArxMfcApp()
{
    FreeFunctionHolders();
}

bool ArxMfcApp::IsMDIAware() { return true; }
int ArxMfcApp::OnInitApp(void*) { return 0; }
int ArxMfcApp::OnUnloadApp() { return 0; }
int ArxMfcApp::OnLoadDwg() { return 0; }
int ArxMfcApp::OnUnloadDwg(void*) { return 0; }
int ArxMfcApp::OnInvokeSubr(void*) { return 0; }
int ArxMfcApp::OnConfig(void*) { return 0; }
int ArxMfcApp::OnEnd(void*) { return 0; }
int ArxMfcApp::OnQuit(void*) { return 0; }
int ArxMfcApp::OnSave(void*) { return 0; }
int ArxMfcApp::OnNullMsg(void*) { return 0; }
int ArxMfcApp::BeginCommand() { return 1; }
void ArxMfcApp::EndCommand() {}
int ArxMfcApp::GetServiceName(CString&) { return 0; }

int ArxMfcApp::InitApplication(void* appId)
{
    ArxMfcApp* app = s_pApp;
    bool mdiAware = app->IsMDIAware();
    // A host without a dynamic linker of the right class gets no call.
    if (AcRxDynamicLinker* linker = LookUp<AcRxDynamicLinker>(L"DynamicLinker")) {
        if (mdiAware)
            linker->registerAppMDIAware(appId);
        else
            linker->registerAppNotMDIAware(appId);
    }
    if (app->m_unlockApp != 0) {
        if (AcRxDynamicLinker* linker = LookUp<AcRxDynamicLinker>(L"DynamicLinker"))
            linker->unlockApplication(appId);
    }
    // The main window is kept before the service is registered and before OnInitApp, so message
    // boxes shown from those already have an owner.
    app->m_mainWnd = adsw_acadMainWnd();
    app->RegisterService();
    return app->OnInitApp(appId);
}

void ArxMfcApp::RegisterService()
{
    CString name;
    // m_serviceName stays empty when no name is given, and that tells UnloadApplication there is
    // nothing to remove.
    if (GetServiceName(name) != 0) {
        acrxRegisterService(name);
        m_serviceName = name;
    }
}

void ArxMfcApp::AttachMainWindow(HWND mainWnd)
{
    m_mainWnd = mainWnd;
    RegisterService();
}

void ArxMfcApp::UnloadApplication()
{
    if (!m_serviceName.IsEmpty()) {
        // The object the dictionary gives back on removal is deleted here.
        if (AcRxDictionary* services = LookUp<AcRxDictionary>(L"ServiceDictionary"))
            delete services->remove(m_serviceName);
    }
    if (!m_groupName.IsEmpty()) {
        if (AcEdCommandStack* commands = LookUp<AcEdCommandStack>(L"ACAD_REGISTERED_COMMANDS"))
            commands->removeGroup(m_groupName);
    }
    // Holders are freed while the table can still reach them; RemoveAll then drops the elements,
    // so the destructor's later call finds nothing.
    FreeFunctionHolders();
    m_functions.RemoveAll();
}

// Frees the holders of indices 0, 1, 2, ... up to the first index without an
// element, and clears them in the table.
void ArxMfcApp::FreeFunctionHolders()
{
    for (int index = 0;; ++index) {
        auto* element = m_functions.Lookup(index);
        if (element == nullptr)
            break;
        delete element->value;
        // Clearing the slot keeps a second pass from reaching a freed holder.
        element->value = nullptr;
    }
}

void ArxMfcApp::SetModuleInstance(HINSTANCE instance) { m_instance = instance; }
void ArxMfcApp::ClearModuleInstance() { m_instance = nullptr; }

// ---------------------------------------------------------------- commands

CString ArxMfcApp::ModulePath()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(m_instance, path, MAX_PATH);
    // A truncated path can fill the buffer with no terminator; forcing the last character keeps
    // the string bounded.
    path[MAX_PATH - 1] = L'\0';
    return CString(path);
}

CString ArxMfcApp::GroupNameFromModulePath(const wchar_t* modulePath, const CString& appName)
{
    CString path(modulePath);
    CString baseName;
    // Example: "C:\Addins\tool.arx" with appName "QA" gives "QA_tool"; a path with no "." gives
    // "QA_".
    int dot = path.ReverseFind(L'.');
    if (dot >= 0) {
        CString withoutExtension = path.Left(dot);
        baseName = withoutExtension.Mid(withoutExtension.ReverseFind(L'\\') + 1);
    }
    return appName + L"_" + baseName;
}

CString ArxMfcApp::ErrorStatusText(int status)
{
    CString text;
    // For status 3 the text is "Acad::ErrorStatus = 3.".
    text.Format(L"Acad::ErrorStatus = %d.", status);
    return text;
}

bool ArxMfcApp::AddCommand(CString globalName, CString localName, CommandFunction function, int flags)
{
    // The group name is recomputed on each call, so every command lands in the group named after
    // the current module file.
    m_groupName = GroupNameFromModulePath(ModulePath(), m_appName);
    // With prefixing and appName "QA", "install" becomes "QA_install" in both the global and the
    // local name.
    if (m_prefixCommands != 0) {
        globalName = m_appName + L"_" + globalName;
        localName = m_appName + L"_" + localName;
    }
    Acad::ErrorStatus status = Acad::eOk;
    // A missing or wrongly typed command stack leaves its LookUp reason in status (eKeyNotFound or
    // eWrongObjectType), and the message box shows that code.
    if (AcEdCommandStack* commands = LookUp<AcEdCommandStack>(L"ACAD_REGISTERED_COMMANDS", &status)) {
        status = commands->addCommand(m_groupName, globalName, localName, flags, function, nullptr, -1,
                                      CommandResource(), nullptr);
    }
    if (status == Acad::eOk)
        return true;
    AppMessageBox(CString(L"Error adding command\n") + ErrorStatusText(status), MB_ICONINFORMATION);
    return false;
}

bool ArxMfcApp::AddFunction(CString name, AdsFunction function)
{
    m_groupName = GroupNameFromModulePath(ModulePath(), m_appName);
    // The "C:" test ignores case: with prefixing and appName "QA", "c:draw" becomes "C:QA_draw".
    bool commandFunction = name.GetLength() >= 2 && _wcsnicmp(name, L"C:", 2) == 0;
    CString finalName = name;
    if (commandFunction) {
        if (m_prefixCommands != 0)
            finalName = L"C:" + m_appName + L"_" + name.Mid(2);
    } else if (m_prefixFunctions != 0) {
        finalName = m_appName + L"_" + name;
    }

    // Duplicates are checked on final names, ignoring case; a clash shows a message and adds
    // nothing, so the earlier function keeps its index.
    for (POSITION pos = m_functions.GetStartPosition(); pos != nullptr;) {
        int index;
        AdsFunctionHolder* holder;
        m_functions.GetNextAssoc(pos, index, holder);
        if (holder != nullptr && lstrcmpiW(holder->m_name, finalName) == 0) {
            CString text;
            text.Format(L"Duplicate function \"%s\".", finalName.GetString());
            AppMessageBox(text, MB_ICONINFORMATION);
            return false;
        }
    }

    auto* holder = new AdsFunctionHolder{finalName, function};
    try {
        // The new key is the current count, so keys stay 0..n-1 while elements are only appended;
        // on a throw the holder is freed.
        m_functions.SetAt(m_functions.GetCount(), holder);
    } catch (...) {
        delete holder;
        throw;
    }
    return true;
}

bool ArxMfcApp::AddCommandFunction(CString globalName, CString localName, AdsFunction function)
{
    if (!AddFunction(L"C:" + globalName, function))
        return false;
    // The local name becomes a second "C:" function bound to the same address under the next
    // index, unless it is empty or equals the global name.
    if (localName.IsEmpty() || lstrcmpiW(localName, globalName) == 0)
        return true;
    return AddFunction(L"C:" + localName, function);
}

bool ArxMfcApp::DefineFunctions()
{
    for (int index = 0;; ++index) {
        auto* element = m_functions.Lookup(index);
        if (element == nullptr)
            return true;
        AdsFunctionHolder* holder = element->value;
        if (holder == nullptr)
            continue;
        CString text;
        // The index is the function code given to both acedDefun and acedRegFunc, which ties the
        // defined name to m_function in that drawing.
        if (acedDefun(holder->m_name, index) != RTNORM) {
            text.Format(L"Error defining function \"%s\".", holder->m_name.GetString());
            AppMessageBox(text, MB_ICONINFORMATION);
            return false;
        }
        if (acedRegFunc(holder->m_function, index) != RTNORM) {
            text.Format(L"Error registering function \"%s\" (index=%d)", holder->m_name.GetString(), index);
            AppMessageBox(text, MB_ICONINFORMATION);
            return false;
        }
    }
}

CString ArxMfcApp::GetModuleFolder()
{
    CString folder = ModulePath();
    // Characters are cut one at a time until the last is a backslash: "C:\Addins\tool.arx" becomes
    // "C:\Addins\".
    while (!folder.IsEmpty() && folder[folder.GetLength() - 1] != L'\\')
        folder = folder.Left(folder.GetLength() - 1);
    return folder;
}

void ArxMfcApp::InstalledCommand()
{
    // Static so it can serve as a CommandFunction; a zero from BeginCommand skips both the body
    // and EndCommand.
    ArxMfcApp* app = s_pApp;
    if (app == nullptr || app->BeginCommand() == 0)
        return;
    app->ShowInstalledMessage();
    app->EndCommand();
}

void ArxMfcApp::ShowInstalledMessage()
{
    AppMessageBox(L"The program \"" + m_appName + L"\" is installed.", MB_ICONINFORMATION);
}
