// Translated user texts.
//
// Every text the add-in shows has a numeric id and an English default. The
// vault client's language service supplies the text in the user's language;
// whenever the service is missing or fails, the English default is used.
//
// Texts may hold printf placeholders ("%s", "%d"): they come back unformatted
// and the caller formats the translated text.
#pragma once
#include <windows.h>
#include <comdef.h>

// Application name handed to the language service for every table or section.
extern const wchar_t kLanguageApplicationName[];   // L"MIRABOND VANTRY"

// The text of `id` from the add-in's own string table, or `defaultText`
// (narrow ASCII, widened) when the language service is missing or has no text.
// The first call creates and opens the held language object.
_bstr_t TranslateText(int id, const char* defaultText);

// The text of `id` under `key` of the language service's `section`, or
// `defaultText` when there is none. `arguments` points to the format arguments
// that open the section with them, or is null for none. Creates and releases a
// language object of its own on every call; nothing is kept.
_bstr_t TranslateSectionText(int id, const wchar_t* defaultText, const wchar_t* section,
                             const wchar_t* key, const _bstr_t* arguments);

// Creates the held language object and opens the string table `moduleName` of
// `applicationName`. With a null `moduleName` the module name is the base name
// of `moduleInstance`'s file. Returns E_FAIL (and changes nothing) while an
// object is held; the failing HRESULT of the creation (nothing is held then);
// the failing HRESULT of the open (the object stays held); else S_OK.
HRESULT OpenLanguageStrings(HINSTANCE moduleInstance, const wchar_t* moduleName,
                            const wchar_t* applicationName);

// Releases the held language object, if any; nothing is held afterwards.
void ReleaseLanguageStrings();

// ---------------------------------------------------------------------------
// The add-in's vocabulary: every text id with its English default.
// Use as TranslateText(Txt::NoDrawingOpen).
struct TextEntry {
    int id;
    const char* defaultText;
};

inline _bstr_t TranslateText(const TextEntry& text) { return TranslateText(text.id, text.defaultText); }

// The text of `text` for use as a printf format: the translation when its
// conversions ("%s", "%d", ..., "%%" aside) are the first ones of the English
// default, in the same order, else the default. A translation comes from
// outside the add-in: one that asked for another or one more argument would
// read what the caller never passed.
_bstr_t TranslateFormat(const TextEntry& text);

namespace Txt {
// Drawings and the vault
constexpr TextEntry NoDrawingOpen{1, "This command is only available if you have a drawing open."};
constexpr TextEntry SaveIntoVaultFirst{2, "You have to save your drawing into a Quarvel file vault before you can use this command."};
constexpr TextEntry NoVaultInterface{3, "Can't create interface towards Quarvel.\nIs Quarvel installed on this computer?"};
constexpr TextEntry ClientVersionTooOld{4, "You must have at least Quarvel version %d.%d to run this command.\nYour current version is %d.%d."};
constexpr TextEntry BorderUpdateFailed{5, "Could not update the drawing border."};

// Errors of vault operations
constexpr TextEntry CheckOutError{10, "Error checking out file."};
constexpr TextEntry CheckInError{11, "Error checking in file."};
constexpr TextEntry CheckOutDataError{12, "Error getting check out data."};
constexpr TextEntry FileStatusError{14, "Error getting file status."};
constexpr TextEntry RegistryKeyError{16, "Failed to open registry key."};
constexpr TextEntry FileOpenElsewhere{18, "Make sure the file or any of it's external references isn't opened in another window."};

// Start-up registration
constexpr TextEntry UnregisterFailed{19, "Failed acrxUnregisterApp. The add-in may not be installed."};
constexpr TextEntry RegisterFailed{20, "Failed acrxRegisterApp"};
constexpr TextEntry Unregistered{59, "Quarvel AutoCAD add-in has been unregistered successfully."};
constexpr TextEntry Registered{66, "Quarvel AutoCAD add-in has been registered successfully."};

// Xref commands
constexpr TextEntry SelectXref{50, "Select Xref: "};
constexpr TextEntry EnterRevision{51, "Enter revision number: "};
constexpr TextEntry OnlyOneObject{52, "This command only works on one object."};
constexpr TextEntry XrefAlreadyInEdit{53, "An instance of this Xref is already open for editing."};
constexpr TextEntry XrefCheckedOutElsewhere{54, "Cannot edit Xref. File is checked out elsewhere."};
constexpr TextEntry NotAnXref{55, "Selected object must be a Xref."};

// Check-out and check-in questions
constexpr TextEntry CheckOutBeforeOpening{56, "This file is not checked out in Quarvel. Do you want to check out it before opening?"};
constexpr TextEntry SaveAndCheckInQuestion{61, "This will save  your changes to the file '%s' and close it before checking in. Are you sure you want to continue?"};
constexpr TextEntry CheckOutQuestion{62, "Are you sure you want to check out the file '%s'?"};
constexpr TextEntry CheckOutModifiedQuestion{63, "The file '%s' has been modified since opened. If you check out the file now any changes you have made will be lost. Do you want to continue?"};
constexpr TextEntry CheckOutNowQuestion{64, "You are trying to modify this drawing without having it checked out in Quarvel.\nDo you want to check out the file '%s' now?"};
constexpr TextEntry CheckedOutElsewhereWarning{65, "The drawing '%s' is checked out somewhere else.\nYou will not be able to save this file after making changes."};

// Xref context menu
constexpr TextEntry MenuCheckInXref{100, "Check in this Xref"};
constexpr TextEntry MenuCheckOutXref{101, "Check out this Xref"};
constexpr TextEntry MenuEditXref{102, "Edit this Xref"};
constexpr TextEntry MenuGetVersion{103, "Get Version"};
constexpr TextEntry MenuVersionCreated{104, "%d. <Created>"};
constexpr TextEntry MenuVersionNoComment{105, "%d. <No comment>"};
constexpr TextEntry MenuVersionComment{106, "%d. %s"};
constexpr TextEntry MenuProperties{107, "Quarvel Properties..."};

// Dialog buttons
constexpr TextEntry ButtonOk{180, "OK"};
constexpr TextEntry ButtonCancel{181, "Cancel"};

// Get-version dialog
constexpr TextEntry GetVersionTitle{200, "Get version"};
constexpr TextEntry GetVersionPrompt{201, "Select version of %s to get"};
constexpr TextEntry GetVersionColumnVersion{202, "Version"};
constexpr TextEntry GetVersionColumnComment{203, "Comment"};
constexpr TextEntry GetVersionCreated{204, "<Created>"};
constexpr TextEntry GetVersionNoComment{205, "<No comment>"};

// Settings dialog
constexpr TextEntry SettingsTitle{220, "Quarvel add-in settings"};
constexpr TextEntry SettingsAutolock{221, "Prompt to check out drawings that are opened in AutoCAD and not already checked out"};
constexpr TextEntry SettingsStatusWindow{222, "Show the Quarvel status window"};
constexpr TextEntry SettingsXrefInterval{223, "Time between checks that all xrefs are up-to-date:"};
constexpr TextEntry SettingsMinutes{224, "minutes"};
constexpr TextEntry SettingsEditWarning{225, "Display a warning when trying to edit a checked in drawing"};
constexpr TextEntry SettingsAddinVersion{226, "Add-in version : "};

// Properties dialog
constexpr TextEntry PropertiesTitle{240, "%s - Properties"};
constexpr TextEntry PropertiesLocation{241, "Location:"};
constexpr TextEntry PropertiesLocalVersion{242, "Local version:"};
constexpr TextEntry PropertiesLatestVersion{243, "Latest version:"};
constexpr TextEntry PropertiesCheckedOutBy{244, "Checked out by:"};
constexpr TextEntry PropertiesCheckedOutIn{245, "Checked out in:"};
constexpr TextEntry PropertiesWorkflowState{246, "Workflow state:"};

// Status window (id 303 has one default when the window is built and another
// when it is refreshed)
constexpr TextEntry StatusTitle{300, "Quarvel Status"};
constexpr TextEntry StatusHasLatestXrefs{301, "Has latest xrefs"};
constexpr TextEntry StatusCheckedOutHere{302, "Is checked out here"};
constexpr TextEntry StatusVersionBuilt{303, "Version %s/%s"};
constexpr TextEntry StatusVersionRefreshed{303, "Version: %s/%s"};
} // namespace Txt
