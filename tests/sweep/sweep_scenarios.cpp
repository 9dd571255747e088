// The scenarios the sweeps share (see sweep_scenarios.h).
#include "sweep_scenarios.h"

#include <set>
#include <string>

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
const wchar_t kFrameCheckedOutHere[] = L"file \\Details\\Frame.dwg\n  checkout\n";
const wchar_t kNotesCheckedOutHere[] = L"file \\Notes.dwg\n  checkout\n";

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
    table.push_back({"lock", nullptr, [](World& w) { w.Open(L"Notes.dwg"); },
                     [](World& w) {
                         w.driver.AnswerMessageBox(IDYES);
                         w.Command(L"_Quarvel_lock");
                     },
                     L"Notes.dwg", {}, {}});
    table.push_back({"locksilent", nullptr, [](World& w) { w.Open(L"Notes.dwg"); },
                     [](World& w) { w.Command(L"_Quarvel_locksilent"); }, L"Notes.dwg", kDrawingLookup, {}});
    table.push_back({"unlock", kNotesCheckedOutHere, [](World& w) { w.Open(L"Notes.dwg"); },
                     [](World& w) {
                         w.driver.AnswerMessageBox(IDYES);
                         w.AnswerCheckIn();
                         w.Command(L"_Quarvel_unlock");
                     },
                     nullptr, {}, {}});
    table.push_back({"asklock", nullptr, [](World& w) { w.Open(L"Notes.dwg"); },
                     [](World& w) {
                         w.driver.AnswerMessageBox(IDYES);
                         w.Command(L"_Quarvel_asklock");
                     },
                     nullptr, kDrawingLookup, {}});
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
                     L"Site.dwg", {}, {}});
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
    table.push_back({"update", nullptr, [](World& w) { w.Open(L"Site.dwg"); },
                     [](World& w) { w.Command(L"_Quarvel_update"); }, L"Site.dwg", {}, {}});
    table.push_back({"updatecurrent", nullptr, [](World& w) { w.Open(L"Site.dwg"); },
                     [](World& w) { w.Command(L"_Quarvel_updatecurrent"); }, L"Site.dwg", {}, {}});
    table.push_back({"properties", nullptr, [](World& w) { w.Pick(w.Open(L"Site.dwg"), {L"1B"}); },
                     [](World& w) {
                         w.AnswerDialogOk();
                         w.Command(L"_Quarvel_properties");
                     },
                     L"Site.dwg", {}, {}});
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
                     nullptr, {}, {}});
    return table;
}

} // namespace sweep
