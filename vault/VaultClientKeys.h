// The keys that identify the add-in to the vault client: the client id that
// names it at login and the three numbers that authorise direct SQL.
//
// They are settings of the add-in (values under its key, machine-wide first,
// then per-user) and default to the values the vault client was built with.
// They are secrets: nothing may show, log or store them anywhere else.
#pragma once
#include <windows.h>
#include <comdef.h>

// The add-in's own key, below HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER.
extern const wchar_t kAddinSettingsKey[];

// Value names under the add-in's key.
extern const wchar_t kClientIdValue[];                  // REG_SZ
extern const wchar_t* const kQueryAuthorisationValues[3];   // REG_DWORD each

// The client id for IVaultClientLogin::LoginAsClient.
_bstr_t ReadAddinClientId();

// The three numbers for IVaultQueryGate::Authorize, in the order of the calls.
void ReadQueryAuthorisation(long (&numbers)[3]);
