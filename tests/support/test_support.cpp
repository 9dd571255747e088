#include "test_support.h"

#include <gtest/gtest.h>

#include <cstring>

#include <ui_driver.h>
#include <vault_standin_control.h>

namespace testsupport {

const wchar_t kSettingsKey[] = L"Software\\Mirabond\\Applications\\Velorix\\QuarvelACAD";

std::wstring ProgramFolder()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    // With no backslash, find_last_of gives npos, npos + 1 wraps to 0 and the result is empty;
    // "C:\bin\t.exe" gives "C:\bin\".
    return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

std::wstring ProgramName()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring name(path);
    // Only the last dot counts: "C:\bin\a.tests.exe" gives "a.tests"; a name with no dot is kept
    // whole, since substr(0, npos) takes everything.
    name = name.substr(name.find_last_of(L'\\') + 1);
    return name.substr(0, name.find_last_of(L'.'));
}

std::wstring ModuleFile() { return ProgramFolder() + L"QuarvelAcad.arx"; }

std::wstring ModuleOfRelease(int release)
{
    // Release 24 gives the program folder plus "acdb24\" and the module's file name.
    return ProgramFolder() + L"acdb" + std::to_wstring(release) + L"\\QuarvelAcad.arx";
}

bool Contains(const std::wstring& text, const std::wstring& part) { return text.find(part) != std::wstring::npos; }

std::wstring WindowText(HWND window)
{
    wchar_t text[512] = {};
    // The buffer holds 511 characters and the terminator, so longer text comes back cut.
    GetWindowTextW(window, text, 512);
    return text;
}

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

long long ReadSetting(const wchar_t* name)
{
    DWORD value = 0;
    DWORD size = sizeof(value);
    // RRF_RT_REG_DWORD makes a value of any other type fail like an absent one. The long long
    // return keeps -1 apart from every DWORD, 0xFFFFFFFF included.
    if (RegGetValueW(HKEY_CURRENT_USER, kSettingsKey, name, RRF_RT_REG_DWORD, nullptr, &value, &size) !=
        ERROR_SUCCESS)
        return -1;
    return value;
}

void WriteSettingBytes(const wchar_t* name, DWORD type, const void* bytes, DWORD size)
{
    HKEY key = nullptr;
    // The key is created when absent. A failed ASSERT here returns only from this helper, and the
    // caller goes on unless it checks for a fatal failure.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                             &key, nullptr));
    RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(bytes), size);
    RegCloseKey(key);
}

void WriteSetting(const wchar_t* name, DWORD value) { WriteSettingBytes(name, REG_DWORD, &value, sizeof(value)); }

void DeleteSettings(std::initializer_list<const wchar_t*> names)
{
    HKEY key = nullptr;
    // Each value is deleted on its own, so a missing name does not stop the others.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return;
    for (const wchar_t* name : names)
        RegDeleteValueW(key, name);
    RegCloseKey(key);
}

void DeleteSetting(const wchar_t* name) { DeleteSettings({name}); }

std::wstring ReadText(const std::wstring& path)
{
    // FILE_SHARE_WRITE lets the file be read while another handle still has it open for writing.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return L"(missing)";
    char buffer[4096] = {};
    DWORD read = 0;
    // A single read of at most 4095 bytes; anything after that is not returned.
    ReadFile(file, buffer, sizeof buffer - 1, &read, nullptr);
    CloseHandle(file);
    return std::wstring(buffer, buffer + read);
}

void WriteText(const std::wstring& path, const char* text)
{
    // CREATE_ALWAYS empties an existing file, and share mode 0 keeps others out while it is
    // written.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file) << Narrow(path);
    DWORD written = 0;
    // strlen sets the length, so the text ends at its first null byte.
    WriteFile(file, text, static_cast<DWORD>(strlen(text)), &written, nullptr);
    CloseHandle(file);
}

std::vector<std::wstring> BeginningWith(const std::vector<std::wstring>& journal, const std::wstring& prefix)
{
    std::vector<std::wstring> found;
    // compare looks at most prefix.size() characters of the entry, so a shorter entry never
    // matches and an empty prefix matches every entry.
    for (const std::wstring& entry : journal)
        if (entry.compare(0, prefix.size(), prefix) == 0)
            found.push_back(entry);
    return found;
}

int IndexBeginningWith(const std::vector<std::wstring>& journal, const std::wstring& prefix, int from)
{
    // The search starts after `from`: the default -1 starts at 0, and passing back the last index
    // found steps through the matches in order.
    for (size_t i = static_cast<size_t>(from + 1); i < journal.size(); ++i)
        if (journal[i].compare(0, prefix.size(), prefix) == 0)
            return static_cast<int>(i);
    return -1;
}

void AnswerCheckIn(uidriver::ModalDriver& driver, bool ok, const wchar_t* comment)
{
    // The comment is copied so that the handler owns its text. A null comment types nothing, but
    // an empty one still clears the edit box.
    const std::wstring text = comment != nullptr ? comment : L"";
    const bool typeComment = comment != nullptr;
    // The verb runner's own invisible dialog comes first and ends itself.
    driver.HandleDialog([](HWND) {});
    driver.HandleDialog([ok, text, typeComment](HWND dialog) {
        if (typeComment)
            SetDlgItemTextW(dialog, vaultstandin::kCheckInCommentEdit, text.c_str());
        uidriver::ClickButton(dialog, ok ? IDOK : IDCANCEL);
    });
}

std::vector<std::wstring> InformationBoxTexts(const uidriver::ModalDriver& driver, HWND owner)
{
    std::vector<std::wstring> texts;
    // The checks are nonfatal, so every text is still collected when a box has the wrong owner,
    // buttons or icon.
    for (const uidriver::MessageBoxSeen& box : driver.MessageBoxes()) {
        EXPECT_EQ(owner, box.owner);
        EXPECT_EQ(static_cast<UINT>(MB_OK), box.buttons);
        EXPECT_EQ(static_cast<UINT>(MB_ICONINFORMATION), box.icon);
        texts.push_back(box.text);
    }
    return texts;
}

void ExpectMessageBoxesAnswered(const uidriver::ModalDriver& driver)
{
    for (const uidriver::MessageBoxSeen& box : driver.MessageBoxes())
        EXPECT_FALSE(box.answeredByTimeout) << "a message box was not answered: " << testing::PrintToString(box.text);
}

void ExpectDialogsAnswered(const uidriver::ModalDriver& driver)
{
    for (const uidriver::DialogSeen& dialog : driver.Dialogs())
        EXPECT_FALSE(dialog.answeredByTimeout) << "a dialog stayed open: " << testing::PrintToString(dialog.caption);
}

void EndVault(std::unique_ptr<vaultstandin::Control>& vault)
{
    // The count is read before Reset and the release, and the report is built only when the check
    // fails; `vault` must not be null.
    EXPECT_EQ(0, vault->LiveObjects()) << "vault objects left: " << testing::PrintToString(vault->LiveObjectsReport());
    vault->Reset();
    vault.reset();
}

namespace {

// Sixteen characters hold the longest result: ten for "0x%08lX", and eleven for a negative 32-bit
// "%ld". For example, 5 gives "0x00000005" in hex and "5" in decimal.
std::wstring Code(long code, bool hex = false)
{
    wchar_t text[16];
    wsprintfW(text, hex ? L"0x%08lX" : L"%ld", code);
    return text;
}

// Removes a file or a folder with everything in it, read-only entries
// included; what stays is named in `problems`.
void RemoveEntry(const std::wstring& path, std::wstring& problems)
{
    // A path that is already gone returns without a problem line.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return;
    // The attributes are reset first so that a read-only flag cannot make DeleteFileW or
    // RemoveDirectoryW fail.
    SetFileAttributesW(path.c_str(), (attributes & FILE_ATTRIBUTE_DIRECTORY) ? FILE_ATTRIBUTE_DIRECTORY
                                                                              : FILE_ATTRIBUTE_NORMAL);
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        if (!DeleteFileW(path.c_str()))
            problems += L"file " + path + L" (error " + Code(static_cast<long>(GetLastError())) + L")\n";
        return;
    }
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
    // Children are removed before their folder. When a child stays, RemoveDirectoryW then fails
    // too, and both are reported.
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name != L"." && name != L"..")
                RemoveEntry(path + L"\\" + name, problems);
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    if (!RemoveDirectoryW(path.c_str()))
        problems += L"folder " + path + L" (error " + Code(static_cast<long>(GetLastError())) + L")\n";
}

} // namespace

void RemoveTree(const std::wstring& folder)
{
    // Failures are dropped here; RemoveLeftovers is the path that reports them.
    std::wstring ignored;
    RemoveEntry(folder, ignored);
}

namespace {

BOOL CALLBACK FindStatusWindow(HWND window, LPARAM found)
{
    wchar_t className[16] = {};
    GetClassNameW(window, className, 16);
    // A class name longer than the buffer is cut short and so cannot equal "#32770". A dialog
    // matches only when all four control IDs exist in it.
    if (lstrcmpW(className, L"#32770") == 0 && GetDlgItem(window, 1005) && GetDlgItem(window, 1006) &&
        GetDlgItem(window, 1007) && GetDlgItem(window, 1021)) {
        *reinterpret_cast<HWND*>(found) = window;
        // Returning FALSE stops the enumeration at the first match.
        return FALSE;
    }
    return TRUE;
}

} // namespace

HWND StatusWindow()
{
    HWND found = nullptr;
    // EnumThreadWindows visits only the calling thread's top-level windows, so a status window
    // owned by another thread is not found.
    EnumThreadWindows(GetCurrentThreadId(), FindStatusWindow, reinterpret_cast<LPARAM>(&found));
    return found;
}

// ------------------------------------------------------------ what a stopped run leaves

namespace {

// Registry keys a stopped program can leave, each removed with everything below it.
const struct {
    HKEY root;
    const wchar_t* path;
} kLeftoverKeys[] = {
    {HKEY_LOCAL_MACHINE, L"Software\\Mirabond"},
    {HKEY_CURRENT_USER, L"Software\\Mirabond"},
    {HKEY_CURRENT_USER, L"Software\\QuarvelStandIn"},
    {HKEY_CURRENT_USER, L"Software\\QuarvelVaultTestBackup"},
};

// Names of the tests' folders and files: in C:\ and in the temporary folder.
const wchar_t* const kDriveLeftovers[] = {L"quarvel*"};
// acad-standin-runner-PID is the working folder of a stand-in host runner that was killed.
const wchar_t* const kTempLeftovers[] = {L"quarvel*", L"vaultclient-*", L"standin_*", L"release_*",
                                         L"acad-standin-runner-*"};

// Removes the entries of `folder` (with a trailing backslash) that match one of `patterns`.
template <size_t N>
void RemoveMatching(const std::wstring& folder, const wchar_t* const (&patterns)[N], std::wstring& problems)
{
    for (const wchar_t* pattern : patterns) {
        std::vector<std::wstring> names;
        WIN32_FIND_DATAW found{};
        // `folder` must end in a backslash so that the pattern is joined as a name inside it. A
        // pattern with no match moves on to the next one.
        HANDLE search = FindFirstFileW((folder + pattern).c_str(), &found);
        if (search == INVALID_HANDLE_VALUE)
            continue;
        do {
            const std::wstring name = found.cFileName;
            if (name != L"." && name != L"..")
                names.push_back(name);
        } while (FindNextFileW(search, &found));
        // The search is closed before any matched entry is removed.
        FindClose(search);
        for (const std::wstring& name : names)
            RemoveEntry(folder + name, problems);
    }
}

// The stand-in vault client's classes, registered by its own DllRegisterServer
// (as regsvr32 does) from the DLL next to this program.
void RegisterVaultStandIn(std::wstring& problems)
{
    const std::wstring dll = ProgramFolder() + L"vaultclient_standin.dll";
    HMODULE module = LoadLibraryW(dll.c_str());
    if (!module) {
        problems += L"cannot load " + dll + L"\n";
        return;
    }
    using Register = HRESULT(__stdcall*)();
    // The cast goes through void* to turn the FARPROC into the function type.
    auto registerServer = reinterpret_cast<Register>(reinterpret_cast<void*>(GetProcAddress(module, "DllRegisterServer")));
    // A DLL without the export counts as E_NOTIMPL and is reported like a failed registration.
    const HRESULT hr = registerServer ? registerServer() : E_NOTIMPL;
    if (FAILED(hr))
        problems += L"the stand-in vault client's classes were not registered (" + Code(hr, true) + L")\n";
    FreeLibrary(module);
}

// The prefix's folder for the UNC path \\quarvelsrv\..., as Wine maps it.
std::wstring UncShareFolder()
{
    wchar_t prefix[MAX_PATH] = {};
    // Outside Wine the variable is unset and the empty result makes the caller skip the share.
    if (GetEnvironmentVariableW(L"WINEPREFIX", prefix, MAX_PATH) == 0)
        return std::wstring();
    std::wstring folder = std::wstring(L"\\\\?\\Z:") + prefix + L"/dosdevices/unc/quarvelsrv";
    for (wchar_t& c : folder)
        if (c == L'/')
            c = L'\\';
    return folder;
}

} // namespace

std::wstring RemoveLeftovers()
{
    std::wstring problems;
    for (const auto& key : kLeftoverKeys) {
        const LONG status = RegDeleteTreeW(key.root, key.path);
        // An absent key is the state wanted, so ERROR_FILE_NOT_FOUND adds no problem line.
        if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
            problems += std::wstring(L"key ") + key.path + L" (error " + Code(status) + L")\n";
    }
    RegisterVaultStandIn(problems);
    // Long paths (the hostile path tests make some) need the \\?\ form.
    RemoveMatching(L"\\\\?\\C:\\", kDriveLeftovers, problems);
    wchar_t temp[MAX_PATH] = {};
    const DWORD length = GetTempPathW(MAX_PATH, temp);
    // A result of 0 means failure, and MAX_PATH or more means the buffer was too small. Otherwise
    // the path ends in a backslash, as RemoveMatching needs.
    if (length > 0 && length < MAX_PATH)
        RemoveMatching(std::wstring(L"\\\\?\\") + temp, kTempLeftovers, problems);
    const std::wstring share = UncShareFolder();
    if (!share.empty())
        RemoveEntry(share, problems);
    return problems;
}

void ClearLeftovers()
{
    const std::wstring problems = RemoveLeftovers();
    // The failure is nonfatal, so the calling SetUp still runs to its end.
    EXPECT_TRUE(problems.empty()) << "left-overs of an earlier run could not be removed:\n" << Narrow(problems);
}

} // namespace testsupport
