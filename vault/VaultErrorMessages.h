// Texts for the HRESULTs of failed vault calls.
//
// The vault client's own codes get a translated text from its language
// service (section "KivInterface", key "ErrorCodes", or another section for a
// few codes); codes of the internet library and of the archive server's
// revision control get fixed English texts; anything else gets the system's
// message for the code.
#pragma once
#include <windows.h>
#include <comdef.h>
#include "framework/Containers.h"

// The text for `hr`, stored in `out` and returned. `arguments` (null for
// none) are the format arguments handed to the language service with every
// text of the vault's "KivInterface" section and of the platform row.
_bstr_t& GetErrorMessage(const HRESULT& hr, _bstr_t& out, const _bstr_t* arguments = nullptr);

// The texts of the database section for the two database codes
// (0x80040220, 0x80040222); `out` is left as it is for any other code.
_bstr_t& GetDatabaseErrorMessage(_bstr_t& out, HRESULT hr);

// The text for an error of the internet library, by the low 16 bits of `hr`.
_bstr_t& GetInternetErrorMessage(HRESULT hr, _bstr_t& out);

// Appends the operating systems the vault client supports, one line each.
void GetSupportedOsList(Lst<_bstr_t>& list);
