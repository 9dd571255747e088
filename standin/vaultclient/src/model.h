// The simulated vault state, shared by every object of the process.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common.h"

namespace vaultsim {

struct Version {
    long number = 0;
    std::optional<std::wstring> comment;  // none: a null comment
    DATE date = 0;                        // UTC
    std::string content;                  // the bytes of the file
};

struct CheckOutRecord {
    std::wstring user;
    std::wstring computer;
    long folderId = 0;
    std::wstring path;
};

// A card value: VT_EMPTY, VT_NULL, VT_BSTR, VT_I4, VT_R8, VT_DATE, VT_BOOL or
// VT_UNKNOWN (an object that converts to nothing).
struct CardValue {
    VARTYPE type = VT_EMPTY;
    std::wstring text;
    long integer = 0;
    double real = 0;
};

struct Mapping {
    std::optional<std::wstring> block;
    std::optional<std::wstring> attribute;
};

struct CardVariable {
    std::wstring name;
    std::vector<std::pair<std::wstring, CardValue>> values;  // per layout
    std::optional<CardValue> otherLayouts;
    std::vector<Mapping> mappings;
};

struct File {
    long id = 0;
    std::wstring vault;
    std::wstring name;
    std::vector<long> folders;  // the first is the file's home folder
    std::vector<Version> versions;  // in the vault's order
    std::optional<long> latestOverride;
    std::optional<std::wstring> state = std::wstring(L"Work in progress");  // none: no state object
    std::optional<CheckOutRecord> checkout;
    bool visible = true;
    // Per folder: the version of the local copy, -1 for none.
    std::map<long, long> localVersion;
    std::map<long, long> localVersionOverride;
    std::optional<short> skipFlag;
    bool nullVariables = false;
    std::vector<CardVariable> card;
};

struct Folder {
    long id = 0;
    std::wstring vault;
    std::wstring rel;  // "\" for the root, "\sub\" below it
};

struct Vault {
    std::wstring name;
    std::wstring root;  // as the description gives it (GetRootFolderPath answers this)
    GUID vaultId{};
    GUID viewId{};
    int offline = -1;  // -1: no Offline value, else the REG_DWORD written
    long sessionId = 1;
    bool desktopIni = true;
    HRESULT loginResult = S_OK;
};

struct ClientSettings {
    long major = 6;
    long minor = 0;
    std::wstring computer;  // this computer as the vault records check-outs
    std::wstring user;      // the user logged in to the vault
    bool loginInterface = true;  // the session answers IVaultClientLogin
    bool loginRequired = true;   // file, folder and SQL calls need a login first
    HRESULT loginResult = S_OK;
    std::wstring clientId = VaultClientDefaults::AddinClientId;
    long authorisation[3] = {VaultClientDefaults::QueryAuthorisation1, VaultClientDefaults::QueryAuthorisation2,
                             VaultClientDefaults::QueryAuthorisation3};
    std::wstring checkInComment = L"Checked in";
    bool checkInCancel = false;
    bool getLatestOnCheckOut = true;
    bool readOnlyCopies = true;
    std::optional<std::wstring> caption;
    bool runnable = true;  // the objects answer IRunnableObject
    // SQL batch executor.
    bool sqlEmptySets = true;
    bool sqlStrict = true;
    bool sqlAllowZeroView = true;
    // Doc_GetModifiedDateMultiple answers the vault's own rows (then the
    // description's `sqlrow` rows).
    bool sqlVaultRows = true;
};

struct LanguageTables {
    std::wstring application = L"MIRABOND VANTRY";
    std::map<std::wstring, std::map<long, std::wstring>> modules;  // lower-case module name
    // lower-case section -> lower-case key -> id -> text
    std::map<std::wstring, std::map<std::wstring, std::map<long, std::wstring>>> sections;
};

// A registry value as it was before the stand-in wrote it.
struct SavedValue {
    bool existed = false;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

// A vault's registry keys: which of them the stand-in made, and the
// "Offline" value of a user key that was there before.
struct VaultKeysWritten {
    std::wstring name;
    bool machineKeyMade = false;
    bool userKeyMade = false;
    SavedValue offlineBefore;
};

struct State {
    bool loaded = false;
    ClientSettings client;
    std::vector<Vault> vaults;
    std::map<long, Folder> folders;
    std::map<long, File> files;
    std::map<HRESULT, std::optional<std::wstring>> errorTexts;
    LanguageTables language;
    std::wstring lastSql;
    // Rows that every Doc_GetModifiedDateMultiple answers after the vault's
    // own (`sqlrow`): cells of any type, any number of them.
    std::vector<std::vector<CardValue>> sqlRows;
    // Where the last description left off: later statements without a
    // vault or file statement of their own continue there.
    std::wstring currentVault;
    long currentFile = 0;
    long nextId = 1000;
    // What the stand-in made on disk and in the registry, undone by Reset.
    std::vector<std::wstring> madeFiles;
    std::vector<std::wstring> madeDirs;
    std::vector<VaultKeysWritten> vaultKeys;  // per vault whose keys were written
    bool madeMachineProductKey = false;
    bool madeUserProductKey = false;
    bool madeDatabasesKey = false;
    bool madeVaultsKey = false;
    std::optional<SavedValue> captionBefore;  // set once the caption was written
};

State& S();

// The vault client's registry: the product key under HKLM and HKCU.
extern const wchar_t kProductKey[];

// ---------------------------------------------------------------------------
// Lookups.
Vault* FindVault(const std::wstring& name);
Vault* VaultForPath(const std::wstring& path);
Folder* FindFolder(long id);
Folder* FindFolder(const std::wstring& vault, const std::wstring& rel);
File* FindFile(long id);
File* FindFileIn(long folderId, const std::wstring& name);

struct Resolved {
    Vault* vault = nullptr;
    Folder* folder = nullptr;
    File* file = nullptr;
};
// HRESULT: S_OK, E_KIV_KEY_NOT_FOUND (no vault), E_KIV_FILE_NOT_FOUND.
HRESULT ResolvePath(const std::wstring& path, Resolved& out);

std::wstring FolderLocalPath(const Folder& folder);  // ends with a backslash
std::wstring FileLocalPath(const File& file, long folderId);
long LatestVersion(const File& file);
const Version* FindVersion(const File& file, long number);
const Version* NewestVersion(const File& file);
bool IsThisComputer(const std::wstring& computer);
bool CheckedOutHere(const File& file, long folderId);
bool CheckedOutByMeHere(const File& file, long folderId);

// ---------------------------------------------------------------------------
// Operations.
HRESULT CheckOutFile(File& file, long folderId);
// Adds the new version with `comment` (the client's check-in comment unless
// the check-in dialog gave another).
HRESULT CheckInFile(File& file, long folderId, const std::wstring& comment);
// Writes a version into a path; when the path is the local copy of one of the
// file's folders, that folder's local version follows.
HRESULT WriteVersionTo(File& file, const Version& version, const std::wstring& path);

// What a description changed and Materialise puts on disk and in the registry.
struct Pending {
    bool caption = false;
    std::set<std::wstring> vaults;  // their registry keys (lower-case names)
    std::set<long> folders;         // made, with their desktop.ini
    std::set<long> copies;          // files whose local copies are written
    std::set<long> attributes;      // files whose copies' read-only flag follows the state
};
void Materialise(const Pending& pending);
// Undoes what the stand-in made and empties the state.
void ResetState();

// Registration of the creatable classes under HKLM\Software\Classes.
HRESULT SetClassRegistration(const wchar_t* className, bool registered);

// ---------------------------------------------------------------------------
// Description statements (description.cpp). Returns false with a message.
bool ApplyDescription(const std::wstring& text, const std::wstring& baseFolder, std::wstring& error);
bool ReadTextFile(const std::wstring& path, std::wstring& text);
// Loads the description named by the environment or the stand-in's own
// registry value once per process, when no test has loaded one.
void AutoLoad();
HRESULT ParseHresult(const std::wstring& text, bool& ok);
DATE ParseDate(const std::wstring& text, bool& ok);
bool ParseFaultRule(const std::vector<std::wstring>& words, FaultRule& rule, std::wstring& error);

// Answers of the control's Query.
std::wstring QueryState(const std::wstring& question);

// Date helpers.
bool DateToFileTime(DATE date, FILETIME& out);
DATE FileTimeToEvenSecondDate(const FILETIME& time);

} // namespace vaultsim
