// Start-up registration of add-in modules, kept in the current user's
// registry as the host keeps its own: one key per application under
// HKCU\Software\QuarvelStandin\AcadHost\Applications, with the values
// Module (REG_SZ, the module's full path) and LoadReason (REG_DWORD).
#include "host_internal.h"
#include <cwchar>

namespace acadhost::detail {
namespace {

const wchar_t kApplicationsKey[] = L"Software\\QuarvelStandin\\AcadHost\\Applications";

wchar_t* Copy(const wchar_t* text)
{
    if (!text)
        return nullptr;
    size_t length = wcslen(text);
    auto* copy = new wchar_t[length + 1];
    wmemcpy(copy, text, length + 1);
    return copy;
}

std::wstring ApplicationKey(const std::wstring& appName)
{
    return std::wstring(kApplicationsKey) + L"\\" + appName;
}

bool ValidAppName(const wchar_t* name)
{
    return name && *name && !wcschr(name, L'\\');
}

} // namespace
} // namespace acadhost::detail

using namespace acadhost::detail;

AcadAppInfo::AcadAppInfo() : m_appName(nullptr), m_moduleName(nullptr), m_loadReason(AcadApp::kOnLoadRequest) {}

AcadAppInfo::~AcadAppInfo()
{
    delete[] m_appName;
    delete[] m_moduleName;
}

const wchar_t* AcadAppInfo::appName() const { return m_appName; }
const wchar_t* AcadAppInfo::moduleName() const { return m_moduleName; }
AcadApp::LoadReasons AcadAppInfo::loadReason() const { return m_loadReason; }

void AcadAppInfo::setAppName(const wchar_t* appName)
{
    Record(L"AcadAppInfo.setAppName(" + Escaped(Str(appName)) + L")");
    delete[] m_appName;
    m_appName = Copy(appName);
}

void AcadAppInfo::setModuleName(const wchar_t* moduleName)
{
    Record(L"AcadAppInfo.setModuleName(" + Escaped(Str(moduleName)) + L")");
    delete[] m_moduleName;
    m_moduleName = Copy(moduleName);
}

void AcadAppInfo::setLoadReason(AcadApp::LoadReasons reason)
{
    Record(L"AcadAppInfo.setLoadReason(" + std::to_wstring(static_cast<int>(reason)) + L")");
    m_loadReason = reason;
}

#if ACADSTANDIN_RELEASE <= 20
AcadApp::ErrorStatus AcadAppInfo::writeToRegistry(bool firstFlag, bool secondFlag)
{
    Record(L"AcadAppInfo.writeToRegistry(" + BoolArg(firstFlag) + L", " + BoolArg(secondFlag) + L")");
#else
AcadApp::ErrorStatus AcadAppInfo::writeToRegistry()
{
    Record(L"AcadAppInfo.writeToRegistry()");
#endif
    auto& failures = State().faults.writeToRegistryFailures;
    if (!failures.empty()) {
        int status = failures.front();
        failures.erase(failures.begin());
        return static_cast<AcadApp::ErrorStatus>(status);
    }
    if (!ValidAppName(m_appName) || !m_moduleName || !*m_moduleName)
        return AcadApp::eInvalidValue;
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, ApplicationKey(m_appName).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        return AcadApp::eRegAccessDenied;
    DWORD reason = static_cast<DWORD>(m_loadReason);
    bool ok = RegSetValueExW(key, L"Module", 0, REG_SZ, reinterpret_cast<const BYTE*>(m_moduleName),
                             static_cast<DWORD>((wcslen(m_moduleName) + 1) * sizeof(wchar_t))) == ERROR_SUCCESS &&
              RegSetValueExW(key, L"LoadReason", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&reason),
                             sizeof(reason)) == ERROR_SUCCESS;
    RegCloseKey(key);
    return ok ? AcadApp::eOk : AcadApp::eRegAccessDenied;
}

AcadApp::ErrorStatus AcadAppInfo::readFromRegistry()
{
    std::wstring module;
    int reason = 0;
    if (!m_appName || !acadhost::StartupRegistration(m_appName, &module, &reason))
        return AcadApp::eKeyNotFound;
    delete[] m_moduleName;
    m_moduleName = Copy(module.c_str());
    m_loadReason = static_cast<AcadApp::LoadReasons>(reason);
    return AcadApp::eOk;
}

#if ACADSTANDIN_RELEASE <= 20
Acad::ErrorStatus acrxUnregisterApp(const wchar_t* appName, bool flag)
{
    Record(L"acrxUnregisterApp(" + Escaped(Str(appName)) + L", " + BoolArg(flag) + L")");
#else
Acad::ErrorStatus acrxUnregisterApp(const wchar_t* appName)
{
    Record(L"acrxUnregisterApp(" + Escaped(Str(appName)) + L")");
#endif
    if (!ValidAppName(appName))
        return Acad::eInvalidInput;
    LSTATUS status = RegDeleteTreeW(HKEY_CURRENT_USER, ApplicationKey(appName).c_str());
    return status == ERROR_SUCCESS ? Acad::eOk : Acad::eKeyNotFound;
}

namespace acadhost {

std::wstring StartupRegistrationKey()
{
    return kApplicationsKey;
}

bool StartupRegistration(const wchar_t* appName, std::wstring* modulePath, int* loadReason)
{
    if (!ValidAppName(appName))
        return false;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, ApplicationKey(appName).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    wchar_t module[MAX_PATH * 4] = {};
    DWORD size = sizeof(module) - sizeof(wchar_t);
    DWORD type = 0;
    bool ok = RegQueryValueExW(key, L"Module", nullptr, &type, reinterpret_cast<BYTE*>(module), &size) ==
                  ERROR_SUCCESS && type == REG_SZ;
    DWORD reason = 0;
    DWORD reasonSize = sizeof(reason);
    ok = ok && RegQueryValueExW(key, L"LoadReason", nullptr, &type, reinterpret_cast<BYTE*>(&reason),
                                &reasonSize) == ERROR_SUCCESS && type == REG_DWORD;
    RegCloseKey(key);
    if (!ok)
        return false;
    if (modulePath)
        *modulePath = module;
    if (loadReason)
        *loadReason = static_cast<int>(reason);
    return true;
}

std::vector<std::wstring> StartupApplications()
{
    std::vector<std::wstring> names;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kApplicationsKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return names;
    wchar_t name[256];
    for (DWORD index = 0;; ++index) {
        DWORD length = static_cast<DWORD>(std::size(name));
        if (RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names.push_back(name);
    }
    RegCloseKey(key);
    return names;
}

void ClearStartupRegistrations()
{
    RegDeleteTreeW(HKEY_CURRENT_USER, kApplicationsKey);
}

std::vector<HMODULE> LoadStartupModules()
{
    std::vector<HMODULE> loaded;
    for (const std::wstring& name : StartupApplications()) {
        std::wstring module;
        int reason = 0;
        if (!StartupRegistration(name.c_str(), &module, &reason) || !(reason & AcadApp::kOnAutoCADStartup))
            continue;
        Notify(EventKind::Info, L"start-up registration " + name + L": " + module);
        if (HMODULE handle = LoadArx(module.c_str()))
            loaded.push_back(handle);
    }
    return loaded;
}

void FailWriteToRegistry(int status)
{
    State().faults.writeToRegistryFailures.push_back(status);
}

} // namespace acadhost
