// The vault connection of one xref check and the SQL batch that asks the
// vault's database for the modification dates of a set of files.
//
// The batch runs four stored procedures, one statement per line (line feeds
// only, none after the last statement):
//   Exec Doc_Init_GMDM_Temp
//   Exec Doc_Pop_GMDM_Temp '<file name>', '<folder>'      one per file
//   Exec Doc_GetModifiedDateMultiple '<view id>', <session item id>
//   Exec Doc_Cleanup_GMDM_Temp
// Names and folders only ever appear inside '...' literals with every single
// quote doubled; the view id is re-formatted from a parsed GUID and the id is
// a decimal number, so no outside text can change what the batch does.
//
// The database answers with rows of four columns: the file name and the
// folder (beginning and ending with a backslash) as sent, the file's
// modification date in the vault (an OLE automation date, UTC) and a
// VARIANT_BOOL that is VARIANT_TRUE when the file is not to be compared.
#pragma once
#include <windows.h>
#include <atlstr.h>

#include <ostream>
#include <set>
#include <string>

#include "vault/VaultClient.h"

// Vault-relative paths (\sub\x.dwg) without duplicates, in the order of their
// UTF-16 code units: case-sensitive, upper-case ASCII before lower-case.
using VaultRelativePathSet = std::set<std::wstring>;

// What the modified-dates query needs from the vault of the current drawing's
// folder, held for one run of the xref check. Members go in reverse order:
// the root folder, then the SQL interface, then the session.
struct XrefVaultConnection {
    // Id of the session's item: the second argument of Doc_GetModifiedDateMultiple.
    int id = 0;
    // The logged-in session of the folder's vault.
    IVaultSessionPtr session;
    // The vault's direct SQL interface, authorised.
    IVaultSqlQueryPtr sqlQuery;
    // The vault's local root folder, without a trailing backslash.
    CString rootFolder;
};

// Thrown by value to end the xref check with `code` as its result: 2 when no
// vault serves the drawing's folder, 3 when the vault lacks an interface.
struct ResultCode {
    int code;
};

// Appends the Doc_Pop_GMDM_Temp line (ending with a line feed) of one
// vault-relative path: its file name, then its folder beginning and ending
// with a backslash (a single backslash for a file in the root), single quotes
// doubled in both.
void AppendModifiedDateRow(std::wostream& stream, const std::wstring& path);
