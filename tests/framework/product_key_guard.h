// Clears what earlier runs left in the prefix, then saves the product key's
// default value under HKLM and HKCU, lets a test set or clear it, and puts
// everything back as it was (keys the test created are deleted again).
#pragma once
#include <windows.h>
#include <string>
#include <vector>

#include "test_support.h"

namespace frameworktest {

class ProductKeyGuard {
public:
    ProductKeyGuard()
    {
        testsupport::ClearLeftovers();
        m_roots[0].root = HKEY_LOCAL_MACHINE;
        m_roots[1].root = HKEY_CURRENT_USER;
        for (Root& root : m_roots)
            Save(root);
    }
    ~ProductKeyGuard()
    {
        for (Root& root : m_roots)
            Restore(root);
    }
    ProductKeyGuard(const ProductKeyGuard&) = delete;
    ProductKeyGuard& operator=(const ProductKeyGuard&) = delete;

    // Sets the default value to raw bytes of the given type.
    bool SetRaw(HKEY root, DWORD type, const void* data, DWORD size)
    {
        HKEY key = nullptr;
        if (RegCreateKeyExW(root, kPath, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
            return false;
        bool ok = RegSetValueExW(key, L"", 0, type, static_cast<const BYTE*>(data), size) == ERROR_SUCCESS;
        RegCloseKey(key);
        return ok;
    }
    // Sets a string value, terminator included.
    bool Set(HKEY root, DWORD type, const std::wstring& text)
    {
        return SetRaw(root, type, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    }
    // No value under the root: the key goes when this guard's test made it,
    // else only its default value.
    void Clear(HKEY root)
    {
        Root& saved = Find(root);
        if (!saved.existed[2]) {
            DeleteCreatedKeys(saved);
            return;
        }
        HKEY key = nullptr;
        if (RegOpenKeyExW(root, kPath, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
            RegDeleteValueW(key, L"");
            RegCloseKey(key);
        }
    }
    void ClearBoth()
    {
        Clear(HKEY_LOCAL_MACHINE);
        Clear(HKEY_CURRENT_USER);
    }

private:
    static constexpr const wchar_t* kPath = L"Software\\Mirabond\\Applications\\Velorix";
    static constexpr const wchar_t* kLevels[3] = {L"Software\\Mirabond", L"Software\\Mirabond\\Applications",
                                                  L"Software\\Mirabond\\Applications\\Velorix"};
    struct Root {
        HKEY root = nullptr;
        bool existed[3] = {};
        bool hadValue = false;
        DWORD type = REG_NONE;
        std::vector<BYTE> data;
    };

    Root& Find(HKEY root) { return root == HKEY_LOCAL_MACHINE ? m_roots[0] : m_roots[1]; }

    static void Save(Root& saved)
    {
        for (int level = 0; level < 3; ++level) {
            HKEY key = nullptr;
            saved.existed[level] = RegOpenKeyExW(saved.root, kLevels[level], 0, KEY_READ, &key) == ERROR_SUCCESS;
            if (saved.existed[level])
                RegCloseKey(key);
        }
        HKEY key = nullptr;
        if (!saved.existed[2] || RegOpenKeyExW(saved.root, kPath, 0, KEY_READ, &key) != ERROR_SUCCESS)
            return;
        DWORD size = 0;
        if (RegQueryValueExW(key, L"", nullptr, &saved.type, nullptr, &size) == ERROR_SUCCESS) {
            saved.data.resize(size);
            saved.hadValue = RegQueryValueExW(key, L"", nullptr, &saved.type, saved.data.data(), &size) == ERROR_SUCCESS;
        }
        RegCloseKey(key);
    }

    static void DeleteCreatedKeys(const Root& saved)
    {
        for (int level = 2; level >= 0; --level)
            if (!saved.existed[level])
                RegDeleteKeyW(saved.root, kLevels[level]);  // fails, harmlessly, when it has subkeys
    }

    void Restore(Root& saved)
    {
        if (!saved.existed[2]) {
            DeleteCreatedKeys(saved);
            return;
        }
        HKEY key = nullptr;
        if (RegOpenKeyExW(saved.root, kPath, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
            return;
        if (saved.hadValue)
            RegSetValueExW(key, L"", 0, saved.type, saved.data.data(), static_cast<DWORD>(saved.data.size()));
        else
            RegDeleteValueW(key, L"");
        RegCloseKey(key);
    }

    Root m_roots[2];
};

} // namespace frameworktest
