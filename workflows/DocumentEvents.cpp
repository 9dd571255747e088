// What the add-in does on the host's document notifications (the edit
// warning, forgetting a closed document, the deferred check-in, reloading
// edited xrefs), and the add-in's own settings in the registry.
#include <windows.h>
#include <comdef.h>
#include <shlobj.h>

#include "arxheaders.h"
#include "framework/AppMessageBox.h"
#include "framework/Commands.h"
#include "framework/QuarvelAcadApp.h"
#include "ui/FloatWindow.h"
#include "framework/TranslatedTexts.h"
#include "vault/VaultClientKeys.h"

namespace {

const wchar_t kEditWarningValue[] = L"EditWarning";

// The host release whose application frame needs its quick-access toolbar
// redrawn after a deferred check-in has been posted.
constexpr int kToolbarFlipRelease = 19;

} // namespace

void QuarvelAcadApp::CheckEditWarning(AcApDocument* document)
{
    const CString path(document->fileName());
    if (path.IsEmpty())
        return;

    // Only a value that reads as 0 turns the warning off.
    DWORD editWarning = 1;
    if (ReadSetting(kEditWarningValue, &editWarning) && editWarning == 0)
        return;

    // A vault error ends the handler without a warning; the entry keeps the
    // value it had then.
    try {
        IVaultSessionPtr session;
        IVaultItemPtr folder;
        IVaultFilePtr file;
        bool vaultAsked = false;

        // The map is looked at anew after each vault call: a message box
        // shown meanwhile lets the host's messages run.
        if (m_pendingEditWarnings.find(document) == m_pendingEditWarnings.end()) {
            m_pendingEditWarnings[document] = false;
            if (!GetVaultFile(path, session, folder, file, false))
                return;
            if (IsCheckedOutHere(file, folder))
                return;
            m_pendingEditWarnings[document] = true;
            vaultAsked = true;
        }
        auto entry = m_pendingEditWarnings.find(document);
        if (entry == m_pendingEditWarnings.end() || !entry->second)
            return;
        if (!IsDrawingModified())
            return;

        // From here on this document is not warned again until it is opened anew.
        entry->second = false;
        if (!vaultAsked && !GetVaultFile(path, session, folder, file, false))
            return;
        if (IsCheckedOutHere(file, folder))
            return;
        const wchar_t* command = file->IsCheckedOut() ? L"telllockedelsewhere" : L"asklock";
        SendCommandString(document, OwnCommandString(command));
    } catch (const _com_error&) {
    }
}

void QuarvelAcadApp::ForgetDocument(AcApDocument* document)
{
    const unsigned long long value = reinterpret_cast<unsigned long long>(document);
    for (bool found = m_xrefList.FindFirstByValue(value); found; found = m_xrefList.FindNext())
        m_xrefList.RemoveCurrent();
    m_pendingEditWarnings.erase(document);
    if (m_floatWindow)
        m_floatWindow->OnDocumentDestroyed(document);
}

void QuarvelAcadApp::BeginDeferredCheckIn(const wchar_t* fileName)
{
    if (FinishQueuedCheckOut(fileName))
        return;
    if (!m_checkInPending)
        return;
    m_checkInPending = false;

    if (fileName == nullptr || _wcsicmp(m_checkInFile, fileName) != 0) {
        AppMessageBox(L"File name mismatch when checking in document. Aborting.", MB_OK | MB_ICONINFORMATION);
        return;
    }

    // The drawing has been saved and closed to be checked in: a check-in that
    // cannot be started is reported, or the user would take the file for
    // checked in while it is still checked out.
    IVaultSessionPtr session;
    try {
        IVaultItemPtr folder;
        IVaultFilePtr file;
        if (!GetVaultFile(m_checkInFile, session, folder, file, false)) {
            AppMessageBox(TranslateText(Txt::CheckInError), MB_OK | MB_ICONINFORMATION);
            return;
        }

        IShellFolderPtr shellFolder;
        folder->QueryInterface(IID_IShellFolder, reinterpret_cast<void**>(&shellFolder));
        const _bstr_t name = file->GetName();

        m_fakeWnd.m_folder = shellFolder;
        m_fakeWnd.m_fileName = name;
        m_fakeWnd.m_parent = m_mainWnd;
        if (!m_fakeWnd.IsWindow() || !::PostMessageW(m_fakeWnd, CFakeWnd::kDeferredCheckIn, 0, 0)) {
            // Nobody would run the check-in: the drawing is closed but still
            // checked out, and the user has to know.
            AppMessageBox(TranslateText(Txt::CheckInError), MB_OK | MB_ICONINFORMATION);
            return;
        }
    } catch (const _com_error& error) {
        try {
            ReportVaultError(session, error, TranslateText(Txt::CheckInError));
        } catch (...) {
        }
        return;
    } catch (...) {
        try {
            AppMessageBox(TranslateText(Txt::CheckInError), MB_OK | MB_ICONINFORMATION);
        } catch (...) {
        }
        return;
    }

#if QUARVEL_HAS_APPLICATION_FRAME
    try {
        if (acdbHostApplicationServices()->releaseMajorVersion() == kToolbarFlipRelease && m_appFrame != nullptr) {
            const bool visible = m_appFrame->IsQuickAccessToolBarVisible();
            m_appFrame->ShowQuickAccessToolBar(!visible);
            m_appFrame->ShowQuickAccessToolBar(visible);
        }
    } catch (...) {
    }
#endif
}

void QuarvelAcadApp::ReloadEditedXrefs(AcApDocument* document)
{
    const unsigned long long value = reinterpret_cast<unsigned long long>(document);
    for (bool found = m_xrefList.FindFirstByValue(value); found; found = m_xrefList.FindNext()) {
        if (FindDocumentByFileName(m_xrefList.CurrentName()))
            continue;
        // The xref's drawing is no longer open for editing.
        const CString blockName = m_xrefList.CurrentPath();
        m_xrefList.RemoveCurrent();
        acedXrefReload(blockName, true, nullptr);
    }
    if (m_floatWindow)
        m_floatWindow->OnDocumentActivated(document);
}

void QuarvelAcadApp::OnDrawingSaved(AcDbDatabase* database, const wchar_t* fileName)
{
    if (m_floatWindow)
        m_floatWindow->OnDrawingSaved(database, fileName);
}

void QuarvelAcadApp::OnEditorNotification() {}

bool QuarvelAcadApp::FindDocumentByFileName(CString name)
{
    AcApDocumentIterator* iterator = acDocManagerPtr()->newAcApDocumentIterator();
    if (iterator == nullptr)
        return false;
    DelPtr<AcApDocumentIterator> owner(iterator);
    for (; !iterator->done(); iterator->step()) {
        AcApDocument* document = iterator->document();
        if (lstrcmpiW(name, document->fileName()) == 0 && !document->isReadOnly())
            return true;
    }
    return false;
}

bool QuarvelAcadApp::ReadSetting(const wchar_t* name, DWORD* value)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kAddinSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    // Four bytes, whatever the value's type; a longer value does not read.
    DWORD read = 0;
    DWORD size = sizeof(read);
    const LONG result = RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&read), &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS)
        return false;
    *value = read;
    return true;
}

bool QuarvelAcadApp::WriteSetting(const wchar_t* name, DWORD value)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kAddinSettingsKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    const LONG result =
        RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    RegCloseKey(key);
    return result == ERROR_SUCCESS;
}
