// Loading and unloading of add-in modules and the application messages the
// host sends them.
#include "host_internal.h"
#include <algorithm>

namespace acadhost::detail {
namespace {

using EntryPoint = int (*)(int, void*);

// Linear search over the records by handle; null for a module never loaded or already forgotten.
LoadedModule* FindModule(HMODULE module)
{
    for (auto& loaded : State().modules)
        if (loaded->module == module)
            return loaded.get();
    return nullptr;
}

std::wstring FullPath(const wchar_t* path)
{
    wchar_t buffer[MAX_PATH * 4];
    DWORD length = GetFullPathNameW(path, static_cast<DWORD>(std::size(buffer)), buffer, nullptr);
    // A zero length means GetFullPathNameW failed, and a length at or past the buffer size means
    // it needed more room; either way the path is used as given.
    if (length == 0 || length >= std::size(buffer))
        return Str(path);
    return buffer;
}

void Forget(HMODULE module)
{
    auto& modules = State().modules;
    // Deletes the LoadedModule records themselves, so app ids handed out for this module no longer
    // resolve through ModuleOfAppId.
    modules.erase(std::remove_if(modules.begin(), modules.end(),
                                 [&](const auto& loaded) { return loaded->module == module; }),
                  modules.end());
}

} // namespace

// The app id given to add-ins is the LoadedModule record's address (see LoadArx and AppId), so the
// lookup compares pointers.
LoadedModule* ModuleOfAppId(const void* appId)
{
    for (auto& loaded : State().modules)
        if (loaded.get() == appId)
            return loaded.get();
    return nullptr;
}

bool IsAppId(const void* appId)
{
    return ModuleOfAppId(appId) != nullptr;
}

void BroadcastAppMessage(int code, void* packet)
{
    // Works on a snapshot of handles and looks each one up again. A module unloaded by an earlier
    // recipient is skipped rather than called.
    std::vector<HMODULE> modules = acadhost::LoadedModules();
    for (HMODULE module : modules)
        if (LoadedModule* loaded = FindModule(module))
            loaded->entryPoint(code, packet);
}

void UnloadAllModules()
{
    // Newest first, the reverse of load order, until the list is empty.
    while (!State().modules.empty())
        acadhost::UnloadArx(State().modules.back()->module);
}

} // namespace acadhost::detail

namespace acadhost {
using namespace detail;

HMODULE LoadArx(const wchar_t* path, int* initResult)
{
    if (initResult)
        *initResult = 0;
    // Nothing loads before Start, or for a null or empty path; initResult already reads 0 on these
    // returns.
    if (!State().started || !path || !*path)
        return nullptr;
    std::wstring fullPath = FullPath(path);
    HMODULE module = MapModule(fullPath);
    if (!module) {
        DWORD error = GetLastError();
        Notify(EventKind::Info, Format(L"cannot load %ls (error %lu)", fullPath.c_str(), error));
        Output(Format(L"Unable to load %ls.\n", FileNameOf(fullPath).c_str()));
        return nullptr;
    }
    // Mapping a DLL that is already mapped returns the same handle with its reference count
    // raised, which is how a second load is detected.
    if (FindModule(module)) {
        FreeLibrary(module);   // drop the reference this call added
        Output(Format(L"%ls is already loaded.\n", FileNameOf(fullPath).c_str()));
        return module;
    }
    auto entryPoint = reinterpret_cast<EntryPoint>(
        reinterpret_cast<void*>(GetProcAddress(module, "acrxEntryPoint")));
    if (!entryPoint) {
        FreeLibrary(module);
        Notify(EventKind::Info, Format(L"%ls has no acrxEntryPoint", fullPath.c_str()));
        Output(Format(L"Unable to load %ls: not an application module.\n", FileNameOf(fullPath).c_str()));
        return nullptr;
    }
    // AcceptsModuleRelease prints its own notice and message, so this branch only releases the
    // mapping.
    if (!AcceptsModuleRelease(module, fullPath)) {
        FreeLibrary(module);
        return nullptr;
    }
    auto record = std::make_unique<LoadedModule>();
    record->module = module;
    record->path = fullPath;
    record->entryPoint = entryPoint;
    // The record is registered before kInitAppMsg, so it exists during initialisation, and its
    // address is the app id passed to the entry point.
    LoadedModule* loaded = record.get();
    State().modules.push_back(std::move(record));
    Notify(EventKind::Info, L"module loaded: " + fullPath);

    int result = entryPoint(AcRx::kInitAppMsg, loaded);
    if (initResult)
        *initResult = result;
    // On a refused initialisation, what the module registered during the call is removed before
    // FreeLibrary, as on unload. The caller gets null and initResult holds the answer.
    if (result != AcRx::kRetOK) {
        Notify(EventKind::Info, Format(L"initialisation of %ls answered %d; module freed",
                                       FileNameOf(fullPath).c_str(), result));
        RemoveCommandsOfModule(module);
        RemoveEditorReactorsOfModule(module);
        RemoveDocumentReactorsOfModule(module);
        RemoveUiHooksOfModule(module);
        Forget(module);
        FreeLibrary(module);
        return nullptr;
    }
    AfterModuleInitialised(module);
    return module;
}

int UnloadArx(HMODULE module)
{
    LoadedModule* loaded = FindModule(module);
    // -1 for a handle that was not loaded through LoadArx, before any message is sent.
    if (!loaded)
        return -1;
    std::wstring path = loaded->path;
    int result = loaded->entryPoint(AcRx::kUnloadAppMsg, loaded);
    // Taken after kUnloadAppMsg, so it lists only hooks the module's own unload handling left
    // registered. Each unload replaces the previous list.
    State().uiHooksLeftAtUnload = UiHooksOfModule(module);
    // Commands and reactors the module left behind would call into freed code.
    RemoveCommandsOfModule(module);
    RemoveEditorReactorsOfModule(module);
    RemoveDocumentReactorsOfModule(module);
    RemoveUiHooksOfModule(module);
    Forget(module);
    FreeLibrary(module);
    Notify(EventKind::Info, L"module unloaded: " + path);
    return result;
}

int SendAppMessage(HMODULE module, int code, void* packet)
{
    LoadedModule* loaded = FindModule(module);
    if (!loaded)
        return -1;
    // For kInitAppMsg the module's app id replaces the given packet, matching what LoadArx passes.
    return loaded->entryPoint(code, code == AcRx::kInitAppMsg ? static_cast<void*>(loaded) : packet);
}

void* AppId(HMODULE module)
{
    return FindModule(module);
}

bool IsApplicationMDIAware(HMODULE module)
{
    LoadedModule* loaded = FindModule(module);
    return loaded && loaded->mdiAware;
}

bool IsApplicationUnlocked(HMODULE module)
{
    LoadedModule* loaded = FindModule(module);
    return loaded && loaded->unlocked;
}

std::vector<HMODULE> LoadedModules()
{
    std::vector<HMODULE> modules;
    for (auto& loaded : State().modules)
        modules.push_back(loaded->module);
    return modules;
}

std::wstring ModulePath(HMODULE module)
{
    LoadedModule* loaded = FindModule(module);
    return loaded ? loaded->path : std::wstring();
}

} // namespace acadhost
