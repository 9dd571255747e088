// The vault client's COM server as the add-in sees it: its two creatable
// classes, its interfaces, the error codes the add-in tests by value, and the
// values the add-in names itself with.
//
// Every interface derives from IUnknown and is called in-process from one
// single-threaded apartment. Each method comes twice, in the manner of the
// compiler's COM support:
//   raw_X  the vtable entry; returns the HRESULT, outputs through pointers.
//   X      an inline wrapper that raises _com_error (through
//          _com_issue_errorex) when the HRESULT is negative. A method with a
//          [retval] output returns that value (_bstr_t, long, VARIANT_BOOL,
//          DATE, _variant_t or a smart pointer that takes over the reference);
//          any other method returns the HRESULT, so that success codes such as
//          S_FALSE stay visible.
// Returned BSTRs and interface pointers belong to the receiver.
#pragma once

#include <windows.h>
#include <ole2.h>
#include <oleauto.h>
#include <shtypes.h>

#include <comsupport.h>

// ---------------------------------------------------------------------------
// Error codes of the vault client that the add-in tests by value.

constexpr HRESULT E_KIV_PERMISSION_DENIED = static_cast<HRESULT>(0x80040203UL);
constexpr HRESULT E_KIV_NOT_LOGGED_IN = static_cast<HRESULT>(0x80040204UL);
constexpr HRESULT E_KIV_RCE_ERROR = static_cast<HRESULT>(0x80040209UL);
constexpr HRESULT E_KIV_FILE_SHARE_ERROR = static_cast<HRESULT>(0x8004020BUL);
constexpr HRESULT E_KIV_FILE_NOT_FOUND = static_cast<HRESULT>(0x80040213UL);
constexpr HRESULT E_KIV_KEY_NOT_FOUND = static_cast<HRESULT>(0x8004022BUL);
constexpr HRESULT E_KIV_VERSION_MISMATCH = static_cast<HRESULT>(0x8004022EUL);

// ---------------------------------------------------------------------------
// Defaults of the values that identify the add-in to the vault client. The
// add-in reads the values it uses from its settings and falls back to these;
// they are credentials: never shown, never logged.
namespace VaultClientDefaults {

// The client id that IVaultClientLogin::LoginAsClient names the add-in with:
// a GUID in registry form without braces.
constexpr wchar_t AddinClientId[] = L"985D69BA-E484-4C63-9C62-BD47207AE7B1";

// The three numbers that IVaultQueryGate::Authorize takes, in this order,
// before direct SQL is allowed.
constexpr long QueryAuthorisation1 = 525327475;
constexpr long QueryAuthorisation2 = 1141415387;
constexpr long QueryAuthorisation3 = 779811678;

} // namespace VaultClientDefaults

// ---------------------------------------------------------------------------
// Classes and interfaces with their identifiers (__uuidof).

class VaultConnection;   // the vault object: one per connection
class LanguageService;   // the text service
struct IVaultSession;
struct IVaultSession2;
struct IVaultClientLogin;
struct IVaultQueryGate;
struct IVaultSqlQuery;
struct IVaultRecordset;
struct IVaultSessionInfo;
struct IVaultItem;
struct IVaultFile;
struct IVaultDocument;
struct IVaultFolder;
struct IVaultVersionList;
struct IVaultPosition;
struct IVaultVariableSet;
struct IVaultVariableMap;
struct IVaultAttributeMapping;
struct IVaultShellVersion;
struct ILanguageStrings;
struct ILanguageStringsEx;

__CRT_UUID_DECL(VaultConnection, 0x7a32e6d4, 0xa0c4, 0x4c95, 0xa8, 0x32, 0xff, 0xc2, 0xc4, 0xa8, 0x47, 0xd0)
__CRT_UUID_DECL(LanguageService, 0x2d679eda, 0x1515, 0x450f, 0xb4, 0xd5, 0x3b, 0x6f, 0xea, 0x8c, 0x0d, 0x7f)
__CRT_UUID_DECL(IVaultSession, 0x5024714f, 0xa704, 0x4fdf, 0xbf, 0x82, 0xb9, 0xd9, 0x88, 0xf2, 0xb9, 0x72)
__CRT_UUID_DECL(IVaultSession2, 0xb1ba6bae, 0xff85, 0x4b56, 0x9e, 0x1d, 0x11, 0xa4, 0x03, 0x65, 0xce, 0xf9)
__CRT_UUID_DECL(IVaultClientLogin, 0xc3e64c72, 0xd75b, 0x4ffc, 0x99, 0x54, 0x0a, 0x67, 0x73, 0xbd, 0xfc, 0x21)
__CRT_UUID_DECL(IVaultQueryGate, 0xf405d433, 0x5dbd, 0x4237, 0x85, 0xa0, 0x4d, 0xf1, 0x0e, 0xaa, 0x4e, 0x68)
__CRT_UUID_DECL(IVaultSqlQuery, 0xdcaf0642, 0x7ccf, 0x40ef, 0xad, 0xa1, 0x7b, 0x2b, 0xb9, 0x11, 0xd8, 0xc4)
__CRT_UUID_DECL(IVaultRecordset, 0x8a257d9b, 0xf0e1, 0x4881, 0x8f, 0x57, 0x8c, 0x49, 0xbc, 0x8a, 0xc4, 0xcf)
__CRT_UUID_DECL(IVaultSessionInfo, 0xe67de7d9, 0xa88f, 0x4a93, 0x98, 0x0e, 0xa6, 0xb5, 0x37, 0xc2, 0x75, 0xa5)
__CRT_UUID_DECL(IVaultItem, 0x70b1af28, 0xa0da, 0x4399, 0xb4, 0x69, 0x4f, 0x78, 0x0e, 0x01, 0x09, 0xe4)
__CRT_UUID_DECL(IVaultFile, 0xaf7271e9, 0x13a7, 0x4b5b, 0xa6, 0xc3, 0xee, 0xcd, 0x51, 0x94, 0x9a, 0xde)
__CRT_UUID_DECL(IVaultDocument, 0xca5373af, 0x6fae, 0x49ac, 0x85, 0x9b, 0xa7, 0x81, 0xd4, 0x94, 0x40, 0xde)
__CRT_UUID_DECL(IVaultFolder, 0x61577d4e, 0x8f36, 0x4ed8, 0xaa, 0xf9, 0x23, 0xf7, 0x85, 0xef, 0xfd, 0x51)
__CRT_UUID_DECL(IVaultVersionList, 0x96c3d963, 0x491d, 0x4115, 0xa4, 0xb1, 0xca, 0x74, 0x1b, 0xb1, 0xbe, 0x48)
__CRT_UUID_DECL(IVaultPosition, 0xb7e68ee4, 0xb947, 0x4bcc, 0x80, 0xb0, 0x59, 0x44, 0xe9, 0xb5, 0x96, 0xd6)
__CRT_UUID_DECL(IVaultVariableSet, 0x4e4cc5f6, 0x1b50, 0x4f3c, 0x90, 0xc2, 0xa9, 0x98, 0x0d, 0x4b, 0xf1, 0xe2)
__CRT_UUID_DECL(IVaultVariableMap, 0xc0694c2a, 0x2abe, 0x49d9, 0x87, 0x66, 0x12, 0x7c, 0x70, 0x88, 0xab, 0x7a)
__CRT_UUID_DECL(IVaultAttributeMapping, 0xd31534fc, 0xf089, 0x4e94, 0x85, 0x08, 0x29, 0x02, 0x6a, 0x43, 0xf1, 0xf6)
__CRT_UUID_DECL(IVaultShellVersion, 0x16ab3930, 0xcb92, 0x4c51, 0xb6, 0xa5, 0x54, 0x3b, 0x2c, 0x44, 0x6a, 0x30)
__CRT_UUID_DECL(ILanguageStrings, 0x0b569e43, 0x0beb, 0x4b18, 0x9d, 0xdd, 0x53, 0xf4, 0x30, 0x17, 0x99, 0xac)
__CRT_UUID_DECL(ILanguageStringsEx, 0xea2ce12b, 0x65fb, 0x49be, 0x93, 0xac, 0x4b, 0x2d, 0xd7, 0x02, 0xdf, 0xdb)

_COM_SMARTPTR_TYPEDEF(IVaultSession, __uuidof(IVaultSession));
_COM_SMARTPTR_TYPEDEF(IVaultSession2, __uuidof(IVaultSession2));
_COM_SMARTPTR_TYPEDEF(IVaultClientLogin, __uuidof(IVaultClientLogin));
_COM_SMARTPTR_TYPEDEF(IVaultQueryGate, __uuidof(IVaultQueryGate));
_COM_SMARTPTR_TYPEDEF(IVaultSqlQuery, __uuidof(IVaultSqlQuery));
_COM_SMARTPTR_TYPEDEF(IVaultRecordset, __uuidof(IVaultRecordset));
_COM_SMARTPTR_TYPEDEF(IVaultSessionInfo, __uuidof(IVaultSessionInfo));
_COM_SMARTPTR_TYPEDEF(IVaultItem, __uuidof(IVaultItem));
_COM_SMARTPTR_TYPEDEF(IVaultFile, __uuidof(IVaultFile));
_COM_SMARTPTR_TYPEDEF(IVaultDocument, __uuidof(IVaultDocument));
_COM_SMARTPTR_TYPEDEF(IVaultFolder, __uuidof(IVaultFolder));
_COM_SMARTPTR_TYPEDEF(IVaultVersionList, __uuidof(IVaultVersionList));
_COM_SMARTPTR_TYPEDEF(IVaultPosition, __uuidof(IVaultPosition));
_COM_SMARTPTR_TYPEDEF(IVaultVariableSet, __uuidof(IVaultVariableSet));
_COM_SMARTPTR_TYPEDEF(IVaultVariableMap, __uuidof(IVaultVariableMap));
_COM_SMARTPTR_TYPEDEF(IVaultAttributeMapping, __uuidof(IVaultAttributeMapping));
_COM_SMARTPTR_TYPEDEF(IVaultShellVersion, __uuidof(IVaultShellVersion));
_COM_SMARTPTR_TYPEDEF(ILanguageStrings, __uuidof(ILanguageStrings));
_COM_SMARTPTR_TYPEDEF(ILanguageStringsEx, __uuidof(ILanguageStringsEx));

// ---------------------------------------------------------------------------
// Interfaces. Window handles cross as 32-bit values (the handle's low 32 bits).

// Base of the vault's objects: files, folders, users, workflow states and the
// session item.
struct IVaultItem : IUnknown {
    virtual HRESULT __stdcall raw_GetId(long* id) = 0;
    virtual HRESULT __stdcall raw_GetName(BSTR* name) = 0;

    long GetId();
    _bstr_t GetName();
};

// Session interface 1 of the VaultConnection object.
struct IVaultSession : IUnknown {
    // The name of the vault that holds a file path or a folder path (ending in
    // a backslash); E_KIV_KEY_NOT_FOUND when the path lies in no vault.
    virtual HRESULT __stdcall raw_GetVaultNameForPath(BSTR path, BSTR* vaultName) = 0;
    virtual HRESULT __stdcall raw_Login(BSTR vaultName, long hwndParent) = 0;
    // Fills the folder, then the file. E_KIV_FILE_NOT_FOUND: no vault file at
    // the path; E_KIV_PERMISSION_DENIED: the user may not see it.
    virtual HRESULT __stdcall raw_GetFileAndFolder(BSTR path, IVaultItem** folder, IVaultFile** file) = 0;
    virtual HRESULT __stdcall raw_GetRootFolderPath(BSTR* rootPath) = 0;
    virtual HRESULT __stdcall raw_GetErrorText(HRESULT error, long reserved, BSTR* text) = 0;

    _bstr_t GetVaultNameForPath(_bstr_t path);
    HRESULT Login(_bstr_t vaultName, long hwndParent);
    HRESULT GetFileAndFolder(_bstr_t path, IVaultItem** folder, IVaultFile** file);
    _bstr_t GetRootFolderPath();
    _bstr_t GetErrorText(HRESULT error, long reserved);
};

// Session interface 2 of the same object.
struct IVaultSession2 : IUnknown {
    virtual HRESULT __stdcall raw_GetVaultNameForPath(BSTR path, BSTR* vaultName) = 0;
    virtual HRESULT __stdcall raw_Login(BSTR vaultName, long hwndParent) = 0;
    virtual HRESULT __stdcall raw_GetFileAndFolder(BSTR path, IVaultFolder** folder, IVaultDocument** document) = 0;
    virtual HRESULT __stdcall raw_GetClientVersion(long* major, long* minor) = 0;
    virtual HRESULT __stdcall raw_GetErrorText(HRESULT error, long reserved, BSTR* text) = 0;

    _bstr_t GetVaultNameForPath(_bstr_t path);
    HRESULT Login(_bstr_t vaultName, long hwndParent);
    HRESULT GetFileAndFolder(_bstr_t path, IVaultFolder** folder, IVaultDocument** document);
    HRESULT GetClientVersion(long* major, long* minor);
    _bstr_t GetErrorText(HRESULT error, long reserved);
};

// Login that names the calling add-in by its client id.
struct IVaultClientLogin : IUnknown {
    virtual HRESULT __stdcall raw_LoginAsClient(BSTR clientId, BSTR vaultName, long hwndParent) = 0;

    HRESULT LoginAsClient(_bstr_t clientId, _bstr_t vaultName, long hwndParent);
};

// Authorisation for direct SQL: three numbers, one per call, in order.
struct IVaultQueryGate : IUnknown {
    virtual HRESULT __stdcall raw_Authorize(long code) = 0;

    HRESULT Authorize(long code);
};

// A batch of stored-procedure calls; the result object, possibly none,
// answers IVaultRecordset.
struct IVaultSqlQuery : IUnknown {
    virtual HRESULT __stdcall raw_ExecuteSql(BSTR batch, IUnknown** result) = 0;

    IUnknownPtr ExecuteSql(_bstr_t batch);
};

// The rows of a batch's result, one result set after the other. Columns are
// counted from 1.
struct IVaultRecordset : IUnknown {
    // S_OK with VARIANT_TRUE: moved onto a row. S_FALSE with VARIANT_FALSE:
    // no (further) row in the current result set.
    virtual HRESULT __stdcall raw_NextRow(VARIANT_BOOL* hasRow) = 0;
    // more: VARIANT_TRUE when moved to the next result set, 0 when none is left.
    virtual HRESULT __stdcall raw_NextResultSet(VARIANT_BOOL* more) = 0;
    virtual HRESULT __stdcall raw_GetString(long column, BSTR* value) = 0;
    virtual HRESULT __stdcall raw_GetDate(long column, DATE* value) = 0;
    virtual HRESULT __stdcall raw_GetBool(long column, VARIANT_BOOL* value) = 0;

    HRESULT NextRow(VARIANT_BOOL* hasRow);
    HRESULT NextResultSet(VARIANT_BOOL* more);
    _bstr_t GetString(long column);
    DATE GetDate(long column);
    VARIANT_BOOL GetBool(long column);
};

// The item whose id names the connection to the vault's SQL procedures.
struct IVaultSessionInfo : IUnknown {
    virtual HRESULT __stdcall raw_GetSessionItem(IVaultItem** item) = 0;

    IVaultItemPtr GetSessionItem();
};

// A vault file as IVaultSession::GetFileAndFolder gives it. Its name is
// IVaultItem::GetName: the name as its folder knows it.
struct IVaultFile : IVaultItem {
    virtual HRESULT __stdcall raw_IsCheckedOut(VARIANT_BOOL* checkedOut) = 0;
    // Empty when the file is not checked out.
    virtual HRESULT __stdcall raw_GetCheckedOutOnComputer(BSTR* computer) = 0;
    virtual HRESULT __stdcall raw_GetCheckedOutFolderId(long* folderId) = 0;
    // Null, with success, when nobody holds the file.
    virtual HRESULT __stdcall raw_GetCheckedOutBy(IVaultItem** user) = 0;
    // Empty when the file is not checked out.
    virtual HRESULT __stdcall raw_GetCheckedOutPath(BSTR* path) = 0;
    virtual HRESULT __stdcall raw_GetCurrentState(IVaultItem** state) = 0;
    // folderId: VT_I4 holding the folder's id; -1 when the folder has no local copy.
    virtual HRESULT __stdcall raw_GetLocalVersion(VARIANT folderId, long* version) = 0;
    virtual HRESULT __stdcall raw_GetLatestVersion(long* version) = 0;
    virtual HRESULT __stdcall raw_CheckOut(long folderId, long hwndParent, long flags) = 0;
    // version 0: the latest; target: VT_BSTR local path; flags 1: overwrite
    // the local copy without asking; reserved: null.
    virtual HRESULT __stdcall raw_GetFileCopy(long hwndParent, long version, VARIANT target, long flags,
                                             BSTR reserved) = 0;

    VARIANT_BOOL IsCheckedOut();
    _bstr_t GetCheckedOutOnComputer();
    long GetCheckedOutFolderId();
    IVaultItemPtr GetCheckedOutBy();
    _bstr_t GetCheckedOutPath();
    IVaultItemPtr GetCurrentState();
    long GetLocalVersion(const _variant_t& folderId);
    long GetLatestVersion();
    HRESULT CheckOut(long folderId, long hwndParent, long flags);
    HRESULT GetFileCopy(long hwndParent, long version, const _variant_t& target, long flags, _bstr_t reserved);
};

// A vault file as IVaultSession2::GetFileAndFolder gives it.
struct IVaultDocument : IUnknown {
    // Nonzero when anybody has the file checked out; the add-in passes 0, 0, 0.
    virtual HRESULT __stdcall raw_IsCheckedOut(long reserved1, long reserved2, long reserved3,
                                               VARIANT_BOOL* checkedOut) = 0;
    // Nonzero when the file is checked out into that folder on this computer.
    virtual HRESULT __stdcall raw_IsCheckedOutIn(long folderId, VARIANT_BOOL* checkedOutIn) = 0;
    virtual HRESULT __stdcall raw_CheckOut(IVaultFolder* folder, long hwndParent) = 0;
    virtual HRESULT __stdcall raw_GetName(BSTR* name) = 0;
    virtual HRESULT __stdcall raw_GetVersions(IVaultVersionList** versions) = 0;
    virtual HRESULT __stdcall raw_GetVariables(BSTR configuration, IVaultVariableSet** variables) = 0;

    VARIANT_BOOL IsCheckedOut(long reserved1, long reserved2, long reserved3);
    VARIANT_BOOL IsCheckedOutIn(long folderId);
    HRESULT CheckOut(IVaultFolder* folder, long hwndParent);
    _bstr_t GetName();
    IVaultVersionListPtr GetVersions();
    IVaultVariableSetPtr GetVariables(_bstr_t configuration);
};

// A vault folder as IVaultSession2::GetFileAndFolder gives it. The folder
// object also answers IShellFolder for the vault's shell verbs.
struct IVaultFolder : IUnknown {
    virtual HRESULT __stdcall raw_GetFolderId(long* folderId) = 0;

    long GetFolderId();
};

// A file's versions in the vault's order.
struct IVaultVersionList : IUnknown {
    virtual HRESULT __stdcall raw_GetHeadPosition(IVaultPosition** position) = 0;
    // Gives the version at the position and advances the position. comment is
    // null or empty when the version has none; extra1 and extra2 carry
    // nothing the add-in uses.
    virtual HRESULT __stdcall raw_GetNext(IVaultPosition* position, long* version, BSTR* comment, long* extra1,
                                          long* extra2) = 0;

    IVaultPositionPtr GetHeadPosition();
    HRESULT GetNext(IVaultPosition* position, long* version, BSTR* comment, long* extra1, long* extra2);
};

// A position in a list of the vault; nonzero IsNull at the end.
struct IVaultPosition : IUnknown {
    virtual HRESULT __stdcall raw_IsNull(VARIANT_BOOL* isNull) = 0;

    VARIANT_BOOL IsNull();
};

// A file's data-card variables.
struct IVaultVariableSet : IUnknown {
    // count maps in an array from the COM task allocator; the caller
    // releases each map and frees the array with CoTaskMemFree.
    virtual HRESULT __stdcall raw_GetAttributeMaps(long folderId, long* count, IVaultVariableMap*** maps) = 0;

    HRESULT GetAttributeMaps(long folderId, long* count, IVaultVariableMap*** maps);
};

// One data-card variable: its block-attribute mappings and its value per layout.
struct IVaultVariableMap : IUnknown {
    virtual HRESULT __stdcall raw_GetHeadPosition(IVaultPosition** position) = 0;
    // Gives the mapping at the position and advances the position.
    virtual HRESULT __stdcall raw_GetNext(IVaultPosition* position, IVaultAttributeMapping** mapping) = 0;
    virtual HRESULT __stdcall raw_GetValue(BSTR layoutName, VARIANT* value) = 0;

    IVaultPositionPtr GetHeadPosition();
    IVaultAttributeMappingPtr GetNext(IVaultPosition* position);
    _variant_t GetValue(_bstr_t layoutName);
};

// A block name and an attribute tag pattern that a variable is written to.
struct IVaultAttributeMapping : IUnknown {
    virtual HRESULT __stdcall raw_GetBlockName(BSTR* blockName) = 0;
    virtual HRESULT __stdcall raw_GetAttributeName(BSTR* attributeName) = 0;

    _bstr_t GetBlockName();
    _bstr_t GetAttributeName();
};

// On a vault folder's IShellFolder: fetches a version of a file (given by its
// item id list relative to the folder) into the folder's local path.
struct IVaultShellVersion : IUnknown {
    virtual HRESULT __stdcall raw_GetVersion(long reserved, LPCITEMIDLIST item, unsigned long version) = 0;

    HRESULT GetVersion(long reserved, LPCITEMIDLIST item, unsigned long version);
};

// Translated texts of the LanguageService class.
struct ILanguageStrings : IUnknown {
    // Opens a module's string table or a section of texts for an application.
    virtual HRESULT __stdcall raw_Open(BSTR application, BSTR moduleOrSection) = 0;
    // A text of the opened module table; fails when there is none.
    virtual HRESULT __stdcall raw_GetString(long id, BSTR* text) = 0;
    // A text under a key of the opened section; null when there is none.
    virtual HRESULT __stdcall raw_GetSectionString(long id, BSTR key, BSTR* text) = 0;

    HRESULT Open(_bstr_t application, _bstr_t moduleOrSection);
    _bstr_t GetString(long id);
    _bstr_t GetSectionString(long id, _bstr_t key);
};

struct ILanguageStringsEx : ILanguageStrings {
    // Opens a section together with the arguments its texts are formatted with.
    virtual HRESULT __stdcall raw_OpenWithArguments(BSTR application, BSTR section, BSTR arguments) = 0;

    HRESULT OpenWithArguments(_bstr_t application, _bstr_t section, _bstr_t arguments);
};

// ---------------------------------------------------------------------------
// Wrapper bodies.

namespace VaultClientWrappers {

inline void Check(HRESULT hr, IUnknown* object, REFIID iid)
{
    if (FAILED(hr))
        _com_issue_errorex(hr, object, iid);
}

} // namespace VaultClientWrappers

#define VAULT_CLIENT_CHECK(hr) VaultClientWrappers::Check((hr), this, __uuidof(this))

inline long IVaultItem::GetId()
{
    long result = 0;
    VAULT_CLIENT_CHECK(raw_GetId(&result));
    return result;
}

inline _bstr_t IVaultItem::GetName()
{
    BSTR result = nullptr;
    VAULT_CLIENT_CHECK(raw_GetName(&result));
    return _bstr_t(result, false);
}

inline _bstr_t IVaultSession::GetVaultNameForPath(_bstr_t path)
{
    BSTR result = nullptr;
    VAULT_CLIENT_CHECK(raw_GetVaultNameForPath(path, &result));
    return _bstr_t(result, false);
}

inline HRESULT IVaultSession::Login(_bstr_t vaultName, long hwndParent)
{
    HRESULT hr = raw_Login(vaultName, hwndParent);
    VAULT_CLIENT_CHECK(hr);
    return hr;
}

inline HRESULT IVaultSession::GetFileAndFolder(_bstr_t path, IVaultItem** folder, IVaultFile** file)
{
    HRESULT hr = raw_GetFileAndFolder(path, folder, file);
    VAULT_CLIENT_CHECK(hr);
    return hr;
}

inline _bstr_t IVaultSession::GetRootFolderPath()
{
    BSTR result = nullptr;
    VAULT_CLIENT_CHECK(raw_GetRootFolderPath(&result));
    return _bstr_t(result, false);
}

inline _bstr_t IVaultSession::GetErrorText(HRESULT error, long reserved)
{
    BSTR result = nullptr;
    VAULT_CLIENT_CHECK(raw_GetErrorText(error, reserved, &result));
    return _bstr_t(result, false);
}

inline _bstr_t IVaultSession2::GetVaultNameForPath(_bstr_t path)
{
    BSTR result = nullptr;
    VAULT_CLIENT_CHECK(raw_GetVaultNameForPath(path, &result));
    return _bstr_t(result, false);
}

inline HRESULT IVaultSession2::Login(_bstr_t vaultName, long hwndParent)
{
    HRESULT hr = raw_Login(vaultName, hwndParent);
    VAULT_CLIENT_CHECK(hr);
    return hr;
}

inline HRESULT IVaultSession2::GetFileAndFolder(_bstr_t path, IVaultFolder** folder, IVaultDocument** document)
{
    HRESULT hr = raw_GetFileAndFolder(path, folder, document);
    VAULT_CLIENT_CHECK(hr);
    return hr;
}

inline HRESULT IVaultSession2::GetClientVersion(long* major, long* minor)
{
    HRESULT hr = raw_GetClientVersion(major, minor);
    VAULT_CLIENT_CHECK(hr);
    return hr;
}

inline _bstr_t IVaultSession2::GetErrorText(HRESULT error, long reserved)
{
    BSTR result = nullptr;
    VAULT_CLIENT_CHECK(raw_GetErrorText(error, reserved, &result));
    return _bstr_t(result, false);
}

inline HRESULT IVaultClientLogin::LoginAsClient(_bstr_t clientId, _bstr_t vaultName, long hwndParent)
{
    HRESULT hr = raw_LoginAsClient(clientId, vaultName, hwndParent);
    VAULT_CLIENT_CHECK(hr);
    return hr;
}

inline HRESULT IVaultQueryGate::Authorize(long code)
{
    HRESULT hr = raw_Authorize(code);
    VAULT_CLIENT_CHECK(hr);
    return hr;
}

inline IUnknownPtr IVaultSqlQuery::ExecuteSql(_bstr_t batch)
{
    IUnknown* result = nullptr;
    VAULT_CLIENT_CHECK(raw_ExecuteSql(batch, &result));
    return IUnknownPtr(result, false);
}

inline HRESULT IVaultRecordset::NextRow(VARIANT_BOOL* hasRow)
{
    HRESULT hr = raw_NextRow(hasRow);
    VAULT_CLIENT_CHECK(hr);
    return hr;
}

inline HRESULT IVaultRecordset::NextResultSet(VARIANT_BOOL* more)
{
    HRESULT hr = raw_NextResultSet(more);
    VAULT_CLIENT_CHECK(hr);
    return hr;
}

inline _bstr_t IVaultRecordset::GetString(long column)
{
    BSTR result = nullptr;
    VAULT_CLIENT_CHECK(raw_GetString(column, &result));
    return _bstr_t(result, false);
}

inline DATE IVaultRecordset::GetDate(long column)
{
    DATE result = 0;
    VAULT_CLIENT_CHECK(raw_GetDate(column, &result));
    return result;
}

inline VARIANT_BOOL IVaultRecordset::GetBool(long column)
{
    VARIANT_BOOL result = VARIANT_FALSE;
    VAULT_CLIENT_CHECK(raw_GetBool(column, &result));
    return result;
}

inline IVaultItemPtr IVaultSessionInfo::GetSessionItem()
{
    IVaultItem* result = nullptr;
    VAULT_CLIENT_CHECK(raw_GetSessionItem(&result));
    return IVaultItemPtr(result, false);
}

inline VARIANT_BOOL IVaultFile::IsCheckedOut()
{
    VARIANT_BOOL result = VARIANT_FALSE;
    VAULT_CLIENT_CHECK(raw_IsCheckedOut(&result));
    return result;
}

inline _bstr_t IVaultFile::GetCheckedOutOnComputer()
{
    BSTR result = nullptr;
    VAULT_CLIENT_CHECK(raw_GetCheckedOutOnComputer(&result));
    return _bstr_t(result, false);
}

inline long IVaultFile::GetCheckedOutFolderId()
{
    long result = 0;
    VAULT_CLIENT_CHECK(raw_GetCheckedOutFolderId(&result));
    return result;
}

inline IVaultItemPtr IVaultFile::GetCheckedOutBy()
{
    IVaultItem* result = nullptr;
    VAULT_CLIENT_CHECK(raw_GetCheckedOutBy(&result));
    return IVaultItemPtr(result, false);
}

inline _bstr_t IVaultFile::GetCheckedOutPath()
{
    BSTR result = nullptr;
    VAULT_CLIENT_CHECK(raw_GetCheckedOutPath(&result));
    return _bstr_t(result, false);
}

inline IVaultItemPtr IVaultFile::GetCurrentState()
{
    IVaultItem* result = nullptr;
    VAULT_CLIENT_CHECK(raw_GetCurrentState(&result));
    return IVaultItemPtr(result, false);
}

inline long IVaultFile::GetLocalVersion(const _variant_t& folderId)
{
    long result = 0;
    VAULT_CLIENT_CHECK(raw_GetLocalVersion(folderId, &result));
    return result;
}

inline long IVaultFile::GetLatestVersion()
{
    long result = 0;
    VAULT_CLIENT_CHECK(raw_GetLatestVersion(&result));
    return result;
}

inline HRESULT IVaultFile::CheckOut(long folderId, long hwndParent, long flags)
{
    HRESULT hr = raw_CheckOut(folderId, hwndParent, flags);
    VAULT_CLIENT_CHECK(hr);
    return hr;
}

inline HRESULT IVaultFile::GetFileCopy(long hwndParent, long version, const _variant_t& target, long flags,
                                       _bstr_t reserved)
{
    HRESULT hr = raw_GetFileCopy(hwndParent, version, target, flags, reserved);
    VAULT_CLIENT_CHECK(hr);
    return hr;
}

inline VARIANT_BOOL IVaultDocument::IsCheckedOut(long reserved1, long reserved2, long reserved3)
{
    VARIANT_BOOL result = VARIANT_FALSE;
    VAULT_CLIENT_CHECK(raw_IsCheckedOut(reserved1, reserved2, reserved3, &result));
    return result;
}

inline VARIANT_BOOL IVaultDocument::IsCheckedOutIn(long folderId)
{
    VARIANT_BOOL result = VARIANT_FALSE;
    VAULT_CLIENT_CHECK(raw_IsCheckedOutIn(folderId, &result));
    return result;
}

inline HRESULT IVaultDocument::CheckOut(IVaultFolder* folder, long hwndParent)
{
    HRESULT hr = raw_CheckOut(folder, hwndParent);
    VAULT_CLIENT_CHECK(hr);
    return hr;
}

inline _bstr_t IVaultDocument::GetName()
{
    BSTR result = nullptr;
    VAULT_CLIENT_CHECK(raw_GetName(&result));
    return _bstr_t(result, false);
}

inline IVaultVersionListPtr IVaultDocument::GetVersions()
{
    IVaultVersionList* result = nullptr;
    VAULT_CLIENT_CHECK(raw_GetVersions(&result));
    return IVaultVersionListPtr(result, false);
}

inline IVaultVariableSetPtr IVaultDocument::GetVariables(_bstr_t configuration)
{
    IVaultVariableSet* result = nullptr;
    VAULT_CLIENT_CHECK(raw_GetVariables(configuration, &result));
    return IVaultVariableSetPtr(result, false);
}

inline long IVaultFolder::GetFolderId()
{
    long result = 0;
    VAULT_CLIENT_CHECK(raw_GetFolderId(&result));
    return result;
}

inline IVaultPositionPtr IVaultVersionList::GetHeadPosition()
{
    IVaultPosition* result = nullptr;
    VAULT_CLIENT_CHECK(raw_GetHeadPosition(&result));
    return IVaultPositionPtr(result, false);
}

inline HRESULT IVaultVersionList::GetNext(IVaultPosition* position, long* version, BSTR* comment, long* extra1,
                                          long* extra2)
{
    HRESULT hr = raw_GetNext(position, version, comment, extra1, extra2);
    VAULT_CLIENT_CHECK(hr);
    return hr;
}

inline VARIANT_BOOL IVaultPosition::IsNull()
{
    VARIANT_BOOL result = VARIANT_FALSE;
    VAULT_CLIENT_CHECK(raw_IsNull(&result));
    return result;
}

inline HRESULT IVaultVariableSet::GetAttributeMaps(long folderId, long* count, IVaultVariableMap*** maps)
{
    HRESULT hr = raw_GetAttributeMaps(folderId, count, maps);
    VAULT_CLIENT_CHECK(hr);
    return hr;
}

inline IVaultPositionPtr IVaultVariableMap::GetHeadPosition()
{
    IVaultPosition* result = nullptr;
    VAULT_CLIENT_CHECK(raw_GetHeadPosition(&result));
    return IVaultPositionPtr(result, false);
}

inline IVaultAttributeMappingPtr IVaultVariableMap::GetNext(IVaultPosition* position)
{
    IVaultAttributeMapping* result = nullptr;
    VAULT_CLIENT_CHECK(raw_GetNext(position, &result));
    return IVaultAttributeMappingPtr(result, false);
}

inline _variant_t IVaultVariableMap::GetValue(_bstr_t layoutName)
{
    VARIANT result;
    VariantInit(&result);
    VAULT_CLIENT_CHECK(raw_GetValue(layoutName, &result));
    return _variant_t(result, false);
}

inline _bstr_t IVaultAttributeMapping::GetBlockName()
{
    BSTR result = nullptr;
    VAULT_CLIENT_CHECK(raw_GetBlockName(&result));
    return _bstr_t(result, false);
}

inline _bstr_t IVaultAttributeMapping::GetAttributeName()
{
    BSTR result = nullptr;
    VAULT_CLIENT_CHECK(raw_GetAttributeName(&result));
    return _bstr_t(result, false);
}

inline HRESULT IVaultShellVersion::GetVersion(long reserved, LPCITEMIDLIST item, unsigned long version)
{
    HRESULT hr = raw_GetVersion(reserved, item, version);
    VAULT_CLIENT_CHECK(hr);
    return hr;
}

inline HRESULT ILanguageStrings::Open(_bstr_t application, _bstr_t moduleOrSection)
{
    HRESULT hr = raw_Open(application, moduleOrSection);
    VAULT_CLIENT_CHECK(hr);
    return hr;
}

inline _bstr_t ILanguageStrings::GetString(long id)
{
    BSTR result = nullptr;
    VAULT_CLIENT_CHECK(raw_GetString(id, &result));
    return _bstr_t(result, false);
}

inline _bstr_t ILanguageStrings::GetSectionString(long id, _bstr_t key)
{
    BSTR result = nullptr;
    VAULT_CLIENT_CHECK(raw_GetSectionString(id, key, &result));
    return _bstr_t(result, false);
}

inline HRESULT ILanguageStringsEx::OpenWithArguments(_bstr_t application, _bstr_t section, _bstr_t arguments)
{
    HRESULT hr = raw_OpenWithArguments(application, section, arguments);
    VAULT_CLIENT_CHECK(hr);
    return hr;
}

#undef VAULT_CLIENT_CHECK
