/*
 * Turns a COM error into its HRESULT's message text and shows it, swallowing any failure on the
 * way.
 */
#include "framework/ExceptionBarrier.h"
#include "framework/AppMessageBox.h"
#include "vault/VaultErrorMessages.h"

void ShowComError(const _com_error& error) noexcept
{
    try {
        _bstr_t text;
        GetErrorMessage(error.Error(), text);
        AppMessageBox(text, MB_OK | MB_ICONINFORMATION);
    } catch (...) {
    }
}
