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
    return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

std::wstring ProgramName()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring name(path);
    name = name.substr(name.find_last_of(L'\\') + 1);
    return name.substr(0, name.find_last_of(L'.'));
}

std::wstring ModuleFile() { return ProgramFolder() + L"QuarvelAcad.arx"; }

std::wstring ModuleOfRelease(int release)
{
    return ProgramFolder() + L"acdb" + std::to_wstring(release) + L"\\QuarvelAcad.arx";
}

bool Contains(const std::wstring& text, const std::wstring& part) { return text.find(part) != std::wstring::npos; }

std::wstring WindowText(HWND window)
{
    wchar_t text[512] = {};
    GetWindowTextW(window, text, 512);
    return text;
}

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

long long ReadSetting(const wchar_t* name)
{
    DWORD value = 0;
    DWORD size = sizeof(value);
    if (RegGetValueW(HKEY_CURRENT_USER, kSettingsKey, name, RRF_RT_REG_DWORD, nullptr, &value, &size) !=
        ERROR_SUCCESS)
        return -1;
    return value;
}

void WriteSettingBytes(const wchar_t* name, DWORD type, const void* bytes, DWORD size)
{
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                             &key, nullptr));
    RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(bytes), size);
    RegCloseKey(key);
}

void WriteSetting(const wchar_t* name, DWORD value) { WriteSettingBytes(name, REG_DWORD, &value, sizeof(value)); }

void DeleteSettings(std::initializer_list<const wchar_t*> names)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return;
    for (const wchar_t* name : names)
        RegDeleteValueW(key, name);
    RegCloseKey(key);
}

void DeleteSetting(const wchar_t* name) { DeleteSettings({name}); }

std::wstring ReadText(const std::wstring& path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return L"(missing)";
    char buffer[4096] = {};
    DWORD read = 0;
    ReadFile(file, buffer, sizeof buffer - 1, &read, nullptr);
    CloseHandle(file);
    return std::wstring(buffer, buffer + read);
}

void WriteText(const std::wstring& path, const char* text)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file) << Narrow(path);
    DWORD written = 0;
    WriteFile(file, text, static_cast<DWORD>(strlen(text)), &written, nullptr);
    CloseHandle(file);
}

std::vector<std::wstring> BeginningWith(const std::vector<std::wstring>& journal, const std::wstring& prefix)
{
    std::vector<std::wstring> found;
    for (const std::wstring& entry : journal)
        if (entry.compare(0, prefix.size(), prefix) == 0)
            found.push_back(entry);
    return found;
}

int IndexBeginningWith(const std::vector<std::wstring>& journal, const std::wstring& prefix, int from)
{
    for (size_t i = static_cast<size_t>(from + 1); i < journal.size(); ++i)
        if (journal[i].compare(0, prefix.size(), prefix) == 0)
            return static_cast<int>(i);
    return -1;
}

void AnswerCheckIn(uidriver::ModalDriver& driver, bool ok, const wchar_t* comment)
{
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
    EXPECT_EQ(0, vault->LiveObjects()) << "vault objects left: " << testing::PrintToString(vault->LiveObjectsReport());
    vault->Reset();
    vault.reset();
}

void RemoveTree(const std::wstring& folder)
{
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..")
                continue;
            const std::wstring path = folder + L"\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(path);
            } else {
                SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(path.c_str());
            }
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    RemoveDirectoryW(folder.c_str());
}

namespace {

BOOL CALLBACK FindStatusWindow(HWND window, LPARAM found)
{
    wchar_t className[16] = {};
    GetClassNameW(window, className, 16);
    if (lstrcmpW(className, L"#32770") == 0 && GetDlgItem(window, 1005) && GetDlgItem(window, 1006) &&
        GetDlgItem(window, 1007) && GetDlgItem(window, 1021)) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

} // namespace

HWND StatusWindow()
{
    HWND found = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindStatusWindow, reinterpret_cast<LPARAM>(&found));
    return found;
}

} // namespace testsupport
