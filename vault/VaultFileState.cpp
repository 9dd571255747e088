// The vault state of the file behind a local path: its full status, its
// check-out state with its versions, and whether it is checked out here.
#include "framework/QuarvelAcadApp.h"

#include <memory>

#include "framework/AppMessageBox.h"
#include "framework/TranslatedTexts.h"
#include "vault/VaultLogin.h"
#include "vault/VaultErrorMessages.h"
#include "vault/VaultRegistry.h"

bool ComputerNameMatches(const wchar_t* computer, ComputerNameReader readName)
{
    // The name proper has at most 15 characters; a failing read leaves the
    // buffer empty and means "not this computer".
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    // The size is counted in characters, including room for the terminator; the reader updates it.
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    if (!readName(name, &size))
        return false;
    // Terminates the last slot in case the reader fills the buffer without a terminator.
    name[MAX_COMPUTERNAME_LENGTH] = L'\0';
    // A null computer is compared as empty text.
    return lstrcmpiW(computer ? computer : L"", name) == 0;
}

// True only when the file is checked out, on this computer, and into this folder's id. The tests
// run in that order, so a file that is not checked out never triggers a read of the computer name.
bool QuarvelAcadApp::IsCheckedOutHere(IVaultFilePtr file, IVaultItemPtr folder)
{
    if (!file->IsCheckedOut())
        return false;
    const _bstr_t computer = file->GetCheckedOutOnComputer();
    if (!ComputerNameMatches(computer, GetComputerNameW))
        return false;
    const long folderId = folder->GetId();
    return folderId == file->GetCheckedOutFolderId();
}

// Fills each non-null out-pointer from the vault file behind path; a null pointer skips that item
// and its vault call. Any _com_error is shown through GetErrorMessage and gives false, and outputs
// filled before the failure keep their values.
bool QuarvelAcadApp::GetFileStatus(const wchar_t* path, CString* name, CString* stateName, long* localVersion,
                                   long* latestVersion, bool* checkedOut, bool* checkedOutHere,
                                   CString* checkedOutBy, CString* computer, CString* checkedOutPath)
{
    try {
        IVaultSessionPtr session;
        IVaultItemPtr folder;
        IVaultFilePtr file;
        // A failed lookup returns false without any message here.
        if (!GetVaultFile(CString(path), session, folder, file, true))
            return false;

        if (name)
            *name = static_cast<const wchar_t*>(file->GetName());
        if (stateName) {
            IVaultItemPtr state = file->GetCurrentState();
            *stateName = static_cast<const wchar_t*>(state->GetName());   // a missing state raises E_POINTER
        }
        if (localVersion) {
            _variant_t folderId(folder->GetId(), VT_I4);
            *localVersion = file->GetLocalVersion(folderId);
        }
        if (latestVersion)
            *latestVersion = file->GetLatestVersion();
        if (checkedOut)
            *checkedOut = file->IsCheckedOut() != 0;
        if (checkedOutHere) {
            *checkedOutHere = false;   // stays false when the test below fails
            *checkedOutHere = IsCheckedOutHere(file, folder);
        }
        if (checkedOutBy) {
            // Emptied first, so when no user is recorded the caller gets an empty name rather than
            // its old text.
            checkedOutBy->Empty();
            IVaultItemPtr user = file->GetCheckedOutBy();
            if (user)
                *checkedOutBy = static_cast<const wchar_t*>(user->GetName());
        }
        if (computer)
            *computer = static_cast<const wchar_t*>(file->GetCheckedOutOnComputer());
        if (checkedOutPath)
            *checkedOutPath = static_cast<const wchar_t*>(file->GetCheckedOutPath());
        return true;
    } catch (const _com_error& error) {
        _bstr_t text;
        // GetErrorMessage writes into text and returns it, so the message box shows that same
        // object.
        AppMessageBox(GetErrorMessage(error.Error(), text), MB_OK | MB_ICONINFORMATION);
        return false;
    }
}

// Gives FileLockNoState whenever there is no vault answer to give, and FileLockVaultError after
// showing any other vault error to the user.
FileLockState QuarvelAcadApp::GetCheckOutState(const wchar_t* path, std::list<VersionInfo*>* versions)
{
    IVaultSession2Ptr session;
    if (!OpenVaultConnection(session))
        return FileLockNoState;

    try {
        const _bstr_t bstrPath(path);
        BSTR rawName = nullptr;
        HRESULT hr = session->raw_GetVaultNameForPath(bstrPath, &rawName);
        // Ownership of the returned string is taken before hr is tested, so it is freed on every
        // path, including the early returns.
        const _bstr_t vaultName(rawName, false);
        // This code means the path belongs to no vault; it is not reported as an error.
        if (hr == E_KIV_KEY_NOT_FOUND)
            return FileLockNoState;
        if (FAILED(hr))
            _com_issue_error(hr);

        // The offline test comes before the login, so no login is attempted for an offline vault.
        if (IsVaultOffline(vaultName))
            return FileLockNoState;

        LoginAtLoginStep(*this, session, vaultName);

        IVaultFolder* rawFolder = nullptr;
        IVaultDocument* rawDocument = nullptr;
        hr = session->raw_GetFileAndFolder(bstrPath, &rawFolder, &rawDocument);
        // Both raw interfaces are wrapped without AddRef, so the smart pointers release them on
        // every exit.
        IVaultFolderPtr folder(rawFolder, false);
        IVaultDocumentPtr document(rawDocument, false);
        if (hr == E_KIV_FILE_NOT_FOUND)
            return FileLockNoState;
        if (FAILED(hr))
            _com_issue_error(hr);

        // An empty document raises E_POINTER here.
        FileLockState state;
        if (document->IsCheckedOut(0, 0, 0))
            state = document->IsCheckedOutIn(folder->GetFolderId()) ? FileLockCheckedOutHere
                                                                     : FileLockCheckedOutElsewhere;
        else
            state = FileLockNotCheckedOut;

        // Records are appended to the caller's list. If a later call throws, the records already
        // appended stay there and remain the caller's to delete.
        if (versions) {
            IVaultVersionListPtr list = document->GetVersions();
            IVaultPositionPtr position = list->GetHeadPosition();
            while (!position->IsNull()) {
                long number = 0;
                BSTR comment = nullptr;
                long unused1 = 0;
                long unused2 = 0;
                // GetNext advances position, and the loop ends when the list reports a null
                // position.
                list->GetNext(position, &number, &comment, &unused1, &unused2);
                const _bstr_t commentText(comment, false);
                auto info = std::make_unique<VersionInfo>();
                info->version = number;
                info->comment = static_cast<const wchar_t*>(commentText);
                versions->push_back(info.get());
                // The unique_ptr holds the record until push_back has succeeded, so a throwing
                // push_back frees it. release then hands ownership to the list.
                info.release();
            }
        }
        return state;
    } catch (const _com_error& error) {
        // Passes the lookup's session, so the session's own error text can be used.
        ReportVaultError2(session, error, TranslateText(Txt::FileStatusError));
        return FileLockVaultError;
    }
}
