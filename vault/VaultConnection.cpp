// Connecting to the vault client and finding the vault record behind a path.
//
// Every lookup builds a connection of its own: a new vault client object, the
// vault of the path, the offline test, a login with the host's main window as
// owner of any login dialog, then the objects the caller needs. Nothing is
// cached between calls.
#include "framework/QuarvelAcadApp.h"

#include <ole2.h>
#include <shlwapi.h>

#include "framework/AppMessageBox.h"
#include "framework/RunningObject.h"
#include "framework/TranslatedTexts.h"
#include "vault/VaultLogin.h"
#include "vault/VaultClientKeys.h"
#include "vault/VaultRegistry.h"

namespace {

// A new vault client object, running, asked for the session interface `iid`.
template <class SessionPtr>
bool ConnectSession(SessionPtr& session, const IID& iid)
{
    session = nullptr;
    void* raw = nullptr;
    if (FAILED(CreateRunningObject(__uuidof(VaultConnection), iid, &raw))) {
        AppMessageBox(TranslateText(Txt::NoVaultInterface), MB_OK | MB_ICONINFORMATION);
        return false;
    }
    session.Attach(static_cast<typename SessionPtr::Interface*>(raw));
    return true;
}

// The host's main window as the 32-bit value the vault client takes.
long LoginWindow(HWND mainWnd)
{
    return HandleToLong(mainWnd);
}

// The vault that holds `path`. A path in no vault, and with throwOnError false
// any other failure, empties the session and answers false.
template <class SessionPtr>
bool QueryVaultName(SessionPtr& session, const _bstr_t& path, bool throwOnError, _bstr_t& vaultName)
{
    BSTR rawName = nullptr;
    const HRESULT hr = session->raw_GetVaultNameForPath(path, &rawName);
    vaultName = _bstr_t(rawName, false);
    if (FAILED(hr)) {
        if (hr != E_KIV_KEY_NOT_FOUND && throwOnError)
            _com_issue_error(hr);
        session = nullptr;
        return false;
    }
    return true;
}

// The folder and the file of `path`, the folder filled first. A file that is
// not found or not visible, and with throwOnError false any other failure,
// empties the session and answers false.
template <class SessionPtr, class FolderPtr, class FilePtr>
bool QueryFileAndFolder(SessionPtr& session, const _bstr_t& path, bool throwOnError, FolderPtr& folder,
                        FilePtr& file)
{
    folder = nullptr;
    file = nullptr;
    typename FolderPtr::Interface* rawFolder = nullptr;
    typename FilePtr::Interface* rawFile = nullptr;
    const HRESULT hr = session->raw_GetFileAndFolder(path, &rawFolder, &rawFile);
    folder.Attach(rawFolder);
    file.Attach(rawFile);
    if (FAILED(hr)) {
        if (hr != E_KIV_FILE_NOT_FOUND && hr != E_KIV_PERMISSION_DENIED && throwOnError)
            _com_issue_error(hr);
        session = nullptr;
        return false;
    }
    return true;
}

// The query authorisation numbers: secrets, wiped however the scope is left
// (a refused Authorize raises).
struct WipedNumbers {
    long values[3] = {};
    WipedNumbers() = default;
    WipedNumbers(const WipedNumbers&) = delete;
    WipedNumbers& operator=(const WipedNumbers&) = delete;
    ~WipedNumbers() { SecureZeroMemory(values, sizeof(values)); }
};

} // namespace

bool QuarvelAcadApp::OpenVaultConnection(IVaultSessionPtr& session)
{
    return ConnectSession(session, __uuidof(IVaultSession));
}

bool QuarvelAcadApp::OpenVaultConnection(IVaultSession2Ptr& session)
{
    return ConnectSession(session, __uuidof(IVaultSession2));
}

void QuarvelAcadApp::LoginVaultClient(IUnknown* session, const _bstr_t& vaultName)
{
    if (!session)
        _com_issue_error(E_POINTER);
    IVaultClientLogin* login = nullptr;
    const HRESULT hr = session->QueryInterface(__uuidof(IVaultClientLogin), reinterpret_cast<void**>(&login));
    if (hr == E_NOINTERFACE)
        return;   // a vault client without this interface needs no login
    if (FAILED(hr))
        _com_issue_error(hr);
    IVaultClientLoginPtr loginPtr(login, false);
    loginPtr->LoginAsClient(ReadAddinClientId(), vaultName, LoginWindow(m_mainWnd));
}

bool QuarvelAcadApp::GetVaultFile(CString path, IVaultSessionPtr& session, IVaultItemPtr& folder,
                                  IVaultFilePtr& file, bool throwOnError)
{
    if (!OpenVaultConnection(session))
        return false;
    const _bstr_t bstrPath(static_cast<const wchar_t*>(path));

    _bstr_t vaultName;
    if (!QueryVaultName(session, bstrPath, throwOnError, vaultName))
        return false;

    // An offline vault ends the lookup before any login; the session stays set.
    if (IsVaultOffline(vaultName))
        return false;

    if (FAILED(session->raw_Login(vaultName, LoginWindow(m_mainWnd)))) {
        session = nullptr;
        return false;
    }

    if (!QueryFileAndFolder(session, bstrPath, throwOnError, folder, file))
        return false;
    if (!file) {
        session = nullptr;
        return false;
    }
    return true;
}

bool QuarvelAcadApp::GetVaultDocument(CString path, IVaultSession2Ptr& session, IVaultFolderPtr& folder,
                                      IVaultDocumentPtr& document, bool throwOnError)
{
    if (!OpenVaultConnection(session))
        return false;
    const _bstr_t bstrPath(static_cast<const wchar_t*>(path));

    _bstr_t vaultName;
    if (!QueryVaultName(session, bstrPath, throwOnError, vaultName))
        return false;

    if (IsVaultOffline(vaultName))
        return false;

    LoginAtLoginStep(*this, session, vaultName);

    // An empty document is the caller's to test.
    return QueryFileAndFolder(session, bstrPath, throwOnError, folder, document);
}

bool QuarvelAcadApp::OpenVaultSqlQuery(const wchar_t* path, IVaultSessionPtr& session, IVaultSqlQuery*& sqlQuery)
{
    if (!OpenVaultConnection(session))
        return false;

    _bstr_t vaultName;
    if (!QueryVaultName(session, _bstr_t(path), true, vaultName))
        return false;

    if (IsVaultOffline(vaultName))
        return false;

    LoginAtLoginStep(*this, session, vaultName);

    IVaultQueryGatePtr gate;
    const HRESULT gateHr = session.QueryInterface(__uuidof(IVaultQueryGate), &gate);
    if (FAILED(gateHr))
        _com_issue_error(gateHr);
    WipedNumbers numbers;
    ReadQueryAuthorisation(numbers.values);
    for (long number : numbers.values)
        gate->Authorize(number);

    const HRESULT queryHr = session->QueryInterface(__uuidof(IVaultSqlQuery), reinterpret_cast<void**>(&sqlQuery));
    if (FAILED(queryHr))
        _com_issue_error(queryHr);
    return true;
}

bool QuarvelAcadApp::GetVersionThroughShell(unsigned long version, const wchar_t* path, IVaultFolderPtr folder)
{
    // The copy of the name lies outside the handler: running out of memory
    // here reaches the caller.
    const _bstr_t fileName(PathFindFileNameW(path));

    LPITEMIDLIST itemIds = nullptr;
    try {
        if (!folder)
            _com_issue_error(E_POINTER);
        IShellFolderPtr shellFolder;
        HRESULT hr = folder.QueryInterface(__uuidof(IShellFolder), &shellFolder);
        if (FAILED(hr))
            _com_issue_error(hr);
        hr = shellFolder->ParseDisplayName(nullptr, nullptr, fileName, nullptr, &itemIds, nullptr);
        if (FAILED(hr))
            _com_issue_error(hr);
        IVaultShellVersionPtr shellVersion;
        hr = shellFolder.QueryInterface(__uuidof(IVaultShellVersion), &shellVersion);
        if (FAILED(hr))
            _com_issue_error(hr);
        shellVersion->GetVersion(0, itemIds, version);
    } catch (const _com_error&) {
        CoTaskMemFree(itemIds);
        return false;
    }
    CoTaskMemFree(itemIds);
    return true;
}
