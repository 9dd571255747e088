// Resource ids of the add-in module's dialogs (shared by the resource
// scripts and the code).
#pragma once

// The shell verb runner's dialog: no controls, never meant to be seen.
#define IDD_RUNMENUCMD 119
