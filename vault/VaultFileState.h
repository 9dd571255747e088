// The check-out state and the versions of a path's vault file, as the
// application object's file-state members report them.
#pragma once
#include <windows.h>
#include <atlstr.h>

#include <list>

// Check-out state of the vault file behind a local path.
enum FileLockState : int {
    FileLockVaultError = -1,          // a vault error, already shown to the user
    FileLockNoState = 0,              // no vault client, path in no vault, vault offline, file not found
    FileLockCheckedOutHere = 1,       // checked out into the path's own folder on this computer
    FileLockCheckedOutElsewhere = 2,  // checked out, but not into that folder
    FileLockNotCheckedOut = 3,        // not checked out
};

// One version of a vault file. The file-state member creates each record on
// the heap; whoever takes a record out of the list deletes it.
struct VersionInfo {
    long version = 0;
    CString comment;   // empty when the vault gives none
};

// Reads this computer's name as GetComputerNameW does.
using ComputerNameReader = BOOL(WINAPI*)(LPWSTR name, LPDWORD size);

// True when `computer` (a check-out computer as the vault records it) is this
// computer, compared without regard to case. When the name cannot be read,
// nothing is this computer.
bool ComputerNameMatches(const wchar_t* computer, ComputerNameReader readName = GetComputerNameW);
