// The select-file callback and its check-out offer.
#include "workflows/SelectFile.h"

#include <windows.h>
#include <comdef.h>

#include "framework/AppMessageBox.h"
#include "framework/HostRelease.h"
#include "framework/QuarvelAcadApp.h"
#include "framework/TranslatedTexts.h"
#include "vault/VaultClientKeys.h"
#include "vault/VaultErrorMessages.h"

namespace {

// The dialog flags of the host's OPEN; on hosts before release 19 the
// callback acts only for these.
constexpr int kOpenDialogFlags = 0x41102;
constexpr int kLastReleaseWithFlagTest = 18;
constexpr Acad::ErrorStatus kDeclined = static_cast<Acad::ErrorStatus>(431);

const wchar_t kAutolockValue[] = L"Autolock";

// True while the callback waits for the host's own selection.
bool g_selecting = false;

// The setting Autolock, read through a key that is created when missing.
// False when it is missing, unreadable or 0; the key that cannot be had is
// reported.
bool AutolockIsOn()
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kAddinSettingsKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_READ | KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
        AppMessageBox(TranslateText(Txt::RegistryKeyError), MB_OK | MB_ICONINFORMATION);
        return false;
    }
    DWORD value = 0;
    DWORD size = sizeof(value);
    const LONG result = RegQueryValueExW(key, kAutolockValue, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    return result == ERROR_SUCCESS && value != 0;
}

// Offers the check-out of the chosen file and makes it when the user agrees.
void OfferCheckOut(const wchar_t* path)
{
    if (!AutolockIsOn())
        return;

    QuarvelAcadApp& app = *static_cast<QuarvelAcadApp*>(ArxMfcApp::s_pApp);
    IVaultSessionPtr session;
    IVaultItemPtr folder;
    IVaultFilePtr file;
    if (!app.GetVaultFile(CString(path), session, folder, file, false))
        return;

    try {
        if (file->IsCheckedOut())
            return;
    } catch (const _com_error& error) {
        app.ReportVaultError(session, error, TranslateText(Txt::CheckOutDataError));
        return;
    }

    if (AppMessageBox(TranslateText(Txt::CheckOutBeforeOpening), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;

    try {
        file->CheckOut(folder->GetId(), static_cast<long>(reinterpret_cast<INT_PTR>(app.m_mainWnd)), 0);
    } catch (const _com_error& error) {
        app.ReportVaultError(session, error, TranslateText(Txt::CheckOutError));
    }
}

} // namespace

namespace addin {

Acad::ErrorStatus SelectFileCallback(short* cancelled, wchar_t*& chosenPath, HWND owner, int flags,
                                     const wchar_t* prompt, const wchar_t* folder, const wchar_t* fileName,
                                     const wchar_t* fileTypes, int* choice, bool* readOnly, const wchar_t* tags,
                                     void* reserved)
{
    if constexpr (kSelectFileTestsRelease) {
        const int release = acdbHostApplicationServices()->releaseMajorVersion();
        if (g_selecting)
            return kDeclined;
        if (flags != kOpenDialogFlags && release <= kLastReleaseWithFlagTest)
            return kDeclined;
    } else {
        // Built for a host before release 19: only the host's OPEN is looked at.
        if (g_selecting)
            return kDeclined;
        if (flags != kOpenDialogFlags)
            return kDeclined;
    }

    g_selecting = true;
    Acad::ErrorStatus result = Acad::eOk;
    try {
        result = acdbHostApplicationServices()->selectFile(cancelled, chosenPath, owner, flags, prompt, folder,
                                                           fileName, fileTypes, choice, readOnly, tags, reserved);
    } catch (...) {
        // Nothing may leave into the host: the selection failed.
        g_selecting = false;
        return Acad::eInvalidInput;
    }
    g_selecting = false;

    if (chosenPath == nullptr || result != Acad::eOk)
        return result;
    if (cancelled != nullptr && *cancelled != 0)
        return Acad::eOk;

    // Called by the host: nothing may leave. A COM error is shown with the
    // text of its HRESULT; the selection stands either way.
    try {
        OfferCheckOut(chosenPath);
    } catch (const _com_error& error) {
        try {
            _bstr_t text;
            AppMessageBox(GetErrorMessage(error.Error(), text), MB_OK | MB_ICONINFORMATION);
        } catch (...) {
        }
    } catch (...) {
    }
    return Acad::eOk;
}

} // namespace addin
