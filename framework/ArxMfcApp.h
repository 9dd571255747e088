// The add-in framework: turns the host's application messages into virtual
// handlers and does the host bookkeeping every add-in needs (dynamic-linker
// registration, the host main window, commands under one command group, an
// optional service, a table of ADS functions defined for every drawing).
#pragma once
#include <windows.h>
#include <atlstr.h>
#include "framework/Containers.h"

// One ADS (LISP) function of the table: its final name and its address.
struct AdsFunctionHolder {
    CString m_name;
    int (*m_function)() = nullptr;
};

class ArxMfcApp {
public:
    typedef void (*CommandFunction)();
    typedef int (*AdsFunction)();

    // prefixCommands: command names, and function names beginning with "C:",
    // get the prefix appName + "_"; prefixFunctions: other function names
    // too; unlockApp: initialisation also unlocks the application.
    ArxMfcApp(CString appName, int prefixCommands, int prefixFunctions, int unlockApp);
    virtual ~ArxMfcApp();
    ArxMfcApp(const ArxMfcApp&) = delete;
    ArxMfcApp& operator=(const ArxMfcApp&) = delete;

    // Handlers of the application messages; their results go back to the
    // host unchanged (0 = success).
    virtual bool IsMDIAware();
    virtual int OnInitApp(void* appId);
    virtual int OnUnloadApp();
    virtual int OnLoadDwg();
    virtual int OnUnloadDwg(void* packet);
    virtual int OnInvokeSubr(void* packet);
    virtual int OnConfig(void* packet);
    virtual int OnEnd(void* packet);
    virtual int OnQuit(void* packet);
    virtual int OnSave(void* packet);
    virtual int OnNullMsg(void* packet);
    // The frame of a command: a command body runs only when BeginCommand
    // answers nonzero, and EndCommand follows it.
    virtual int BeginCommand();
    virtual void EndCommand();
    // Nonzero with the name filled: a service is registered under that name.
    virtual int GetServiceName(CString& name);

    // The initialisation message (1) for the application behind s_pApp.
    static int InitApplication(void* appId);
    // The unload message (2), before OnUnloadApp.
    void UnloadApplication();
    // Defines the table's functions for the current drawing; false (after a
    // message box) at the first failure.
    bool DefineFunctions();

    bool AddCommand(CString globalName, CString localName, CommandFunction function, int flags);
    bool AddFunction(CString name, AdsFunction function);
    bool AddCommandFunction(CString globalName, CString localName, AdsFunction function);

    void SetModuleInstance(HINSTANCE instance);
    void ClearModuleInstance();
    // Keeps the window as the main window and registers the service as the
    // initialisation does.
    void AttachMainWindow(HWND mainWnd);

    static CString ErrorStatusText(int status);
    // Folder of the module file, ending with a backslash (empty when the
    // path holds none).
    CString GetModuleFolder();
    // Command function: shows that the program is installed.
    static void InstalledCommand();
    void ShowInstalledMessage();

    // Group name for a module path: appName + "_" + the file's base name (the
    // path cut at its last "." and then after its last "\"; empty base when
    // the path holds no ".").
    static CString GroupNameFromModulePath(const wchar_t* modulePath, const CString& appName);

    // The module's one application object; set by the constructor.
    static ArxMfcApp* s_pApp;

    CString m_appName;
    CString m_groupName;
    HWND m_mainWnd = nullptr;
    int m_inLoadDwg = 0;
    int m_prefixCommands = 0;
    int m_prefixFunctions = 0;
    int m_unlockApp = 0;
    // Keyed by function index 0, 1, 2, ... in order of addition. The holders
    // belong to the application: freed at unload (or at destruction).
    CMap<int, int, AdsFunctionHolder*, AdsFunctionHolder*> m_functions;
    HINSTANCE m_instance = nullptr;
    CString m_serviceName;

private:
    CString ModulePath();
    void RegisterService();
    void FreeFunctionHolders();
};

// The module's entry point and version handshake, exported by the add-in
// module (through its .def file).
extern "C" int acrxEntryPoint(int message, void* packet);
extern "C" int acrxGetApiVersion();
