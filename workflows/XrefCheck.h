// The xref check against the vault: are the local copies of the current
// drawing's xref files the vault's latest versions? With get-latest, the
// stale ones are replaced by the vault's latest version and reloaded.
#pragma once
#include <windows.h>
#include <atlstr.h>

// Result of QuarvelAcadApp::CheckLatestXrefs.
enum XrefCheckResult : int {
    // Every xref file the vault knows has the vault's date (also when no xref
    // lies in the vault).
    XrefCheckAllLatest = 0,
    // At least one xref file differed from the vault's date; with get-latest
    // those files were fetched and their xrefs reloaded.
    XrefCheckNotAllLatest = 1,
    // The drawing attaches no xref, or no vault serves its folder.
    XrefCheckNothingToCheck = 2,
    // No working database, no folder for the drawing, the document cannot be
    // locked, no xref graph, or the vault lacks an interface.
    XrefCheckCannotCheck = 3,
    // A vault call failed; the error has been shown.
    XrefCheckVaultError = 4,
};

// The state of one xref file during one check.
struct XrefCheckRecord {
    // The vault's modification date; valid only when `answered`.
    FILETIME vaultDate{};
    // The vault asked not to compare the file; valid only when `answered`.
    bool skip = false;
    // Block name of the xref that is unloaded and reloaded for the file.
    CString blockName;
    // Compared (or queued for update) earlier in this check.
    bool done = false;
    // A row for the file came back in the current pass.
    bool answered = false;
    // Full local path: the vault root with the vault-relative path appended.
    CString localPath;
};

// The local time of a file as the check compares it: its last-write time
// with the milliseconds dropped and the seconds rounded down to an even
// number. False when the file cannot be opened or its time converted.
bool XrefLocalFileTime(const wchar_t* path, FILETIME& time);
