/*
 * Holds the one process-wide State and the operations over it. Lookups map names, ids and local
 * paths to vaults, folders, files and versions. Check-out and check-in move version contents
 * between State and disk, and Materialise writes pending registry keys, folders, copies and
 * attributes. Every directory, file and registry key created along the way is recorded in State.
 * ResetState uses those records to undo the disk and registry changes, restore earlier registry
 * values and start again from a fresh State. Paths are compared case-insensitively after forward
 * slashes become backslashes.
 */
#include "model.h"

#include <shlwapi.h>

#include <algorithm>

namespace vaultsim {

// The same subkey path is used under both HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER. Vault keys
// hang below it under Databases and Vaults.
const wchar_t kProductKey[] = L"Software\\Mirabond\\Applications\\Velorix";

namespace {

void FillDefaults(State& s)
{
    // The computer name stays at State's default when GetComputerNameW fails, while the user name
    // falls back to "user". ResetState calls this again because a fresh State has neither name.
    wchar_t computer[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    if (GetComputerNameW(computer, &size))
        s.client.computer = computer;
    wchar_t user[256] = {};
    DWORD userSize = 256;
    s.client.user = GetUserNameW(user, &userSize) ? user : L"user";
}

} // namespace

State& S()
{
    // Built once on first use and never deleted, so the returned reference stays valid for the
    // whole process. The static local is initialised only once, even when first callers run
    // concurrently.
    static State* state = [] {
        auto* s = new State;
        FillDefaults(*s);
        return s;
    }();
    return *state;
}

// ---------------------------------------------------------------------------
// Lookups.

namespace {

std::wstring WithoutTrailingSlash(std::wstring path)
{
    // Keeping at least three characters leaves a drive root such as "C:\" intact, while
    // "C:\vault\\" becomes "C:\vault".
    while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/'))
        path.pop_back();
    return path;
}

std::wstring Slashes(std::wstring path)
{
    // Every path comparison in this file works on backslashes, so forward slashes are turned into
    // them first.
    std::replace(path.begin(), path.end(), L'/', L'\\');
    return path;
}

} // namespace

Vault* FindVault(const std::wstring& name)
{
    for (Vault& vault : S().vaults)
        if (EqualNoCase(vault.name, name))
            return &vault;
    return nullptr;
}

Vault* VaultForPath(const std::wstring& rawPath)
{
    std::wstring path = Slashes(rawPath);
    // The first vault in list order whose root matches wins. The root must end where the path ends
    // or at a separator. So root "C:\v" matches "C:\v" and "C:\v\a.txt", but not "C:\vault\a.txt",
    // where the next character is 'a'.
    for (Vault& vault : S().vaults) {
        std::wstring root = WithoutTrailingSlash(Slashes(vault.root));
        if (path.size() < root.size())
            continue;
        if (!EqualNoCase(path.substr(0, root.size()), root))
            continue;
        if (path.size() == root.size() || path[root.size()] == L'\\')
            return &vault;
    }
    return nullptr;
}

Folder* FindFolder(long id)
{
    auto it = S().folders.find(id);
    return it == S().folders.end() ? nullptr : &it->second;
}

Folder* FindFolder(const std::wstring& vault, const std::wstring& rel)
{
    // Relative paths are compared in the form ResolvePath builds, starting and ending with a
    // backslash, so stored folders must use that form to be found.
    for (auto& [id, folder] : S().folders)
        if (EqualNoCase(folder.vault, vault) && EqualNoCase(folder.rel, rel))
            return &folder;
    return nullptr;
}

File* FindFile(long id)
{
    auto it = S().files.find(id);
    return it == S().files.end() ? nullptr : &it->second;
}

File* FindFileIn(long folderId, const std::wstring& name)
{
    // A file may belong to several folders. The first file with this name that lists the folder is
    // returned.
    for (auto& [id, file] : S().files)
        if (EqualNoCase(file.name, name) &&
            std::find(file.folders.begin(), file.folders.end(), folderId) != file.folders.end())
            return &file;
    return nullptr;
}

HRESULT ResolvePath(const std::wstring& rawPath, Resolved& out)
{
    // Because out is reset first, a failure still leaves whatever was found so far in out: the
    // vault only, or the vault and the folder.
    out = Resolved();
    std::wstring path = Slashes(rawPath);
    Vault* vault = VaultForPath(path);
    if (!vault)
        return E_KIV_KEY_NOT_FOUND;
    out.vault = vault;
    std::wstring root = WithoutTrailingSlash(Slashes(vault->root));
    // Example: root "C:\V" and path "C:\V\docs\a.txt" give rel "\docs\a.txt", so folderRel is
    // "\docs\" and name is "a.txt". The root path itself becomes "\", which finds the root folder
    // but has an empty name and so fails.
    std::wstring rel = path.substr(root.size());
    if (rel.empty())
        rel = L"\\";
    size_t slash = rel.find_last_of(L'\\');
    std::wstring folderRel = rel.substr(0, slash + 1);
    std::wstring name = rel.substr(slash + 1);
    out.folder = FindFolder(vault->name, folderRel);
    if (!out.folder || name.empty())
        return E_KIV_FILE_NOT_FOUND;
    out.file = FindFileIn(out.folder->id, name);
    return out.file ? S_OK : E_KIV_FILE_NOT_FOUND;
}

std::wstring FolderLocalPath(const Folder& folder)
{
    Vault* vault = FindVault(folder.vault);
    std::wstring root = vault ? WithoutTrailingSlash(Slashes(vault->root)) : std::wstring();
    // A folder whose vault is gone yields only its relative path. Because rel ends with a
    // backslash, a file's local path is this plus the file's name.
    return root + folder.rel;
}

std::wstring FileLocalPath(const File& file, long folderId)
{
    Folder* folder = FindFolder(folderId);
    return folder ? FolderLocalPath(*folder) + file.name : std::wstring();
}

long LatestVersion(const File& file)
{
    // An override, when set, wins over the list. Otherwise the result is the highest listed
    // number, or 0 for a file without versions.
    if (file.latestOverride)
        return *file.latestOverride;
    long latest = 0;
    for (const Version& v : file.versions)
        latest = std::max(latest, v.number);
    return latest;
}

const Version* FindVersion(const File& file, long number)
{
    for (const Version& v : file.versions)
        if (v.number == number)
            return &v;
    return nullptr;
}

const Version* NewestVersion(const File& file)
{
    const Version* newest = nullptr;
    // Returns the highest number whatever the list order. Among equal numbers the first is kept,
    // and an empty list gives nullptr.
    for (const Version& v : file.versions)
        if (!newest || v.number > newest->number)
            newest = &v;
    return newest;
}

bool IsThisComputer(const std::wstring& computer)
{
    return lstrcmpiW(computer.c_str(), S().client.computer.c_str()) == 0;
}

bool CheckedOutHere(const File& file, long folderId)
{
    // Matches a checkout by any user; CheckedOutByMeHere below also requires the current user.
    return file.checkout && IsThisComputer(file.checkout->computer) && file.checkout->folderId == folderId;
}

bool CheckedOutByMeHere(const File& file, long folderId)
{
    return CheckedOutHere(file, folderId) && EqualNoCase(file.checkout->user, S().client.user);
}

// ---------------------------------------------------------------------------
// Dates.

bool DateToFileTime(DATE date, FILETIME& out)
{
    SYSTEMTIME st{};
    // Milliseconds are dropped and no time-zone conversion is made, so the DATE's clock time
    // becomes the FILETIME unchanged.
    if (!VariantTimeToSystemTime(date, &st))
        return false;
    st.wMilliseconds = 0;
    return SystemTimeToFileTime(&st, &out) != FALSE;
}

DATE FileTimeToEvenSecondDate(const FILETIME& time)
{
    SYSTEMTIME st{};
    FileTimeToSystemTime(&time, &st);
    st.wMilliseconds = 0;
    // Clearing the low bit rounds down to an even second, so 12:00:07.400 becomes 12:00:06. If the
    // conversion fails, date stays 0.
    st.wSecond = static_cast<WORD>(st.wSecond & ~1);
    DATE date = 0;
    SystemTimeToVariantTime(&st, &date);
    return date;
}

// ---------------------------------------------------------------------------
// Disk.

namespace {

void Remember(std::vector<std::wstring>& list, const std::wstring& path)
{
    // Duplicates are found case-insensitively, so ResetState removes each path only once.
    for (const std::wstring& known : list)
        if (EqualNoCase(known, path))
            return;
    list.push_back(path);
}

bool MakeDirectories(const std::wstring& folder)
{
    std::wstring path = WithoutTrailingSlash(folder);
    if (path.empty())
        return false;
    DWORD attributes = GetFileAttributesW(path.c_str());
    // An existing path counts as success only if it is a directory. It is not remembered, so
    // ResetState never removes a directory that was already there.
    if (attributes != INVALID_FILE_ATTRIBUTES)
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    size_t slash = path.find_last_of(L'\\');
    // Parents are made first by recursion, and slash > 2 stops the recursion at a drive root such
    // as "C:\". A failed parent is not checked here; the CreateDirectoryW below then fails
    // instead.
    if (slash != std::wstring::npos && slash > 2)
        MakeDirectories(path.substr(0, slash));
    if (!CreateDirectoryW(path.c_str(), nullptr))
        return false;
    Remember(S().madeDirs, path);
    return true;
}

void SetReadOnly(const std::wstring& path, bool readOnly)
{
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return;
    DWORD wanted = readOnly ? (attributes | FILE_ATTRIBUTE_READONLY) : (attributes & ~FILE_ATTRIBUTE_READONLY);
    // Clearing read-only from a file with no other attributes gives 0, which is replaced by
    // FILE_ATTRIBUTE_NORMAL. A missing file is ignored, and unchanged attributes are not
    // rewritten.
    if (wanted == 0)
        wanted = FILE_ATTRIBUTE_NORMAL;
    if (wanted != attributes)
        SetFileAttributesW(path.c_str(), wanted);
}

bool WriteBytes(const std::wstring& path, const std::string& bytes, const FILETIME* time)
{
    size_t slash = path.find_last_of(L'\\');
    if (slash != std::wstring::npos)
        MakeDirectories(path.substr(0, slash));
    // A read-only file cannot be opened for writing, so the flag is cleared before CREATE_ALWAYS
    // creates or truncates the file.
    SetReadOnly(path, false);
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    bool ok = bytes.empty() ||
              (WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
               written == bytes.size());
    // The last-write time is set only after a complete write.
    if (ok && time)
        SetFileTime(file, nullptr, nullptr, time);
    CloseHandle(file);
    // The path is remembered even when the write failed or the file existed before, so ResetState
    // deletes it either way.
    Remember(S().madeFiles, path);
    return ok;
}

bool ReadBytes(const std::wstring& path, std::string& bytes, FILETIME* lastWrite)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER size{};
    GetFileSizeEx(file, &size);
    bytes.assign(static_cast<size_t>(size.QuadPart), '\0');
    DWORD read = 0;
    bool ok = bytes.empty() || (ReadFile(file, &bytes[0], static_cast<DWORD>(bytes.size()), &read, nullptr) &&
                                read == bytes.size());
    // lastWrite is filled even when the read came up short.
    if (lastWrite)
        GetFileTime(file, nullptr, nullptr, lastWrite);
    CloseHandle(file);
    return ok;
}

// Another handle holds the file without sharing writes.
bool HeldByAnotherHandle(const std::wstring& path)
{
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
        return false;
    DWORD attributes = GetFileAttributesW(path.c_str());
    SetReadOnly(path, false);
    // Read-only is cleared so the probe is not refused for that reason. The probe shares read,
    // write and delete, so only a handle that denies sharing causes ERROR_SHARING_VIOLATION.
    HANDLE probe = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // The error is captured at once, before CloseHandle and SetFileAttributesW can change the last
    // error.
    DWORD error = GetLastError();
    if (probe != INVALID_HANDLE_VALUE)
        CloseHandle(probe);
    // The attributes read before the probe are put back, read-only flag included.
    SetFileAttributesW(path.c_str(), attributes);
    return probe == INVALID_HANDLE_VALUE && error == ERROR_SHARING_VIOLATION;
}

void WriteDesktopIni(const Vault& vault, const std::wstring& folderPath)
{
    std::string text = "[Quarvel]\r\nVaultID=" + Utf8(GuidText(vault.vaultId, true)) +
                       "\r\nViewID=" + Utf8(GuidText(vault.viewId, true)) + "\r\n";
    // folderPath ends with a backslash, so the file lands inside the folder, and WriteBytes
    // records it for ResetState.
    WriteBytes(folderPath + L"desktop.ini", text, nullptr);
}

} // namespace

HRESULT WriteVersionTo(File& file, const Version& version, const std::wstring& path)
{
    FILETIME time{};
    bool haveTime = DateToFileTime(version.date, time);
    // The version's date becomes the file's last-write time when it converts. A failed write that
    // leaves no last error is reported as ERROR_WRITE_FAULT.
    if (!WriteBytes(path, version.content, haveTime ? &time : nullptr))
        return HRESULT_FROM_WIN32(GetLastError() ? GetLastError() : ERROR_WRITE_FAULT);
    bool inFolder = false;
    // The path can be the local copy in several of the file's folders. Each such folder records
    // this version and is made read-only when copies are read-only and this user has not checked
    // the file out on this computer in that folder. A path outside all of the file's folders is
    // left writable.
    for (long folderId : file.folders) {
        if (!EqualNoCase(FileLocalPath(file, folderId), path))
            continue;
        inFolder = true;
        file.localVersion[folderId] = version.number;
        SetReadOnly(path, S().client.readOnlyCopies && !CheckedOutByMeHere(file, folderId));
    }
    if (!inFolder)
        SetReadOnly(path, false);
    return S_OK;
}

HRESULT CheckOutFile(File& file, long folderId)
{
    // Checks run in a fixed order. First folder membership, then an existing checkout (another
    // user, another computer, another folder, then already checked out). Next comes a locked local
    // file, and only then the optional refresh.
    if (std::find(file.folders.begin(), file.folders.end(), folderId) == file.folders.end())
        return static_cast<HRESULT>(0x80040214UL);  // the folder could not be found
    if (file.checkout) {
        if (!EqualNoCase(file.checkout->user, S().client.user))
            return static_cast<HRESULT>(0x80040212UL);  // checked out by another user
        if (!IsThisComputer(file.checkout->computer))
            return static_cast<HRESULT>(0x80040215UL);  // checked out on another computer
        if (file.checkout->folderId != folderId)
            return static_cast<HRESULT>(0x800402B0UL);  // checked out in another folder
        return static_cast<HRESULT>(0x80040211UL);      // already checked out
    }
    std::wstring path = FileLocalPath(file, folderId);
    if (HeldByAnotherHandle(path))
        return E_KIV_FILE_SHARE_ERROR;
    if (S().client.getLatestOnCheckOut) {
        const Version* newest = NewestVersion(file);
        auto local = file.localVersion.find(folderId);
        // A local copy counts only if a non-negative version is recorded for this folder and the
        // file exists on disk. Example: with local 2 and newest 4, version 4 is written; with
        // local 4, nothing is written.
        bool haveLocal = local != file.localVersion.end() && local->second >= 0 &&
                         GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
        if (newest && (!haveLocal || local->second < newest->number)) {
            HRESULT hr = WriteVersionTo(file, *newest, path);
            if (FAILED(hr))
                return hr;
        }
    }
    // The checkout records the user, computer, folder and local path, and the copy is then made
    // writable.
    file.checkout = CheckOutRecord{S().client.user, S().client.computer, folderId, path};
    SetReadOnly(path, false);
    return S_OK;
}

HRESULT CheckInFile(File& file, long folderId, const std::wstring& comment)
{
    if (!CheckedOutByMeHere(file, folderId))
        return static_cast<HRESULT>(0x80040210UL);  // not checked out by you
    // A cancelled check-in succeeds without reading the file and keeps the checkout.
    if (S().client.checkInCancel)
        return S_OK;
    std::wstring path = FileLocalPath(file, folderId);
    Version version;
    FILETIME lastWrite{};
    if (!ReadBytes(path, version.content, &lastWrite))
        return E_KIV_FILE_NOT_FOUND;
    // The new number exceeds both the latest version (override included) and the highest listed
    // one. Example: an override of 3 with versions up to 5 gives 6, while an override of 9 gives
    // 10.
    version.number = LatestVersion(file) + 1;
    if (const Version* newest = NewestVersion(file))
        version.number = std::max(version.number, newest->number + 1);
    version.comment = comment;
    version.date = FileTimeToEvenSecondDate(lastWrite);
    // Keep the list's order: newest first when it was listed so.
    bool newestFirst = file.versions.size() > 1 && file.versions.front().number > file.versions.back().number;
    if (newestFirst)
        file.versions.insert(file.versions.begin(), version);
    else
        file.versions.push_back(version);
    // A set override moves to the new version. An unset one stays unset, so LatestVersion keeps
    // using the list.
    if (file.latestOverride)
        file.latestOverride = version.number;
    file.checkout.reset();
    file.localVersion[folderId] = version.number;
    FILETIME time{};
    // The file's last-write time is rewritten to the rounded date, so the disk copy and the stored
    // version carry the same time.
    if (DateToFileTime(version.date, time)) {
        SetReadOnly(path, false);
        HANDLE handle = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            SetFileTime(handle, nullptr, nullptr, &time);
            CloseHandle(handle);
        }
    }
    // With the checkout gone, the copy is read-only exactly when copies are read-only.
    SetReadOnly(path, S().client.readOnlyCopies);
    return S_OK;
}

// ---------------------------------------------------------------------------
// Registry.

namespace {

bool KeyExists(HKEY root, const std::wstring& path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

void CreateKey(HKEY root, const std::wstring& path)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key, nullptr) ==
        ERROR_SUCCESS)
        RegCloseKey(key);
}

SavedValue ReadSavedValue(HKEY root, const std::wstring& path, const wchar_t* name)
{
    SavedValue saved;
    DWORD size = 0;
    // The first call only learns the type and size; the second fills the buffer, and the final
    // resize trims to the size actually returned. RRF_NOEXPAND keeps expandable strings
    // unexpanded, so RestoreValue writes them back unchanged. A missing value leaves existed
    // false.
    if (RegGetValueW(root, path.c_str(), name, RRF_RT_ANY | RRF_NOEXPAND, &saved.type, nullptr, &size) !=
        ERROR_SUCCESS)
        return saved;
    saved.data.resize(size);
    saved.existed = RegGetValueW(root, path.c_str(), name, RRF_RT_ANY | RRF_NOEXPAND, &saved.type,
                                 saved.data.empty() ? nullptr : saved.data.data(), &size) == ERROR_SUCCESS;
    saved.data.resize(size);
    return saved;
}

void RestoreValue(HKEY root, const std::wstring& path, const wchar_t* name, const SavedValue& saved)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return;
    // A value that existed is written back with its saved type and bytes, and one that did not is
    // deleted. If the key itself is gone, nothing is done.
    if (saved.existed)
        RegSetValueExW(key, name, 0, saved.type, saved.data.empty() ? nullptr : saved.data.data(),
                       static_cast<DWORD>(saved.data.size()));
    else
        RegDeleteValueW(key, name);
    RegCloseKey(key);
}

void WriteVaultKeys(const Vault& vault)
{
    State& s = S();
    std::wstring product = kProductKey;
    // The product key flags are set only when this code creates the key, so ResetState never
    // deletes keys that were already there.
    if (!KeyExists(HKEY_LOCAL_MACHINE, product)) {
        CreateKey(HKEY_LOCAL_MACHINE, product);
        s.madeMachineProductKey = true;
    }
    if (!KeyExists(HKEY_CURRENT_USER, product)) {
        CreateKey(HKEY_CURRENT_USER, product);
        s.madeUserProductKey = true;
    }
    std::wstring machine = product + L"\\Databases\\" + vault.name;
    std::wstring user = product + L"\\Vaults\\" + vault.name;
    // What was there before the first write is what Reset leaves.
    bool known = false;
    // Only the first write for a vault name records what existed, so later writes cannot replace
    // that snapshot with the keys made earlier.
    for (const VaultKeysWritten& written : s.vaultKeys)
        known = known || EqualNoCase(written.name, vault.name);
    if (!known) {
        if (!KeyExists(HKEY_LOCAL_MACHINE, product + L"\\Databases"))
            s.madeDatabasesKey = true;
        if (!KeyExists(HKEY_CURRENT_USER, product + L"\\Vaults"))
            s.madeVaultsKey = true;
        VaultKeysWritten written;
        written.name = vault.name;
        written.machineKeyMade = !KeyExists(HKEY_LOCAL_MACHINE, machine);
        written.userKeyMade = !KeyExists(HKEY_CURRENT_USER, user);
        // The Offline value is saved only for a user key that already existed; a key made here is
        // deleted whole on reset.
        if (!written.userKeyMade)
            written.offlineBefore = ReadSavedValue(HKEY_CURRENT_USER, user, L"Offline");
        s.vaultKeys.push_back(written);
    }
    CreateKey(HKEY_LOCAL_MACHINE, machine);
    CreateKey(HKEY_CURRENT_USER, user);
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, user.c_str(), 0, KEY_READ | KEY_WRITE, &key) == ERROR_SUCCESS) {
        // A non-negative offline setting is stored as a DWORD, and a negative one removes the
        // value.
        if (vault.offline >= 0) {
            DWORD value = static_cast<DWORD>(vault.offline);
            RegSetValueExW(key, L"Offline", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
        } else {
            RegDeleteValueW(key, L"Offline");
        }
        RegCloseKey(key);
    }
}

void WriteCaption()
{
    State& s = S();
    if (!s.client.caption)
        return;
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kProductKey, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return;
    // The default value's previous contents are saved once, before the first caption write, so
    // ResetState restores what was there before any caption.
    if (!s.captionBefore)
        s.captionBefore = ReadSavedValue(HKEY_LOCAL_MACHINE, kProductKey, nullptr);
    const std::wstring& text = *s.client.caption;
    // The size counts the terminating null.
    RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

} // namespace

void Materialise(const Pending& pending)
{
    State& s = S();
    // Work runs in this order: caption, vault keys, folders with their desktop.ini, file copies,
    // then read-only attributes.
    if (pending.caption)
        WriteCaption();
    for (const Vault& vault : s.vaults)
        if (pending.vaults.count(Lower(vault.name)))
            WriteVaultKeys(vault);
    for (long id : pending.folders) {
        Folder* folder = FindFolder(id);
        if (!folder)
            continue;
        std::wstring path = FolderLocalPath(*folder);
        MakeDirectories(path);
        Vault* vault = FindVault(folder->vault);
        if (vault && vault->desktopIni)
            WriteDesktopIni(*vault, path);
    }
    for (long id : pending.copies) {
        File* file = FindFile(id);
        if (!file)
            continue;
        for (long folderId : file->folders) {
            auto local = file->localVersion.find(folderId);
            // Only folders with a recorded non-negative local version get a copy, and only while
            // that version is still listed. Unknown file ids are skipped.
            if (local == file->localVersion.end() || local->second < 0)
                continue;
            if (const Version* version = FindVersion(*file, local->second))
                WriteVersionTo(*file, *version, FileLocalPath(*file, folderId));
        }
    }
    for (long id : pending.attributes) {
        File* file = FindFile(id);
        if (!file)
            continue;
        for (long folderId : file->folders)
            SetReadOnly(FileLocalPath(*file, folderId),
                        s.client.readOnlyCopies && !CheckedOutByMeHere(*file, folderId));
    }
}

void ResetState()
{
    State& s = S();
    for (const std::wstring& path : s.madeFiles) {
        // Recorded files are deleted first, with their attributes normalised so a read-only copy
        // does not block DeleteFileW.
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(path.c_str());
    }
    // Deepest first; a folder that holds other files stays.
    std::vector<std::wstring> dirs = s.madeDirs;
    // A child path is always longer than its parent, so sorting by length removes children before
    // parents.
    std::sort(dirs.begin(), dirs.end(),
              [](const std::wstring& a, const std::wstring& b) { return a.size() > b.size(); });
    for (const std::wstring& dir : dirs)
        RemoveDirectoryW(dir.c_str());
    // Keys the stand-in made go; keys that were there get their values back.
    std::wstring product = kProductKey;
    for (const VaultKeysWritten& written : s.vaultKeys) {
        std::wstring machine = product + L"\\Databases\\" + written.name;
        std::wstring user = product + L"\\Vaults\\" + written.name;
        // Keys made here are deleted with their subtrees, while a user key that already existed
        // gets only its Offline value back.
        if (written.machineKeyMade)
            RegDeleteTreeW(HKEY_LOCAL_MACHINE, machine.c_str());
        if (written.userKeyMade)
            RegDeleteTreeW(HKEY_CURRENT_USER, user.c_str());
        else
            RestoreValue(HKEY_CURRENT_USER, user, L"Offline", written.offlineBefore);
    }
    if (s.madeDatabasesKey)
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, (product + L"\\Databases").c_str());  // only when empty
    if (s.madeVaultsKey)
        RegDeleteKeyW(HKEY_CURRENT_USER, (product + L"\\Vaults").c_str());
    // The caption value is restored, or deleted if it did not exist, before removal of the product
    // key is tried.
    if (s.captionBefore)
        RestoreValue(HKEY_LOCAL_MACHINE, product, nullptr, *s.captionBefore);
    if (s.madeMachineProductKey)
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, kProductKey);  // only when empty
    if (s.madeUserProductKey)
        RegDeleteKeyW(HKEY_CURRENT_USER, kProductKey);
    // A fresh State has no computer or user name, so the defaults are filled again; faults and
    // journal entries are cleared along with it.
    s = State();
    FillDefaults(s);
    Faults().clear();
    JournalEntries().clear();
}

// ---------------------------------------------------------------------------
// Class registration.

HRESULT SetClassRegistration(const wchar_t* className, bool registered)
{
    // Only three class names are accepted, matched case-insensitively; any other name answers
    // E_INVALIDARG.
    CLSID clsid;
    if (lstrcmpiW(className, L"VaultConnection") == 0)
        clsid = __uuidof(VaultConnection);
    else if (lstrcmpiW(className, L"LanguageService") == 0)
        clsid = __uuidof(LanguageService);
    else if (lstrcmpiW(className, L"VaultStandInControl") == 0)
        clsid = __uuidof(VaultStandInControl);
    else
        return E_INVALIDARG;
    std::wstring key = L"Software\\Classes\\CLSID\\" + GuidText(clsid, true);
    if (!registered) {
        LSTATUS status = RegDeleteTreeW(HKEY_LOCAL_MACHINE, key.c_str());
        // A key that is already absent counts as unregistered, and unregistering always answers
        // S_OK.
        if (status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND)
            RegDeleteKeyW(HKEY_LOCAL_MACHINE, key.c_str());
        return S_OK;
    }
    HKEY classKey = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &classKey,
                        nullptr) != ERROR_SUCCESS)
        return SELFREG_E_CLASS;
    // The class key's default value is the class name as passed in.
    RegSetValueExW(classKey, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(className),
                   static_cast<DWORD>((lstrlenW(className) + 1) * sizeof(wchar_t)));
    HKEY server = nullptr;
    LSTATUS status = RegCreateKeyExW(classKey, L"InprocServer32", 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr,
                                     &server, nullptr);
    // The class key is closed before the status check, so it is released on both paths.
    RegCloseKey(classKey);
    if (status != ERROR_SUCCESS)
        return SELFREG_E_CLASS;
    std::wstring path = ModulePath();
    // InprocServer32 holds this module's path and an Apartment threading model, and sizeof
    // apartment includes the terminating null. Failed value writes are not reported.
    RegSetValueExW(server, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                   static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t)));
    static const wchar_t apartment[] = L"Apartment";
    RegSetValueExW(server, L"ThreadingModel", 0, REG_SZ, reinterpret_cast<const BYTE*>(apartment),
                   sizeof apartment);
    RegCloseKey(server);
    return S_OK;
}

} // namespace vaultsim
