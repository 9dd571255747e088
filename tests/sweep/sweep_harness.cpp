// The fault sweep's harness (see sweep_harness.h).
#include "sweep_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <memory>

namespace sweep {

const wchar_t kRoot[] = L"C:\\QuarvelDemo\\Projects\\";

namespace {
const wchar_t kSettingsKey[] = L"Software\\Mirabond\\Applications\\Velorix\\QuarvelACAD";
} // namespace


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

// Silence defined for every scenario: a translated text that cannot be read
// is replaced by the add-in's own text, which the user sees as usual.
bool SilentEverywhere(const std::string& site)
{
    return site.rfind("ILanguageStrings", 0) == 0 || site == "Create.LanguageService" ||
           site == "Run.LanguageService";
}

AcApDocument* World::Open(const wchar_t* relative) { return acadhost::OpenDrawing(InVault(relative).c_str()); }

void World::Pick(AcApDocument* document, std::vector<std::wstring> handles)
{
    if (document)
        acadhost::SetPickfirst(document, handles);
}

void World::Command(const wchar_t* line)
{
    acadhost::RunCommandLine(line);
    acadhost::PumpMessages();
}

void World::AnswerCheckIn()
{
    driver.HandleDialog([](HWND) {});
    driver.HandleDialog([](HWND dialog) { uidriver::ClickButton(dialog, IDOK); });
}

void World::AnswerDialogOk()
{
    driver.HandleDialog([](HWND dialog) { uidriver::ClickButton(dialog, IDOK); });
}

RunResult RunScenario(const Scenario& scenario, const std::function<void(World&)>& injectFault)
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
    const size_t hostJournalBefore = acadhost::Journal().size();
    if (injectFault)
        injectFault(world);

    scenario.act(world);
    acadhost::PumpMessages();

    result.vaultJournal = vault.Journal();
    const std::vector<std::wstring> hostJournal = acadhost::Journal();
    if (hostJournal.size() > hostJournalBefore)
        result.hostJournal.assign(hostJournal.begin() + static_cast<std::ptrdiff_t>(hostJournalBefore), hostJournal.end());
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

namespace {

struct Figures {
    std::vector<FigureRow> rows;
    ~Figures()
    {
        char path[MAX_PATH] = {};
        if (!GetEnvironmentVariableA("QUARVEL_SWEEP_FIGURES", path, MAX_PATH))
            return;
        FILE* out = std::fopen(path, "w");
        if (!out)
            return;
        std::fprintf(out, "scenario\tcall sites\tfaulted runs\tfailed\tknown failures\tseconds\n");
        for (const FigureRow& row : rows)
            std::fprintf(out, "%s\t%zu\t%zu\t%zu\t%zu\t%.1f\n", row.scenario.c_str(), row.sites, row.cases,
                         row.failures, row.known, row.seconds);
        std::fclose(out);
    }
};
Figures g_figures;

} // namespace

void RecordFigures(const FigureRow& row) { g_figures.rows.push_back(row); }

// ---------------------------------------------------------------- one faulted run

void SweepOneFault(const Scenario& scenario, const RunResult& clean, const std::string& site, HRESULT code,
                   const std::function<void(World&)>& inject, FigureRow& row)
{
    const std::string known = [&] {
        for (const auto& [key, reason] : scenario.knownFailures)
            if (key == site || key == "*")
                return reason;
        return std::string();
    }();
    if (!known.empty()) {
        std::printf("[ KNOWN    ] %s, %s failing with %s: %s\n", scenario.name, site.c_str(), Hex(code).c_str(),
                    known.c_str());
        ++row.known;
        return;
    }
    std::printf("[ SWEEP    ] %s, %s failing with %s\n", scenario.name, site.c_str(), Hex(code).c_str());
    std::fflush(stdout);
    const auto runStart = std::chrono::steady_clock::now();
    const RunResult run = RunScenario(scenario, inject);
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
        ADD_FAILURE() << "call site " << site << " failing with " << Hex(code) << " in scenario " << scenario.name
                      << ":\n"
                      << Narrow(Join(problems)) << "messages:\n"
                      << Narrow(Join(run.messages)) << "command line:\n"
                      << Narrow(run.commandLine);
    }
}

} // namespace sweep
