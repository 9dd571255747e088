// Resource ids of the add-in module's dialogs (shared by the resource
// scripts and the code).
#pragma once

// The shell verb runner's dialog: no controls, never meant to be seen.
#define IDD_RUNMENUCMD 119

// The get-version dialog: a list of a vault file's versions to pick one from.
#define IDD_GETVERSION 117
#define IDC_GETVERSION_LIST 1009
#define IDC_GETVERSION_LABEL 1010

// The settings dialog.
#define IDD_SETTINGS 113
#define IDC_SETTINGS_AUTOLOCK 1000
#define IDC_SETTINGS_STATUSWND 1001
#define IDC_SETTINGS_MINUTES 1002
#define IDC_SETTINGS_MINUTES_LABEL 1003
#define IDC_SETTINGS_INTERVAL_LABEL 1004
#define IDC_SETTINGS_EDITWARNING 1022
#define IDC_SETTINGS_VERSION 1023

// The status window and the picture of its refresh button.
#define IDD_STATUSWND 115
#define IDB_REFRESH 118
#define IDC_STATUS_HASLATEST 1005
#define IDC_STATUS_CHECKEDOUT 1006
#define IDC_STATUS_VERSION 1007
#define IDC_STATUS_REFRESH 1021

// The properties dialog: labels and the values beside them.
#define IDD_PROPERTIES 116
#define IDC_PROPERTIES_LOCATION 1008
#define IDC_PROPERTIES_LOCALVERSION 1009
#define IDC_PROPERTIES_LATESTVERSION 1011
#define IDC_PROPERTIES_STATE 1012
#define IDC_PROPERTIES_CHECKEDOUTBY 1013
#define IDC_PROPERTIES_CHECKEDOUTIN 1014
#define IDC_PROPERTIES_LOCATION_LABEL 1015
#define IDC_PROPERTIES_LOCALVERSION_LABEL 1016
#define IDC_PROPERTIES_LATESTVERSION_LABEL 1017
#define IDC_PROPERTIES_CHECKEDOUTBY_LABEL 1018
#define IDC_PROPERTIES_CHECKEDOUTIN_LABEL 1019
#define IDC_PROPERTIES_STATE_LABEL 1020
