// The scenarios the sweeps share (see sweep_scenarios.h).
#include "sweep_scenarios.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <utility>

namespace sweep {

namespace {

// The drawing's own file looked up without raising: a drawing in no vault, a
// vault that cannot be reached and a refused login end the command silently.
const std::set<std::string> kDrawingLookup = {"IVaultSession.GetVaultNameForPath", "IVaultSession.Login",
                                              "IVaultSession.GetFileAndFolder"};
// An xref's file looked up without raising: any failure means "not a vault
// file" and the xref is left alone silently.
const std::set<std::string> kXrefLookup = {"IVaultSession2.GetVaultNameForPath", "IVaultSession2.Login",
                                           "IVaultSession2.GetFileAndFolder"};
// A file's status read for showing it: no vault, a file not found or not
// visible, and a refused login make "not in the vault" without a message;
// other vault errors are shown.
const std::set<std::string> kFileStatusLookup = {
    "IVaultSession.GetVaultNameForPath 0x8004022B", "IVaultSession.Login",
    "IVaultSession.GetFileAndFolder 0x80040213", "IVaultSession.GetFileAndFolder 0x80040203"};
// The edit warning: a vault error while it looks the drawing up ends it
// without a warning.
const std::set<std::string> kEditWarningLookup = {"IVaultSession.GetVaultNameForPath", "IVaultSession.Login",
                                                  "IVaultSession.GetFileAndFolder", "IVaultFile.IsCheckedOut"};
const wchar_t kFrameCheckedOutHere[] = L"file \\Details\\Frame.dwg\n  checkout\n";
const wchar_t kNotesCheckedOutHere[] = L"file \\Notes.dwg\n  checkout\n";

// Rows whose drawing carries unsaved changes made before the action: the
// edit warning stays off (its own row covers it).
const std::vector<std::pair<const wchar_t*, DWORD>> kNoEditWarning = {{L"EditWarning", 0}};
const std::vector<std::pair<const wchar_t*, DWORD>> kStatusWindowOn = {{L"StatusWnd", 1}, {L"EditWarning", 0}};
// The status window's monitoring timer.
constexpr UINT_PTR kMonitoringTimerId = 1;

// Opens the drawing and changes it, outside any command.
std::function<void(World&)> OpenModified(const wchar_t* relative)
{
    return [relative](World& w) { acadhost::ModifyDrawing(w.Open(relative)); };
}

// unlock on the current drawing: yes to the question, the check-in dialog answered.
void Unlock(World& w)
{
    w.driver.AnswerMessageBox(IDYES);
    w.AnswerCheckIn();
    w.Command(L"_Quarvel_unlock");
}

// An xref file in no vault is opened without check-out, and the drawing it
// opens is looked up as quietly as every drawing the user opens.
std::set<std::string> EditXrefSilence()
{
    std::set<std::string> silent = kXrefLookup;
    silent.insert(kDrawingLookup.begin(), kDrawingLookup.end());
    return silent;
}

} // namespace

std::vector<Scenario> CommandScenarios()
{
    std::vector<Scenario> table;
    table.push_back({"lock", nullptr, OpenModified(L"Notes.dwg"),
                     [](World& w) {
                         w.driver.AnswerMessageBox(IDYES);
                         w.Command(L"_Quarvel_lock");
                     },
                     L"Notes.dwg", kDrawingLookup, {}, kNoEditWarning});
    table.push_back({"locksilent", nullptr, [](World& w) { w.Open(L"Notes.dwg"); },
                     [](World& w) { w.Command(L"_Quarvel_locksilent"); }, L"Notes.dwg", kDrawingLookup, {}});
    table.push_back({"unlock", kNotesCheckedOutHere, OpenModified(L"Notes.dwg"), Unlock, nullptr, kDrawingLookup, {},
                     kNoEditWarning});
    table.push_back({"asklock", nullptr, OpenModified(L"Notes.dwg"),
                     [](World& w) {
                         w.driver.AnswerMessageBox(IDYES);
                         w.Command(L"_Quarvel_asklock");
                     },
                     nullptr, kDrawingLookup, {}, kNoEditWarning});
    table.push_back({"telllockedelsewhere", nullptr, [](World& w) { w.Open(L"Details\\Plan.dwg"); },
                     [](World& w) { w.Command(L"_Quarvel_telllockedelsewhere"); }, nullptr, {}, {}});
    table.push_back({"getlatestxrefs", nullptr, [](World& w) { w.Open(L"Site.dwg"); },
                     [](World& w) { w.Command(L"_Quarvel_getlatestxrefs"); }, L"Site.dwg",
                     // No vault for the drawing's folder; an xref whose file cannot be found is skipped.
                     {"IVaultSession.GetVaultNameForPath 0x8004022B", "IVaultSession.GetFileAndFolder"}, {}});
    table.push_back({"lockxref", nullptr, [](World& w) { w.Pick(w.Open(L"Site.dwg"), {L"1C"}); },
                     [](World& w) { w.Command(L"_Quarvel_lockxref"); }, L"Site.dwg", kXrefLookup, {}});
    table.push_back({"unlockxref", kFrameCheckedOutHere, [](World& w) { w.Pick(w.Open(L"Site.dwg"), {L"1C"}); },
                     [](World& w) {
                         w.AnswerCheckIn();
                         w.Command(L"_Quarvel_unlockxref");
                     },
                     L"Site.dwg", kXrefLookup, {}});
    table.push_back({"getxrefversion", nullptr, [](World& w) { w.Pick(w.Open(L"Site.dwg"), {L"1C"}); },
                     [](World& w) {
                         w.AnswerDialogOk();
                         w.Command(L"_Quarvel_getxrefversion");
                     },
                     // A file in no vault, or not found there, has no versions to list: the list stays empty.
                     L"Site.dwg", {"IVaultSession2.GetVaultNameForPath 0x8004022B", "IVaultSession2.GetFileAndFolder 0x80040213"},
                     {}});
    table.push_back({"getxrefver2", nullptr, [](World& w) { w.Pick(w.Open(L"Site.dwg"), {L"1C"}); },
                     [](World& w) {
                         acadhost::QueueInput(L"1");
                         w.Command(L"_Quarvel_getxrefver2");
                     },
                     // A version the vault's shell extension refuses leaves the file as it was, without a message.
                     L"Site.dwg", {"IShellFolder.ParseDisplayName", "IVaultShellVersion.GetVersion"}, {}});
    table.push_back({"editxref", nullptr, [](World& w) { w.Pick(w.Open(L"Site.dwg"), {L"1C"}); },
                     [](World& w) { w.Command(L"_Quarvel_editxref"); }, L"Site.dwg", EditXrefSilence(), {}});
    // The border's change brings the edit warning, whose lookups are quiet.
    table.push_back({"update", nullptr, [](World& w) { w.Open(L"Site.dwg"); },
                     [](World& w) { w.Command(L"_Quarvel_update"); }, L"Site.dwg", kEditWarningLookup, {}});
    table.push_back({"updatecurrent", nullptr, [](World& w) { w.Open(L"Site.dwg"); },
                     [](World& w) { w.Command(L"_Quarvel_updatecurrent"); }, L"Site.dwg", {}, {}});
    table.push_back({"properties", nullptr, [](World& w) { w.Pick(w.Open(L"Site.dwg"), {L"1B"}); },
                     [](World& w) {
                         w.AnswerDialogOk();
                         w.Command(L"_Quarvel_properties");
                     },
                     // A file in no vault, not found or not visible, or a vault that
                     // cannot be reached: no dialog and no message.
                     L"Site.dwg", kFileStatusLookup, {}});
    table.push_back({"settings", nullptr, [](World& w) { w.Open(L"Site.dwg"); },
                     [](World& w) {
                         w.AnswerDialogOk();
                         w.Command(L"_Quarvel_settings");
                     },
                     nullptr, {}, {}});
    table.push_back({"install", nullptr, nullptr, [](World& w) { w.Command(L"_Quarvel_install"); }, nullptr, {}, {}});
    table.push_back({"uninstall", nullptr, nullptr, [](World& w) { w.Command(L"_Quarvel_uninstall"); }, nullptr, {},
                     {}});
    // The document events: the first change of a drawing nobody holds.
    table.push_back({"edit warning", nullptr, [](World& w) { w.Open(L"Notes.dwg"); },
                     [](World& w) {
                         w.driver.AnswerMessageBox(IDNO);
                         acadhost::ModifyDrawing(acadhost::FindDrawing(InVault(L"Notes.dwg").c_str()));
                         acadhost::PumpMessages();
                     },
                     nullptr, kEditWarningLookup, {}});

    return table;
}

std::vector<Scenario> EventScenarios()
{
    std::vector<Scenario> table;
    // The select-file callback: a free vault file chosen in the host's OPEN
    // with Autolock on brings the check-out offer, which the user takes.
    table.push_back({"select-file callback", nullptr, nullptr,
                     [](World& w) {
                         acadhost::ChooseFileInNextDialog(InVault(L"Notes.dwg").c_str());
                         w.driver.AnswerMessageBox(IDYES);
                         acadhost::OpenWithFileDialog();
                         acadhost::PumpMessages();
                     },
                     // The chosen file in no vault, or a vault that cannot be
                     // reached, is opened without an offer.
                     L"Notes.dwg", kDrawingLookup, {}, {{L"Autolock", 1}}});
    // The xref context menu: built from the vault state of the right-clicked
    // xref's file, then its check-out chosen (which runs lockxref).
    table.push_back({"context menu", nullptr, [](World& w) { w.Pick(w.Open(L"Site.dwg"), {L"1C"}); },
                     [](World& w) {
                         acadhost::RightClick(L"Check out this Xref");
                         acadhost::PumpMessages();
                     },
                     // An xref file in no vault, or not found there, gives a menu
                     // without vault items; a vault error is shown.
                     L"Site.dwg",
                     {"IVaultSession2.GetVaultNameForPath 0x8004022B", "IVaultSession2.GetFileAndFolder 0x80040213"},
                     {}});
    // The status window's monitoring timer ticking over a drawing with xrefs:
    // the drawing's status and the xref check (the refresh button runs the same).
    table.push_back({"status window timer", nullptr, [](World& w) { w.Open(L"Site.dwg"); },
                     [](World&) {
                         HWND window = StatusWindow();
                         if (!window)
                             ADD_FAILURE() << "no status window";
                         else
                             SendMessageW(window, WM_TIMER, kMonitoringTimerId, 0);
                         acadhost::PumpMessages();
                     },
                     // A drawing in no vault, not found or not visible, or a vault
                     // that cannot be reached, shows as not in the vault.
                     L"Site.dwg", kFileStatusLookup, {}, kStatusWindowOn});
    // The document notifications that reach the vault. A drawing opened
    // becomes the active one: the status window reads its status.
    table.push_back({"document activated", nullptr, nullptr, [](World& w) { w.Open(L"Notes.dwg"); }, L"Notes.dwg",
                     kFileStatusLookup, {}, kStatusWindowOn});
    // A drawing saved: the status window reads its status again.
    table.push_back({"drawing saved", nullptr, [](World& w) { w.Open(L"Notes.dwg"); },
                     [](World&) { acadhost::SaveDrawing(acadhost::FindDrawing(InVault(L"Notes.dwg").c_str())); },
                     L"Notes.dwg", kFileStatusLookup, {}, kStatusWindowOn});
    // The drawing closed by unlock: the deferred check-in begins (only the
    // vault calls from the close on are swept; unlock's own have their row).
    table.push_back({"document closed", kNotesCheckedOutHere, [](World& w) { w.Open(L"Notes.dwg"); }, Unlock, nullptr,
                     {}, {}, {}, nullptr, L"drawing closed: "});
    // The hidden window's check-in, posted when unlock's drawing has closed.
    table.push_back({"hidden window check-in", kNotesCheckedOutHere, [](World& w) { w.Open(L"Notes.dwg"); },
                     [](World& w) {
                         w.AnswerCheckIn();
                         acadhost::PumpMessages();
                     },
                     nullptr, {}, {}, {},
                     [](World& w) {
                         w.driver.AnswerMessageBox(IDYES);
                         acadhost::RunCommandLine(L"_Quarvel_unlock");
                     }});
    return table;
}

} // namespace sweep
