// Resource ids of the add-in module's dialogs (shared by the resource
// scripts and the code).
#pragma once

// The shell verb runner's dialog: no controls, never meant to be seen.
#define IDD_RUNMENUCMD 119

// The get-version dialog: a list of a vault file's versions to pick one from.
#define IDD_GETVERSION 117
#define IDC_GETVERSION_LIST 1009
#define IDC_GETVERSION_LABEL 1010
