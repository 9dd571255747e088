#include "framework/AppMessageBox.h"
#include "framework/ArxMfcApp.h"
#include "framework/HostRelease.h"

namespace {

// The default value of the product key under `root` when it is a non-empty
// REG_SZ of at most 1,024 bytes.
bool ReadTitle(HKEY root, CString& title)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, kProductKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    // 1,024 bytes for the value plus room for a terminator that a value
    // stored without one does not bring.
    wchar_t buffer[513] = {};
    DWORD size = 1024;
    DWORD type = REG_NONE;
    LONG result = RegQueryValueExW(key, L"", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    buffer[512] = L'\0';
    if (result != ERROR_SUCCESS || type != REG_SZ || buffer[0] == L'\0')
        return false;
    title = buffer;
    return true;
}

} // namespace

CString GetProductTitle(const wchar_t* defaultTitle)
{
    CString title;
    if (ReadTitle(HKEY_LOCAL_MACHINE, title) || ReadTitle(HKEY_CURRENT_USER, title))
        return title;
    return CString(defaultTitle);
}

int AppMessageBox(const wchar_t* text, UINT flags)
{
    HWND owner = nullptr;
    CString caption;
    if (ArxMfcApp::s_pApp != nullptr) {
        owner = ArxMfcApp::s_pApp->m_mainWnd;
        caption = GetProductTitle(kCaptionFallback);
    }
    return MessageBoxW(owner, text, caption, flags);
}
