// What differs between the host releases this library is built for (one
// library per release, acdb17 .. acdb22, from the same sources; the build sets
// ACADSTANDIN_RELEASE). The declarations that differ are in the headers; the
// calls whose form differs, and the release handshake with a module, are here.
#include "host_internal.h"

namespace acadhost::detail {

#if ACADSTANDIN_RELEASE >= 22
std::wstring ResourceArg(AcEdCommandResource resource)
{
    return resource.isEmpty() ? L"empty" : L"module";
}

HMODULE ResourceModule(AcEdCommandResource resource)
{
    return resource.m_module;
}
#else
std::wstring ResourceArg(AcEdCommandResource resource)
{
    return resource ? L"module" : L"null";
}

HMODULE ResourceModule(AcEdCommandResource resource)
{
    return resource;
}
#endif

// The folder of this host library (ends with a backslash).
std::wstring HostLibraryFolder()
{
    HMODULE self = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&HostLibraryFolder), &self))
        return std::wstring();
    wchar_t path[MAX_PATH * 4] = {};
    DWORD length = GetModuleFileNameW(self, path, static_cast<DWORD>(std::size(path)));
    if (length == 0 || length >= std::size(path))
        return std::wstring();
    std::wstring folder(path, length);
    return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

HMODULE MapModule(const std::wstring& path)
{
    // The host libraries of every release lie side by side: while the module
    // is mapped, its host library is looked for there too, so that a module of
    // another release maps and can be asked for its release.
    wchar_t previous[MAX_PATH * 4] = {};
    DWORD previousLength = GetDllDirectoryW(static_cast<DWORD>(std::size(previous)), previous);
    bool restore = previousLength < std::size(previous);
    std::wstring folder = HostLibraryFolder();
    if (!folder.empty())
        SetDllDirectoryW(folder.c_str());
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    DWORD error = GetLastError();
    if (!folder.empty() && restore)
        SetDllDirectoryW(previousLength > 0 ? previous : nullptr);
    SetLastError(error);
    return module;
}

// A module is built against one release's libraries and says which through
// acrxGetApiVersion; the host loads only modules of its own release.
bool AcceptsModuleRelease(HMODULE module, const std::wstring& path)
{
    using ApiVersion = int (*)();
    auto apiVersion =
        reinterpret_cast<ApiVersion>(reinterpret_cast<void*>(GetProcAddress(module, "acrxGetApiVersion")));
    const std::wstring name = FileNameOf(path);
    if (!apiVersion) {
        Notify(EventKind::Info, Format(L"%ls has no acrxGetApiVersion; refused", path.c_str()));
        Output(Format(L"Unable to load %ls: it does not say which host release it was built for.\n", name.c_str()));
        return false;
    }
    const int release = apiVersion();
    if (release != kHostRelease) {
        Notify(EventKind::Info, Format(L"%ls is built for acdb%d, this host is acdb%d; refused", path.c_str(),
                                       release, kHostRelease));
        Output(Format(L"Unable to load %ls: it was built for host release acdb%d, this host is release acdb%d.\n",
                      name.c_str(), release, kHostRelease));
        return false;
    }
    return true;
}

} // namespace acadhost::detail

int acedCommand(int type, ...)
{
    bool valid = true;
    va_list args;
    va_start(args, type);
    std::vector<std::wstring> items = acadhost::detail::ReadCommandItems(type, args, valid);
    va_end(args);
    return acadhost::detail::RunHostCommand(L"acedCommand", items, valid);
}
