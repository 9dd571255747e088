/*
 * Wraps registry keys in owning Registry objects and uses them to find a vault's settings key, to
 * test a vault's offline flag and to convert folder GUIDs between binary and registry text form.
 * SettingsLight opens the machine and user product roots on first need and keeps them open.
 * OpenVaultKey opens the Databases and Vaults parent keys under those roots and then tries the
 * vault's subkey under one or both, in the order the flags pick. ReadFolderGuid and GuidToString
 * share one format string for the braced GUID form.
 */
#include "VaultRegistry.h"

#include <cwchar>

const wchar_t kVaultProductKey[] = L"Software\\Mirabond\\Applications\\Velorix";

namespace {
const wchar_t kDatabasesKey[] = L"Databases";
const wchar_t kVaultsKey[] = L"Vaults";
const wchar_t kOfflineValue[] = L"Offline";
const wchar_t kGuidFormat[] = L"{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}";

// True for exactly 38 characters "{8-4-4-4-12}" of ASCII hex digits (either case).
bool IsBracedGuidText(const wchar_t* text)
{
    // Each 'h' stands for one hex digit, and every other character must match exactly. A shorter
    // text fails at its terminator, which matches neither.
    static const wchar_t kShape[] = L"{hhhhhhhh-hhhh-hhhh-hhhh-hhhhhhhhhhhh}";
    for (size_t i = 0; kShape[i]; ++i) {
        const wchar_t c = text[i];
        if (kShape[i] == L'h') {
            if (!((c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F') || (c >= L'a' && c <= L'f')))
                return false;
        } else if (c != kShape[i]) {
            return false;
        }
    }
    // Rejects anything after the closing brace, such as a 39th character.
    return text[wcslen(kShape)] == L'\0';
}
} // namespace

// ---------------------------------------------------------------------------
// Registry

Registry::Registry() : m_key(nullptr), m_status(ERROR_SUCCESS) {}

Registry::~Registry()
{
    if (m_key) {
        m_status = RegCloseKey(m_key);
        m_key = nullptr;
    }
}

bool Registry::Open(HKEY parent, const wchar_t* subkey, REGSAM access, bool create)
{
    // A held key is closed first, so reopening never leaks the old handle; after a failure the
    // object holds no key.
    if (m_key) {
        m_status = RegCloseKey(m_key);
        m_key = nullptr;
    }
    HKEY key = nullptr;
    // With a null subkey the create path is skipped, so create has no effect and parent itself is
    // reopened.
    if (create && subkey) {
        m_status = RegCreateKeyExW(parent, subkey, 0, const_cast<wchar_t*>(L""),
                                   REG_OPTION_NON_VOLATILE, access, nullptr, &key, nullptr);
    } else {
        m_status = RegOpenKeyExW(parent, subkey, 0, access, &key);
    }
    if (m_status == ERROR_SUCCESS)
        m_key = key;
    return m_status == ERROR_SUCCESS;
}

// ---------------------------------------------------------------------------
// SettingsLight

SettingsLight::SettingsLight() = default;

// The two Registry members close their keys themselves.
SettingsLight::~SettingsLight() = default;

Registry* SettingsLight::GetUserRoot()
{
    // Once open, the key is reused without touching the registry again.
    if (m_userRoot.m_key)
        return &m_userRoot;
    if (m_userRoot.Open(HKEY_CURRENT_USER, kVaultProductKey, KEY_READ | KEY_WRITE, true))
        return &m_userRoot;
    return nullptr;
}

void SettingsLight::OpenMachineRoot()
{
    // The machine root is only opened, never created. After a failure the next call tries again.
    if (!m_machineRoot.m_key)
        m_machineRoot.Open(HKEY_LOCAL_MACHINE, kVaultProductKey, KEY_READ, false);
}

bool SettingsLight::OpenVaultKey(const wchar_t* vault, Registry& out, const wchar_t* valueName,
                                 bool create, DWORD flags)
{
    // A null or empty vault is refused before any key is opened.
    if (!vault || !*vault)
        return false;

    // With neither the read nor the write flag, the access mask is 0.
    const REGSAM access = ((flags & VaultKeyWrite) ? KEY_WRITE : 0) |
                          ((flags & VaultKeyRead) ? KEY_READ : 0);

    // Both candidate parent keys, each opened only when its roots are there.
    Registry databases;
    bool databasesOpen = false;
    if (!(flags & VaultKeyVaultsOnly)) {
        OpenMachineRoot();
        Registry* userRoot = GetUserRoot();
        // Each parent key is opened only when both roots are open, so a missing per-user root also
        // blocks the machine-side Databases key.
        if (m_machineRoot.m_key && userRoot) {
            const REGSAM databasesAccess = access | ((flags & VaultKeyDatabases32) ? KEY_WOW64_32KEY : 0);
            databasesOpen = databases.Open(m_machineRoot.m_key, kDatabasesKey, databasesAccess, create);
        }
    }
    Registry vaults;
    bool vaultsOpen = false;
    if (!(flags & VaultKeyDatabasesOnly)) {
        OpenMachineRoot();
        Registry* userRoot = GetUserRoot();
        if (m_machineRoot.m_key && userRoot)
            vaultsOpen = vaults.Open(userRoot->m_key, kVaultsKey, access, create);
    }

    // A candidate succeeds when its parent is open, the vault's subkey opens under it, and, for a
    // non-empty valueName, that value exists. Only existence is queried, not the value's type or
    // data.
    auto tryCandidate = [&](Registry& parent, bool parentOpen) {
        if (!parentOpen)
            return false;
        if (!out.Open(parent.m_key, vault, access, create))
            return false;
        if (valueName && *valueName)
            return RegQueryValueExW(out.m_key, valueName, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
        return true;
    };

    // The low byte must hold exactly one of the four values. A combination such as 0x03 matches no
    // case and gives false.
    switch (flags & 0xFF) {
    case VaultKeyDatabasesOnly:
        return tryCandidate(databases, databasesOpen);
    case VaultKeyVaultsOnly:
        return tryCandidate(vaults, vaultsOpen);
    case VaultKeyDatabasesFirst:
        // When the first try fails, the second try's Open closes whatever key the first one left
        // in out.
        return tryCandidate(databases, databasesOpen) || tryCandidate(vaults, vaultsOpen);
    case VaultKeyVaultsFirst:
        return tryCandidate(vaults, vaultsOpen) || tryCandidate(databases, databasesOpen);
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------
// Offline test

bool IsVaultOffline(const wchar_t* vault)
{
    SettingsLight settings;
    Registry key;
    // Only the per-user Vaults key is consulted, and the vault's key must already hold the Offline
    // value.
    if (!settings.OpenVaultKey(vault, key, kOfflineValue, false,
                               VaultKeyVaultsOnly | VaultKeyRead | VaultKeyWrite))
        return false;

    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(key.m_key, kOfflineValue, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return false;
    // The size and type are checked before the data is read, so only a 4-byte DWORD is read into
    // value.
    if (size != sizeof(DWORD) || (type != REG_DWORD && type != REG_DWORD_BIG_ENDIAN))
        return false;

    DWORD value = 0;
    // Reset, because the first query overwrote size.
    size = sizeof(value);
    if (RegQueryValueExW(key.m_key, kOfflineValue, nullptr, &type, reinterpret_cast<BYTE*>(&value),
                         &size) != ERROR_SUCCESS)
        return false;
    // Byte order does not matter for telling zero from nonzero.
    return value != 0;
}

// ---------------------------------------------------------------------------
// desktop.ini identifiers

bool ReadFolderGuid(const wchar_t* folder, int which, GUID& out)
{
    CString path(folder);
    // A backslash is appended unless the path already ends in one; an empty folder gives
    // "\desktop.ini".
    if (path.IsEmpty() || path[path.GetLength() - 1] != L'\\')
        path += L'\\';
    path += L"desktop.ini";

    const wchar_t* key;
    switch (which) {
    case FolderViewId:
        key = L"ViewID";
        break;
    case FolderVaultId:
        key = L"VaultID";
        break;
    default:
        return false;
    }

    wchar_t text[50] = {};
    // With a null default, a missing entry gives an empty string and 0 copied characters. The
    // 50-character buffer holds the 38-character GUID form with room to spare.
    if (GetPrivateProfileStringW(L"Quarvel", key, nullptr, text, 50, path) == 0)
        return false;
    // The scan alone would take a sign, a "0x", blanks or fewer digits in a
    // field, a missing closing brace and anything after it (a line longer
    // than the buffer is cut, not refused): only the exact registry form
    // counts.
    if (!IsBracedGuidText(text))
        return false;

    // Every field goes into a full-width temporary first: %X stores an
    // unsigned int, wider than the GUID's 16- and 8-bit members.
    unsigned int f[11] = {};
    // Eleven fields: Data1, Data2, Data3 and the eight bytes of Data4.
    if (swscanf(text, kGuidFormat, &f[0], &f[1], &f[2], &f[3], &f[4], &f[5], &f[6], &f[7], &f[8],
                &f[9], &f[10]) != 11)
        return false;

    // The GUID is assembled in a local, so out stays untouched on every failure path above.
    GUID guid;
    guid.Data1 = f[0];
    guid.Data2 = static_cast<unsigned short>(f[1]);
    guid.Data3 = static_cast<unsigned short>(f[2]);
    for (int i = 0; i < 8; ++i)
        guid.Data4[i] = static_cast<unsigned char>(f[3 + i]);
    out = guid;
    return true;
}

CString GuidToString(const GUID& guid)
{
    CString text;
    // Data1 is cast to match %08X; the 16- and 8-bit members are promoted to int by the variadic
    // call.
    text.Format(kGuidFormat, static_cast<unsigned int>(guid.Data1), guid.Data2, guid.Data3,
                guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4],
                guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    return text;
}
