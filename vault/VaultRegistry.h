// Registry keys of the vault client and the identifiers of a vault folder.
//
// The vault client keeps machine-wide and per-user settings under its product
// key "Software\Mirabond\Applications\Velorix": a key per vault under
// "Databases" (local machine) and under "Vaults" (current user; "Offline"
// marks a vault the user has taken offline). Every folder of a local vault
// view carries a desktop.ini with the view's and the vault's identifiers.
// Everything here reads; only the per-user product key itself may be created.
#pragma once
#include <windows.h>
#include <atlstr.h>

// The vault client's product key, below HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER.
extern const wchar_t kVaultProductKey[];

// One open registry key, closed when the object goes.
class Registry {
public:
    Registry();
    virtual ~Registry();
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    // Opens `subkey` of `parent` into this object (created when `create` is
    // true and `subkey` is not null), closing a key held before. True when
    // the key is open; the call's result is kept in m_status.
    bool Open(HKEY parent, const wchar_t* subkey, REGSAM access, bool create);

    HKEY m_key;      // the open key, null when none
    LONG m_status;   // result of the last open, create or close made here
};

// Flags of SettingsLight::OpenVaultKey. The low byte picks the candidates.
enum VaultKeyFlags : DWORD {
    VaultKeyDatabasesOnly = 0x01,     // Databases\<vault> (machine); Vaults is never opened
    VaultKeyVaultsOnly = 0x02,        // Vaults\<vault> (user); Databases is never opened
    VaultKeyDatabasesFirst = 0x04,    // Databases\<vault>, then Vaults\<vault>
    VaultKeyVaultsFirst = 0x08,       // Vaults\<vault>, then Databases\<vault>
    VaultKeyRead = 0x100,             // KEY_READ in the access mask
    VaultKeyWrite = 0x200,            // KEY_WRITE in the access mask
    VaultKeyDatabases32 = 0x400,      // KEY_WOW64_32KEY on the "Databases" key only
};

// The two product root keys, opened on first need and held until destruction.
class SettingsLight {
public:
    SettingsLight();
    virtual ~SettingsLight();
    SettingsLight(const SettingsLight&) = delete;
    SettingsLight& operator=(const SettingsLight&) = delete;

    // The per-user product root, created when missing; null when it cannot be.
    Registry* GetUserRoot();

    // Opens a key of `vault` into `out` as `flags` say (VaultKeyFlags). With
    // a non-empty `valueName` the key must also hold that value. `out` keeps
    // whatever key the last attempt left in it, also when the result is false.
    bool OpenVaultKey(const wchar_t* vault, Registry& out, const wchar_t* valueName,
                      bool create, DWORD flags);

    Registry m_userRoot;      // HKEY_CURRENT_USER\<product key>
    Registry m_machineRoot;   // HKEY_LOCAL_MACHINE\<product key>

private:
    void OpenMachineRoot();
};

// True while the user works offline in `vault` ("Offline", a nonzero DWORD of
// 4 bytes under the user's Vaults\<vault>). Every failure counts as online.
bool IsVaultOffline(const wchar_t* vault);

// Which identifier ReadFolderGuid reads from a folder's desktop.ini.
enum FolderGuidKind { FolderViewId = 1, FolderVaultId = 2 };

// Reads the "ViewID" (which 1) or "VaultID" (which 2) of `folder`'s desktop.ini
// (section "Quarvel"), a braced GUID in registry form. `out` is written only
// when the whole GUID has been read.
bool ReadFolderGuid(const wchar_t* folder, int which, GUID& out);

// The GUID in registry form: 38 characters with braces, upper-case digits.
CString GuidToString(const GUID& guid);
