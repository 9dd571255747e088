// Registration of add-in modules for loading by the stand-in host (demand
// loading): the start-up registration written by an add-in's install command.
#pragma once
#include "acrx.h"

namespace AcadApp {
// Why the host loads a registered module (bits; 2 = at the host's start-up).
enum LoadReasons {
    kOnProxyDetection = 0x01,
    kOnAutoCADStartup = 0x02,
    kOnCommandInvocation = 0x04,
    kOnLoadRequest = 0x08,
    kLoadDisabled = 0x10,
    kTransparentlyLoadable = 0x20,
};
enum ErrorStatus {
    eOk = 0,
    eInvalidKey = 1,
    eInvalidSubKey = 2,
    eKeyNotFound = 3,
    eOutOfMemory = 4,
    eInvalidValue = 5,
    eValueNotFound = 6,
    eKeyExists = 7,
    eRegAccessDenied = 8,
    eRejected = 9,
    eUnknown = 10,
};
}

// One start-up registration: application name, module path and load reason.
// writeToRegistry keeps it in the current user's registry key of the host
// (see acadhost::StartupRegistrationKey), where the host finds it when it starts.
class ACADSTANDIN_API AcadAppInfo {
public:
    AcadAppInfo();
    ~AcadAppInfo();
    AcadAppInfo(const AcadAppInfo&) = delete;
    AcadAppInfo& operator=(const AcadAppInfo&) = delete;

    const wchar_t* appName() const;
    void setAppName(const wchar_t* appName);
    const wchar_t* moduleName() const;
    void setModuleName(const wchar_t* moduleName);
    AcadApp::LoadReasons loadReason() const;
    void setLoadReason(AcadApp::LoadReasons reason);

    // Writes the registration; eOk (0) on success, non-zero on failure
    // (no application name or module name: eInvalidValue). Up to acdb20 it
    // takes two flags, which the stand-in records and otherwise ignores.
#if ACADSTANDIN_RELEASE <= 20
    AcadApp::ErrorStatus writeToRegistry(bool firstFlag, bool secondFlag);
#else
    AcadApp::ErrorStatus writeToRegistry();
#endif
    // Reads the registration of appName(); eKeyNotFound when there is none.
    AcadApp::ErrorStatus readFromRegistry();

private:
    wchar_t* m_appName;
    wchar_t* m_moduleName;
    AcadApp::LoadReasons m_loadReason;
};

extern "C" {
// Removes the start-up registration of the application. eOk (0) on success,
// eKeyNotFound when the application was never registered. Up to acdb20 a flag
// follows the name (recorded, otherwise ignored).
#if ACADSTANDIN_RELEASE <= 20
ACADSTANDIN_API Acad::ErrorStatus acrxUnregisterApp(const wchar_t* appName, bool flag);
#else
ACADSTANDIN_API Acad::ErrorStatus acrxUnregisterApp(const wchar_t* appName);
#endif
}
