// The stand-in's own check-in window, shown by the "Unlock" verb as the vault
// client shows its check-in dialog: modal, owned by the window the caller
// handed in, with the comment of the new version and OK / Cancel.
#pragma once
#include <windows.h>
#include <string>

#include "vault_standin_control.h"

namespace vaultsim {

// Shows the dialog for `fileName` over `owner` with `comment` filled in.
// True with the edited comment on OK; false on Cancel or when the dialog
// cannot be shown.
bool AskCheckInComment(HWND owner, const std::wstring& fileName, std::wstring& comment);

} // namespace vaultsim
