// The select-file callback: a file chosen in one of the host's file dialogs
// may be checked out of the vault before the host opens it.
#pragma once
#include "arxheaders.h"

// In a namespace of its own: the host's header names the callback type alike.
namespace addin {

// Registered with the host under the application name. Declines (431) a
// request it does not act on, and a request nested in its own; otherwise
// runs the host's own selection and, with the setting Autolock on, offers to
// check out a chosen vault file that nobody has checked out.
Acad::ErrorStatus SelectFileCallback(short* cancelled, wchar_t*& chosenPath, HWND owner, int flags,
                                     const wchar_t* prompt, const wchar_t* folder, const wchar_t* fileName,
                                     const wchar_t* fileTypes, int* choice, bool* readOnly, const wchar_t* tags,
                                     void* reserved);

} // namespace addin
