// Helpers of the vault services tests: registry snapshots, open-key counts,
// temporary folders.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace vaulttest {

// The vault client's product key and the add-in's settings key below it.
extern const wchar_t kProductKey[];
extern const wchar_t kAddinKey[];

// Saves the vendor key "Software\Mirabond" of HKEY_CURRENT_USER and
// HKEY_LOCAL_MACHINE (whether it exists and all it holds) and puts it back as
// it was when destroyed, so that a test may change or delete anything below.
class RegistrySnapshot {
public:
    RegistrySnapshot();
    ~RegistrySnapshot();
    RegistrySnapshot(const RegistrySnapshot&) = delete;
    RegistrySnapshot& operator=(const RegistrySnapshot&) = delete;

private:
    struct Saved {
        HKEY root;
        bool existed;
        std::wstring backup;
    };
    std::vector<Saved> m_saved;
};

// Number of registry key handles the process holds open. Call
// WarmUpSystemCaches first: some system calls keep a key of their own open
// from their first use on.
int OpenKeyCount();
void WarmUpSystemCaches();

// Registry writes for test set-ups; each fails the test when it fails.
void CreateKey(HKEY root, const std::wstring& path);
void DeleteKeyTree(HKEY root, const std::wstring& path);
bool KeyExists(HKEY root, const std::wstring& path);
void SetValue(HKEY root, const std::wstring& path, const wchar_t* name, DWORD type, const void* data, DWORD size);
void SetDword(HKEY root, const std::wstring& path, const wchar_t* name, DWORD value);
void SetString(HKEY root, const std::wstring& path, const wchar_t* name, const std::wstring& value);
// A REG_SZ value of an open key, or "<unreadable>".
std::wstring ReadString(HKEY key, const wchar_t* name);

// A folder of its own below the temporary folder, removed with its files.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::wstring& Path() const { return m_path; }   // without a trailing backslash
    // Writes `text` (UTF-16 with a byte-order mark) to a file of the folder.
    void WriteFile(const wchar_t* name, const std::wstring& text) const;

private:
    std::wstring m_path;
};

} // namespace vaulttest
