/*
 * Helpers for the registry and file state around the vault tests. RegistrySnapshot copies the
 * vendor key under HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE into numbered backups under
 * HKEY_CURRENT_USER. When it is destroyed it deletes the vendor tree and copies each backup back.
 * OpenKeyCount lists this process's handles through NtQuerySystemInformation and counts those
 * whose object type is that of a registry key, learnt once from a key opened for the purpose. The
 * remaining functions are small registry and temporary-folder wrappers that report failures
 * through gtest.
 */
#include "VaultTestSupport.h"

#include <winternl.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace vaulttest {

const wchar_t kProductKey[] = L"Software\\Mirabond\\Applications\\Velorix";
const wchar_t kAddinKey[] = L"Software\\Mirabond\\Applications\\Velorix\\QuarvelACAD";

namespace {

const wchar_t kVendorKey[] = L"Software\\Mirabond";
const wchar_t kBackupKey[] = L"Software\\QuarvelVaultTestBackup";

// SystemHandleInformation (16) rows.
struct HandleEntry {
    ULONG ownerPid;
    BYTE objectType;
    BYTE flags;
    USHORT handle;
    PVOID object;
    ULONG access;
};
// entries is declared with one row but holds count rows in the buffer.
struct HandleTable {
    ULONG count;
    HandleEntry entries[1];
};

// Calls `visit` for every handle of this process.
template <class Visit>
void ForEachOwnHandle(Visit visit)
{
    // Starts at 1 MiB and doubles while the list does not fit; e.g. a list needing 3 MiB takes
    // three calls, at 1, 2 and then 4 MiB.
    ULONG size = 1 << 20;
    for (;;) {
        std::unique_ptr<BYTE[]> buffer(new BYTE[size]);
        ULONG needed = 0;
        const NTSTATUS status =
            NtQuerySystemInformation(static_cast<SYSTEM_INFORMATION_CLASS>(16), buffer.get(), size, &needed);
        if (status == static_cast<NTSTATUS>(0xC0000004L)) {   // STATUS_INFO_LENGTH_MISMATCH
            size *= 2;
            continue;
        }
        // Any other failure is reported once, and no handle is visited.
        if (status != 0) {
            ADD_FAILURE() << "handle list unavailable: " << std::hex << status;
            return;
        }
        const auto* table = reinterpret_cast<const HandleTable*>(buffer.get());
        for (ULONG i = 0; i < table->count; ++i)
            if (table->entries[i].ownerPid == GetCurrentProcessId())
                visit(table->entries[i]);
        return;
    }
}

// The object type number of registry keys, learnt from a key of our own.
int KeyObjectType()
{
    // Worked out once per process; if it is -1 (key not opened or its handle not found), no BYTE
    // type can equal it, so OpenKeyCount then returns 0.
    static int type = [] {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software", 0, KEY_READ, &key) != ERROR_SUCCESS)
            return -1;
        int found = -1;
        // The key's handle value is cut to 16 bits to match HandleEntry::handle.
        const USHORT value = static_cast<USHORT>(reinterpret_cast<ULONG_PTR>(key));
        ForEachOwnHandle([&](const HandleEntry& entry) {
            if (entry.handle == value)
                found = entry.objectType;
        });
        // Closed after the scan, so it does not add to later counts.
        RegCloseKey(key);
        return found;
    }();
    return type;
}

} // namespace

RegistrySnapshot::RegistrySnapshot()
{
    // The serial is shared by all snapshots, so each root of each snapshot gets its own backup
    // subkey: the first snapshot uses 1 and 2, the next 3 and 4.
    static int serial = 0;
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        Saved saved{root, false, std::wstring(kBackupKey) + L"\\" + std::to_wstring(++serial)};
        HKEY source = nullptr;
        // If the vendor key is absent under a root, existed stays false and the destructor only
        // deletes what the test created there.
        if (RegOpenKeyExW(root, kVendorKey, 0, KEY_READ, &source) == ERROR_SUCCESS) {
            saved.existed = true;
            HKEY backup = nullptr;
            EXPECT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, saved.backup.c_str(), 0, nullptr, 0,
                                                     KEY_ALL_ACCESS, nullptr, &backup, nullptr));
            EXPECT_EQ(ERROR_SUCCESS, RegCopyTreeW(source, nullptr, backup));
            RegCloseKey(backup);
            RegCloseKey(source);
        }
        m_saved.push_back(saved);
    }
}

RegistrySnapshot::~RegistrySnapshot()
{
    for (const Saved& saved : m_saved) {
        // Deleted under each saved root whatever the test left there, then restored only where it
        // existed before.
        RegDeleteTreeW(saved.root, kVendorKey);
        if (saved.existed) {
            HKEY target = nullptr;
            HKEY backup = nullptr;
            EXPECT_EQ(ERROR_SUCCESS, RegCreateKeyExW(saved.root, kVendorKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                                     &target, nullptr));
            EXPECT_EQ(ERROR_SUCCESS,
                      RegOpenKeyExW(HKEY_CURRENT_USER, saved.backup.c_str(), 0, KEY_READ, &backup));
            EXPECT_EQ(ERROR_SUCCESS, RegCopyTreeW(backup, nullptr, target));
            RegCloseKey(backup);
            RegCloseKey(target);
        }
    }
    // The whole backup key goes, with every numbered subkey under it.
    RegDeleteTreeW(HKEY_CURRENT_USER, kBackupKey);
}

int OpenKeyCount()
{
    const int type = KeyObjectType();
    int count = 0;
    ForEachOwnHandle([&](const HandleEntry& entry) {
        if (entry.objectType == type)
            ++count;
    });
    return count;
}

void WarmUpSystemCaches()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // The profile functions keep the ini-file mapping key open.
    wchar_t text[8];
    // Reading from a file that does not exist is enough to open the mapping key; the text read is
    // ignored.
    GetPrivateProfileStringW(L"Quarvel", L"ViewID", nullptr, text, 8, L"C:\\nonexistent\\desktop.ini");
}

void CreateKey(HKEY root, const std::wstring& path)
{
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr))
        << "creating " << std::string(path.begin(), path.end());
    RegCloseKey(key);
}

void DeleteKeyTree(HKEY root, const std::wstring& path)
{
    const LONG status = RegDeleteTreeW(root, path.c_str());
    // A key that is already missing counts as deleted.
    ASSERT_TRUE(status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND) << status;
}

bool KeyExists(HKEY root, const std::wstring& path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

void SetValue(HKEY root, const std::wstring& path, const wchar_t* name, DWORD type, const void* data, DWORD size)
{
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
    EXPECT_EQ(ERROR_SUCCESS, RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size));
    RegCloseKey(key);
}

void SetDword(HKEY root, const std::wstring& path, const wchar_t* name, DWORD value)
{
    SetValue(root, path, name, REG_DWORD, &value, sizeof(value));
}

void SetString(HKEY root, const std::wstring& path, const wchar_t* name, const std::wstring& value)
{
    // The size is in bytes and includes the terminating null: a 4-character value writes 10 bytes.
    SetValue(root, path, name, REG_SZ, value.c_str(), static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

std::wstring ReadString(HKEY key, const wchar_t* name)
{
    wchar_t text[256] = {};
    // The size is in bytes, one character short of the buffer; a value that does not fit or is not
    // REG_SZ reads as "<unreadable>".
    DWORD size = sizeof(text) - sizeof(wchar_t);
    if (RegGetValueW(key, nullptr, name, RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS)
        return L"<unreadable>";
    return text;
}

TempFolder::TempFolder()
{
    wchar_t base[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, base);
    static int serial = 0;
    // The process id and a per-process serial keep apart the folders of parallel runs and of
    // several TempFolders.
    m_path = std::wstring(base) + L"quarvel-vault-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
             std::to_wstring(++serial);
    EXPECT_TRUE(CreateDirectoryW(m_path.c_str(), nullptr));
}

TempFolder::~TempFolder()
{
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((m_path + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            // Only plain files are deleted, and RemoveDirectoryW removes the folder only once it
            // is empty.
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                DeleteFileW((m_path + L"\\" + found.cFileName).c_str());
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    RemoveDirectoryW(m_path.c_str());
}

void TempFolder::WriteFile(const wchar_t* name, const std::wstring& text) const
{
    const std::wstring file = m_path + L"\\" + name;
    const HANDLE handle =
        CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, handle);
    // A byte-order mark leads the UTF-16 text, so a reader can tell its encoding.
    const std::wstring content = L"\xFEFF" + text;
    DWORD written = 0;
    ::WriteFile(handle, content.c_str(), static_cast<DWORD>(content.size() * sizeof(wchar_t)), &written, nullptr);
    CloseHandle(handle);
}

} // namespace vaulttest
