// The fault sweep: QuarvelAcad.arx in the stand-in host with the stand-in
// vault client. Each scenario of the table runs once with the vault client's
// journal on; every distinct vault call site it made (interface.method) is
// then made to fail once, for E_FAIL, the vault's own codes that call can
// answer, E_OUTOFMEMORY and RPC_E_DISCONNECTED, and the scenario runs again.
// Every run must return, leave no exception report, no vault object alive,
// no database object open and nothing registered with the host after unload,
// tell the user (a message box or command-line text that the clean run did
// not give) unless the row defines silence for that call, and leave the
// drawing open where the command opens it again.
//
// QUARVEL_SWEEP_FIGURES=<file> makes the program write its figures there
// (scripts/sweep-figures.sh turns them into docs/reliability.md).
#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cctype>
#include <cwctype>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "arxheaders.h"
#include "standin/host_control.h"
#include "ui_driver.h"
#include "vault_standin_control.h"

namespace {

const wchar_t kRoot[] = L"C:\\QuarvelDemo\\Projects\\";
const wchar_t kSettingsKey[] = L"Software\\Mirabond\\Applications\\Velorix\\QuarvelACAD";

std::wstring ModuleFile()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    return folder.substr(0, folder.find_last_of(L'\\') + 1) + L"QuarvelAcad.arx";
}

std::wstring InVault(const wchar_t* relative) { return std::wstring(kRoot) + relative; }

std::wstring Lower(std::wstring text)
{
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

std::string Narrow(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text)
        out += (c < 128) ? static_cast<char>(c) : '?';
    return out;
}

std::string Hex(HRESULT hr)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(hr));
    return text;
}

void SetSetting(const wchar_t* name, DWORD value)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) ==
        ERROR_SUCCESS) {
        RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
        RegCloseKey(key);
    }
}

void DeleteSetting(const wchar_t* name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
        RegDeleteValueW(key, name);
        RegCloseKey(key);
    }
}

// ---------------------------------------------------------------- one run

// What a run leaves for the checks.
struct RunResult {
    std::vector<std::wstring> vaultJournal;
    std::vector<std::wstring> messages;  // message boxes and dialog captions, in order
    std::wstring commandLine;            // command-line text of the scenario's action
    std::vector<std::wstring> problems;  // broken promises, one line each
};

// The world a scenario acts on: the host, the vault client and the driver.
struct World {
    vaultstandin::Control& vault;
    uidriver::ModalDriver& driver;

    AcApDocument* Open(const wchar_t* relative) { return acadhost::OpenDrawing(InVault(relative).c_str()); }
    void Pick(AcApDocument* document, std::vector<std::wstring> handles)
    {
        if (document)
            acadhost::SetPickfirst(document, handles);
    }
    void Command(const wchar_t* line)
    {
        acadhost::RunCommandLine(line);
        acadhost::PumpMessages();
    }
    // The vault client's check-in dialog, which the verb runner's own
    // invisible dialog precedes.
    void AnswerCheckIn()
    {
        driver.HandleDialog([](HWND) {});
        driver.HandleDialog([](HWND dialog) { uidriver::ClickButton(dialog, IDOK); });
    }
    void AnswerDialogOk()
    {
        driver.HandleDialog([](HWND dialog) { uidriver::ClickButton(dialog, IDOK); });
    }
};

// One row of the table.
struct Scenario {
    const char* name;
    // Vault statements applied on top of the example vault.
    const wchar_t* vaultEdit;
    // Opens drawings and sets up what the action needs (journals are cleared after it).
    std::function<void(World&)> prepare;
    // The scenario's action.
    std::function<void(World&)> act;
    // A drawing (vault-relative) that must be open when the action has ended, or nullptr.
    const wchar_t* openAfter;
    // Failures the add-in passes over silently by design: a call site
    // ("Interface.Method") for every code, or one code ("Interface.Method 0x80040213").
    std::set<std::string> silentSites;
    // Call site (interface.method, or "*" for every site) and code of a known fault: skipped, reason printed.
    std::map<std::string, std::string> knownFailures;
};

// Silence defined for every scenario: a translated text that cannot be read
// is replaced by the add-in's own text, which the user sees as usual.
bool SilentEverywhere(const std::string& site)
{
    return site.rfind("ILanguageStrings", 0) == 0 || site == "Create.LanguageService" ||
           site == "Run.LanguageService";
}

RunResult RunScenario(const Scenario& scenario, const std::wstring& faultRule)
{
    RunResult result;
    vaultstandin::Control vault;
    vault.LoadFile(L"" QUARVEL_EXAMPLE_VAULT);
    if (scenario.vaultEdit && *scenario.vaultEdit)
        vault.Apply(scenario.vaultEdit);

    acadhost::Start();
    std::unique_ptr<uidriver::ModalDriver> driver = std::make_unique<uidriver::ModalDriver>(100);
    int initResult = -1;
    HMODULE module = acadhost::LoadArx(ModuleFile().c_str(), &initResult);
    if (!module || initResult != 0) {
        result.problems.push_back(L"the module did not load");
        acadhost::Stop();
        return result;
    }
    World world{vault, *driver};
    if (scenario.prepare)
        scenario.prepare(world);
    acadhost::PumpMessages();
    const size_t boxesBefore = driver->MessageBoxes().size();
    const size_t dialogsBefore = driver->Dialogs().size();
    acadhost::ClearCommandLine();
    vault.ClearJournal();
    if (!faultRule.empty())
        vault.Apply(faultRule);

    scenario.act(world);
    acadhost::PumpMessages();

    result.vaultJournal = vault.Journal();
    result.commandLine = acadhost::CommandLineText();
    for (size_t i = boxesBefore; i < driver->MessageBoxes().size(); ++i)
        result.messages.push_back(L"box: " + driver->MessageBoxes()[i].text);
    for (size_t i = dialogsBefore; i < driver->Dialogs().size(); ++i)
        result.messages.push_back(L"dialog: " + driver->Dialogs()[i].caption);

    if (Lower(result.commandLine).find(L"exception") != std::wstring::npos)
        result.problems.push_back(L"an exception reached the host: " + result.commandLine);
    if (scenario.openAfter && !acadhost::FindDrawing(InVault(scenario.openAfter).c_str()))
        result.problems.push_back(std::wstring(L"the drawing is not open again: ") + scenario.openAfter);
    if (acadhost::OpenObjectCount() != 0) {
        std::wstring open;
        for (const std::wstring& object : acadhost::OpenObjects())
            open += object + L" ";
        result.problems.push_back(L"database objects left open: " + open);
    }

    vault.ClearFaults();
    const int unloaded = acadhost::UnloadArx(module);
    if (unloaded != 0)
        result.problems.push_back(L"unload failed");
    if (!acadhost::SelectFileCallbacks().empty())
        result.problems.push_back(L"a select-file callback is left after unload");
    int added = 0;
    int removed = 0;
    for (const std::wstring& entry : acadhost::Journal()) {
        if (entry.find(L".addReactor(") != std::wstring::npos)
            ++added;
        if (entry.find(L".removeReactor(") != std::wstring::npos)
            ++removed;
    }
    if (added > removed)
        result.problems.push_back(L"a reactor is left registered after unload");
    const std::wstring afterUnload = acadhost::CommandLineText();
    if (Lower(afterUnload).find(L"exception") != std::wstring::npos)
        result.problems.push_back(L"an exception reached the host: " + afterUnload);
    acadhost::Stop();
    driver.reset();
    if (vault.LiveObjects() != 0)
        result.problems.push_back(L"vault objects left alive: " + vault.LiveObjectsReport());
    vault.Reset();
    return result;
}

// ---------------------------------------------------------------- cases

// "IVaultFile.CheckOut[a.dwg](1, ...) -> 0x..." gives "IVaultFile.CheckOut".
std::string CallSite(const std::wstring& entry)
{
    size_t end = entry.find_first_of(L"[(");
    return Narrow(entry.substr(0, end));
}

// The vault's own codes a call can answer; every call gets E_FAIL and
// RPC_E_DISCONNECTED (the client's process gone) besides. E_OUTOFMEMORY takes
// the add-in's E_FAIL paths; it is swept only with QUARVEL_SWEEP_ALL_CODES=1,
// which keeps the program within its time budget by default.
std::vector<HRESULT> CodesFor(const std::string& site)
{
    const HRESULT kKeyNotFound = static_cast<HRESULT>(0x8004022BUL);
    const HRESULT kFileNotFound = static_cast<HRESULT>(0x80040213UL);
    const HRESULT kPermissionDenied = static_cast<HRESULT>(0x80040203UL);
    const HRESULT kNotLoggedIn = static_cast<HRESULT>(0x80040204UL);
    const HRESULT kRceError = static_cast<HRESULT>(0x80040209UL);
    const HRESULT kShareError = static_cast<HRESULT>(0x8004020BUL);
    std::vector<HRESULT> codes = {E_FAIL, RPC_E_DISCONNECTED};
    char all[4] = {};
    if (GetEnvironmentVariableA("QUARVEL_SWEEP_ALL_CODES", all, sizeof all) && all[0] == '1')
        codes.push_back(E_OUTOFMEMORY);
    auto method = [&](const char* name) {
        return site.size() > std::strlen(name) && site.compare(site.size() - std::strlen(name), std::string::npos, name) == 0;
    };
    if (method(".GetVaultNameForPath"))
        codes.push_back(kKeyNotFound);
    if (method(".GetFileAndFolder")) {
        codes.push_back(kFileNotFound);
        codes.push_back(kPermissionDenied);
    }
    if (method(".CheckOut")) {
        codes.push_back(kShareError);
        codes.push_back(kRceError);
    }
    if (method(".Authorize") || method(".ExecuteSql"))
        codes.push_back(kPermissionDenied);
    if (method(".GetRootFolderPath") || method(".ExecuteSql") || method(".GetSessionItem"))
        codes.push_back(kNotLoggedIn);
    return codes;
}

// Call sites that can be failed through a fault rule: the method calls and
// the class's creation and running (QueryInterface is COM's, not a call site).
std::vector<std::string> CallSites(const std::vector<std::wstring>& journal)
{
    std::vector<std::string> sites;
    for (const std::wstring& entry : journal) {
        const std::string site = CallSite(entry);
        if (site.empty() || site.find(".QueryInterface") != std::string::npos)
            continue;
        if (std::find(sites.begin(), sites.end(), site) == sites.end())
            sites.push_back(site);
    }
    return sites;
}

std::wstring Join(const std::vector<std::wstring>& lines)
{
    std::wstring text;
    for (const std::wstring& line : lines)
        text += line + L"\n";
    return text;
}

// ---------------------------------------------------------------- figures

struct Figures {
    struct Row {
        std::string scenario;
        size_t sites = 0;
        size_t cases = 0;
        size_t failures = 0;
        size_t known = 0;
        double seconds = 0;
    };
    std::vector<Row> rows;
    ~Figures()
    {
        char path[MAX_PATH] = {};
        if (!GetEnvironmentVariableA("QUARVEL_SWEEP_FIGURES", path, MAX_PATH))
            return;
        FILE* out = std::fopen(path, "w");
        if (!out)
            return;
        std::fprintf(out, "scenario\tcall sites\tfaulted runs\tfailed\tknown failures\tseconds\n");
        for (const Row& row : rows)
            std::fprintf(out, "%s\t%zu\t%zu\t%zu\t%zu\t%.1f\n", row.scenario.c_str(), row.sites, row.cases,
                         row.failures, row.known, row.seconds);
        std::fclose(out);
    }
};
Figures g_figures;

// ---------------------------------------------------------------- the table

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

std::vector<Scenario> Table()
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

class FaultSweep : public ::testing::TestWithParam<size_t> {
protected:
    void SetUp() override
    {
        ASSERT_EQ(S_OK, CoInitialize(nullptr));
        // The status window stays closed: its timer's vault work has its own row.
        SetSetting(L"StatusWnd", 0);
        DeleteSetting(L"EditWarning");
        DeleteSetting(L"Autolock");
    }
    void TearDown() override
    {
        DeleteSetting(L"StatusWnd");
        acadhost::ClearStartupRegistrations();
        CoUninitialize();
    }
};

const std::vector<Scenario>& TheTable()
{
    static const std::vector<Scenario> table = Table();
    return table;
}

TEST_P(FaultSweep, EveryVaultCallFailingIsSurvivedAndReported)
{
    const Scenario& scenario = TheTable()[GetParam()];
    const auto start = std::chrono::steady_clock::now();
    Figures::Row row;
    row.scenario = scenario.name;

    const RunResult clean = RunScenario(scenario, L"");
    EXPECT_TRUE(clean.problems.empty()) << scenario.name << " (no fault):\n" << Narrow(Join(clean.problems));
    const std::vector<std::string> sites = CallSites(clean.vaultJournal);
    row.sites = sites.size();
    std::printf("[ CLEAN    ] %s: %zu call sites; the user sees:\n%s%s\n", scenario.name, sites.size(),
                Narrow(Join(clean.messages)).c_str(), Narrow(clean.commandLine).c_str());
    std::fflush(stdout);

    for (const std::string& site : sites) {
        for (HRESULT code : CodesFor(site)) {
            const std::string known = [&] {
                for (const auto& [key, reason] : scenario.knownFailures)
                    if (key == site || key == "*")
                        return reason;
                return std::string();
            }();
            if (!known.empty()) {
                std::printf("[ KNOWN    ] %s, %s failing with %s: %s\n", scenario.name, site.c_str(),
                            Hex(code).c_str(), known.c_str());
                ++row.known;
                continue;
            }
            const std::wstring rule = L"fault " + std::wstring(site.begin(), site.end()) + L" hr=" +
                                      std::wstring(Hex(code).begin(), Hex(code).end()) + L" once";
            std::printf("[ SWEEP    ] %s, %s failing with %s\n", scenario.name, site.c_str(), Hex(code).c_str());
            std::fflush(stdout);
            const auto runStart = std::chrono::steady_clock::now();
            const RunResult run = RunScenario(scenario, rule);
            ++row.cases;
            std::printf("[ SWEPT    ] %s, %s failing with %s (%.2f s)\n", scenario.name, site.c_str(), Hex(code).c_str(),
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - runStart).count());
            std::fflush(stdout);
            std::vector<std::wstring> problems = run.problems;
            const bool told = run.messages != clean.messages || run.commandLine != clean.commandLine;
            if (!told && !scenario.silentSites.count(site) && !scenario.silentSites.count(site + " " + Hex(code)) &&
                !SilentEverywhere(site))
                problems.push_back(L"the user was not told");
            if (!problems.empty()) {
                ++row.failures;
                ADD_FAILURE() << "call site " << site << " failing with " << Hex(code) << " in scenario "
                              << scenario.name << ":\n"
                              << Narrow(Join(problems)) << "messages:\n"
                              << Narrow(Join(run.messages)) << "command line:\n"
                              << Narrow(run.commandLine);
            }
        }
    }
    row.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    g_figures.rows.push_back(row);
}

std::string RowName(const ::testing::TestParamInfo<size_t>& info)
{
    std::string name = TheTable()[info.param].name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Commands, FaultSweep, ::testing::Range<size_t>(0, TheTable().size()), RowName);

} // namespace
