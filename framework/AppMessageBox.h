// Message boxes of the add-in: owned by the host main window, with the
// product title as caption.
#pragma once
#include <windows.h>
#include <atlstr.h>

// Product name: the caption when the registry gives no product title.
constexpr wchar_t kProductName[] = L"MIRABOND VANTRY";
// Product key whose default value holds the product title (HKLM, then HKCU).
constexpr wchar_t kProductKey[] = L"Software\\Mirabond\\Applications\\Velorix";

// MessageBoxW over the application's main window with the product title;
// without an application object: no owner and an empty caption. Returns the
// button pressed.
int AppMessageBox(const wchar_t* text, UINT flags);

// The product key's default value (a non-empty REG_SZ) under
// HKEY_LOCAL_MACHINE, else under HKEY_CURRENT_USER, else defaultTitle. Read
// anew on every call.
CString GetProductTitle(const wchar_t* defaultTitle);
