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

// Every scenario path is relative to this folder; the trailing backslash lets InVault join a
// relative name directly, so InVault(L"Site.dwg") is this root followed by Site.dwg.
const wchar_t kRoot[] = L"C:\\QuarvelDemo\\Projects\\";


std::wstring InVault(const wchar_t* relative) { return std::wstring(kRoot) + relative; }

// Lowers each character with towlower; paths are compared through it (SamePath, HasNew's callers)
// and the command line is searched through it for "exception" whatever its case.
std::wstring Lower(std::wstring text)
{
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

// Keeps ASCII and turns every character from 128 up into '?', so L"Plan ü" becomes "Plan ?"; the
// result is only for labels and failure text, never turned back into a path.
std::string Narrow(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text)
        out += (c < 128) ? static_cast<char>(c) : '?';
    return out;
}

// The unsigned long cast prints a failure code's bit pattern rather than a negative number; the
// buffer holds "0x", eight digits and the terminator.
std::string Hex(HRESULT hr)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(hr));
    return text;
}



// Silence defined for every scenario: a translated text that cannot be read
// is replaced by the add-in's own text, which the user sees as usual.
bool SilentEverywhere(const std::string& site)
{
    // A site counts as silent in every scenario when its name begins with "ILanguageStrings" or is
    // one of the two LanguageService sites; SweepOneFault checks this after the scenario's own
    // silent sites.
    return site.rfind("ILanguageStrings", 0) == 0 || site == "Create.LanguageService" ||
           site == "Run.LanguageService";
}

// Answers null when the host cannot open the drawing; Pick accepts that null.
AcApDocument* World::Open(const wchar_t* relative) { return acadhost::OpenDrawing(InVault(relative).c_str()); }

void World::Pick(AcApDocument* document, std::vector<std::wstring> handles)
{
    // A null document from a failed Open is passed over, so prepare goes on instead of crashing.
    if (document)
        acadhost::SetPickfirst(document, handles);
}

void World::Command(const wchar_t* line)
{
    // The host's messages are pumped right after the line, so whatever it queued has run before
    // the scenario's next step.
    acadhost::RunCommandLine(line);
    acadhost::PumpMessages();
}

void World::AnswerCheckIn()
{
    // Two handlers are registered in this order: the first leaves its dialog as it is, the second
    // clicks OK.
    driver.HandleDialog([](HWND) {});
    driver.HandleDialog([](HWND dialog) { uidriver::ClickButton(dialog, IDOK); });
}

void World::AnswerDialogOk()
{
    driver.HandleDialog([](HWND dialog) { uidriver::ClickButton(dialog, IDOK); });
}

namespace {

// A DWORD setting as it was before a row changed it (absent: deleted again).
struct SavedSetting {
    const wchar_t* name;
    bool present;
    DWORD value;
};

// testsupport::ReadSetting answers a negative value for an absent setting, so -1 gives {name,
// false, 0} and 5 gives {name, true, 5}; RunScenario later deletes an absent one instead of
// writing 0.
SavedSetting ReadSetting(const wchar_t* name)
{
    const long long value = testsupport::ReadSetting(name);
    return SavedSetting{name, value >= 0, value >= 0 ? static_cast<DWORD>(value) : 0};
}

// Paths from host notices and document file names may differ in case, so both are lowered before
// comparing.
bool SamePath(const std::wstring& a, const std::wstring& b) { return Lower(a) == Lower(b); }

bool Contains(const std::vector<std::wstring>& paths, const std::wstring& path)
{
    return std::any_of(paths.begin(), paths.end(), [&](const std::wstring& p) { return SamePath(p, path); });
}

// A box that let the user choose (yes/no, yes/no/cancel, OK/cancel): a
// question, as the host's "Save changes to ...?" and the add-in's check-out
// questions are.
bool IsQuestion(const uidriver::MessageBoxSeen& box)
{
    // The button set must equal one of the three exactly; a box with only OK is a notice, not a
    // question.
    return box.buttons == MB_YESNO || box.buttons == MB_YESNOCANCEL || box.buttons == MB_OKCANCEL;
}

// Host Info events beginning with these prefixes carry the saved or closed drawing's path after
// the prefix.
const wchar_t kSavedNotice[] = L"drawing saved: ";
const wchar_t kClosedNotice[] = L"drawing closed: ";

// rfind at position 0 tests only the start of the text, not a later occurrence.
bool StartsWith(const std::wstring& text, const wchar_t* prefix) { return text.rfind(prefix, 0) == 0; }

} // namespace



// Each run builds a fresh vault control, host and modal driver, so no state passes from one run to
// the next; the fault is injected after prepare and the baselines, so only leadIn and act can meet
// it.
RunResult RunScenario(const Scenario& scenario, const std::function<void(World&)>& injectFault)
{
    RunResult result;
    vaultstandin::Control vault;
    // The empty wide literal joined to the macro's string literal makes the example vault's path a
    // wide string.
    vault.LoadFile(L"" QUARVEL_EXAMPLE_VAULT);
    if (scenario.vaultEdit && *scenario.vaultEdit)
        vault.Apply(scenario.vaultEdit);

    std::vector<SavedSetting> savedSettings;
    // The previous state of each setting is kept before it is overwritten and is restored once the
    // host has stopped.
    for (const auto& [name, value] : scenario.settings) {
        savedSettings.push_back(ReadSetting(name));
        WriteSetting(name, value);
    }

    // Host notices of the action: the drawings saved and closed, and where
    // the swept part begins.
    bool listening = false;
    std::vector<std::wstring> savedPaths;
    std::vector<std::wstring> closedPaths;
    bool marked = false;
    size_t markedAt = 0;
    // The listener captures these locals by reference, so it must be cleared before they go out of
    // scope; it ignores events while listening is false, so drawings saved or closed in prepare
    // are not counted, and only the first notice matching sweepFromNotice sets markedAt.
    acadhost::SetEventListener([&](acadhost::EventKind kind, const std::wstring& text) {
        if (!listening || kind != acadhost::EventKind::Info)
            return;
        if (StartsWith(text, kSavedNotice))
            savedPaths.push_back(text.substr(std::wcslen(kSavedNotice)));
        if (StartsWith(text, kClosedNotice))
            closedPaths.push_back(text.substr(std::wcslen(kClosedNotice)));
        if (!marked && scenario.sweepFromNotice && StartsWith(text, scenario.sweepFromNotice)) {
            marked = true;
            markedAt = vault.Journal().size();
        }
    });

    acadhost::Start();
    std::unique_ptr<uidriver::ModalDriver> driver = std::make_unique<uidriver::ModalDriver>(100);
    int initResult = -1;
    HMODULE module = acadhost::LoadArx(ModuleFile().c_str(), &initResult);
    if (!module || initResult != 0) {
        result.problems.push_back(L"the module did not load");
        acadhost::Stop();
        return result;
    }
    // World refers to vault and driver, both of which outlive every step that uses it.
    World world{vault, *driver};
    if (scenario.prepare)
        scenario.prepare(world);
    acadhost::PumpMessages();
    // These counts and the cleared journals mark where the action begins, so messages,
    // command-line text and journal entries from loading and prepare stay out of the result.
    const size_t boxesBefore = driver->MessageBoxes().size();
    const size_t dialogsBefore = driver->Dialogs().size();
    acadhost::ClearCommandLine();
    vault.ClearJournal();
    const size_t hostJournalBefore = acadhost::Journal().size();
    // The drawings that carry unsaved changes when the action begins.
    std::vector<std::wstring> modified;
    // Only drawings with DBMOD above 0 and a non-empty file name are tracked; an untitled drawing
    // has no path to look up again afterwards.
    for (AcApDocument* document : acadhost::Drawings())
        if (acadhost::DrawingDbmod(document) > 0 && document->fileName() && *document->fileName())
            modified.push_back(document->fileName());
    if (injectFault)
        injectFault(world);

    listening = true;
    // sweptFrom becomes the vault journal length after leadIn, so only calls made by act are
    // swept.
    if (scenario.leadIn) {
        scenario.leadIn(world);
        result.sweptFrom = vault.Journal().size();
    }
    scenario.act(world);
    acadhost::PumpMessages();
    listening = false;

    result.vaultJournal = vault.Journal();
    // With a notice to wait for, sweptFrom moves to the later of the two marks; a clean run that
    // never saw the notice is a problem, while a faulted run may have been stopped before it, so
    // nothing of that run counts as swept.
    if (scenario.sweepFromNotice) {
        if (marked)
            result.sweptFrom = std::max(result.sweptFrom, markedAt);
        else if (!injectFault)
            result.problems.push_back(std::wstring(L"the host never noticed ") + scenario.sweepFromNotice);
        else
            result.sweptFrom = result.vaultJournal.size();
    }
    const std::vector<std::wstring> hostJournal = acadhost::Journal();
    // Only host calls made after the baseline are kept, the part the host sweep picks its sites
    // from.
    if (hostJournal.size() > hostJournalBefore)
        result.hostJournal.assign(hostJournal.begin() + static_cast<std::ptrdiff_t>(hostJournalBefore), hostJournal.end());
    result.commandLine = acadhost::CommandLineText();
    // The "box: " and "dialog: " prefixes keep the two kinds apart when Told counts entries.
    for (size_t i = boxesBefore; i < driver->MessageBoxes().size(); ++i)
        result.messages.push_back(L"box: " + driver->MessageBoxes()[i].text);
    for (size_t i = dialogsBefore; i < driver->Dialogs().size(); ++i)
        result.messages.push_back(L"dialog: " + driver->Dialogs()[i].caption);

    // Any "exception" on the command line, in any case, is taken as an exception that reached the
    // host.
    if (Lower(result.commandLine).find(L"exception") != std::wstring::npos)
        result.problems.push_back(L"an exception reached the host: " + result.commandLine);
    if (scenario.openAfter && !acadhost::FindDrawing(InVault(scenario.openAfter).c_str()))
        result.problems.push_back(std::wstring(L"the drawing is not open again: ") + scenario.openAfter);
    // Unsaved changes are kept, saved, or given up only after a question.
    bool asked = false;
    // A single question anywhere in the run excuses every tracked drawing. Example: a drawing
    // closed with no save notice and no yes/no box shown is reported as lost.
    for (size_t i = boxesBefore; i < driver->MessageBoxes().size(); ++i)
        asked = asked || IsQuestion(driver->MessageBoxes()[i]);
    for (const std::wstring& path : modified) {
        AcApDocument* document = acadhost::FindDrawing(path.c_str());
        const bool kept = document && !Contains(closedPaths, path) && acadhost::DrawingDbmod(document) > 0;
        if (!kept && !Contains(savedPaths, path) && !asked)
            result.problems.push_back(L"unsaved changes lost: " + path);
    }
    // Open objects are checked before unload, while the module still runs and could have closed
    // them.
    if (acadhost::OpenObjectCount() != 0) {
        std::wstring open;
        for (const std::wstring& object : acadhost::OpenObjects())
            open += object + L" ";
        result.problems.push_back(L"database objects left open: " + open);
    }

    // Faults are cleared first so the module's unload meets no injected failure of its own.
    vault.ClearFaults();
    const int unloaded = acadhost::UnloadArx(module);
    if (unloaded != 0)
        result.problems.push_back(L"unload failed");
    if (!acadhost::SelectFileCallbacks().empty())
        result.problems.push_back(L"a select-file callback is left after unload");
    for (const std::wstring& hook : acadhost::UiHooksLeftAtLastUnload())
        result.problems.push_back(L"left registered after unload: " + hook);
    if (!acadhost::ObjectContextMenus().empty())
        result.problems.push_back(L"a context menu is left after unload");
    int menusAdded = 0;
    int menusRemoved = 0;
    int added = 0;
    int removed = 0;
    // Adds and removes are counted over the whole host journal; more addReactor than removeReactor
    // entries means a reactor survived the unload.
    for (const std::wstring& entry : acadhost::Journal()) {
        if (entry.find(L".addReactor(") != std::wstring::npos)
            ++added;
        if (entry.find(L".removeReactor(") != std::wstring::npos)
            ++removed;
        if (StartsWith(entry, L"acedAddObjectContextMenu("))
            ++menusAdded;
        if (StartsWith(entry, L"acedRemoveObjectContextMenu("))
            ++menusRemoved;
    }
    if (added > removed)
        result.problems.push_back(L"a reactor is left registered after unload");
    if (menusAdded > menusRemoved)
        result.problems.push_back(L"a context menu was added more often than removed");
    const std::wstring afterUnload = acadhost::CommandLineText();
    if (Lower(afterUnload).find(L"exception") != std::wstring::npos)
        result.problems.push_back(L"an exception reached the host: " + afterUnload);
    acadhost::Stop();
    // The listener is cleared here, before the locals it refers to are destroyed when the function
    // returns.
    acadhost::SetEventListener(nullptr);
    driver.reset();
    for (const SavedSetting& saved : savedSettings) {
        if (saved.present)
            WriteSetting(saved.name, saved.value);
        else
            DeleteSetting(saved.name);
    }
    // Live vault objects are counted only after the host has stopped and the driver is gone, so
    // objects released during shutdown are not reported.
    if (vault.LiveObjects() != 0)
        result.problems.push_back(L"vault objects left alive: " + vault.LiveObjectsReport());
    vault.Reset();
    return result;
}

// ---------------------------------------------------------------- cases

// "IVaultFile.CheckOut[a.dwg](1, ...) -> 0x..." gives "IVaultFile.CheckOut".
std::string CallSite(const std::wstring& entry)
{
    // Cuts at the first '[' or '('; an entry with neither is returned whole.
    size_t end = entry.find_first_of(L"[(");
    return Narrow(entry.substr(0, end));
}

// The vault's own codes a call can answer; every call gets E_FAIL and
// RPC_E_DISCONNECTED (the client's process gone) besides. E_OUTOFMEMORY takes
// the add-in's E_FAIL paths; it is swept only with QUARVEL_SWEEP_ALL_CODES=1,
// which keeps the program within its time budget by default.
std::vector<HRESULT> CodesFor(const std::string& site)
{
    // Named vault codes added below only for the methods listed; E_FAIL and RPC_E_DISCONNECTED
    // come first for every site.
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
    // Matches the end of the site only when the site is longer than the name, so ".CheckOut"
    // matches "IVaultFile.CheckOut" but never ".CheckOut" alone.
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
    // Sites keep the order of their first call, each once; empty names and QueryInterface entries
    // are skipped.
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

std::vector<std::string> SweptCallSites(const RunResult& clean)
{
    // sweptFrom is clamped to the journal's length before slicing, so a mark past the end gives no
    // sites.
    const size_t from = std::min(clean.sweptFrom, clean.vaultJournal.size());
    return CallSites(std::vector<std::wstring>(clean.vaultJournal.begin() + static_cast<std::ptrdiff_t>(from),
                                               clean.vaultJournal.end()));
}

std::wstring FaultRule(const RunResult& clean, const std::string& site, HRESULT code)
{
    // Counting the site's calls before sweptFrom lets the rule skip the ones leadIn made: two such
    // calls give "fault <site> hr=<Hex(code)> from=3 once", which fails the first call of act.
    size_t before = 0;
    for (size_t i = 0; i < clean.sweptFrom && i < clean.vaultJournal.size(); ++i)
        if (CallSite(clean.vaultJournal[i]) == site)
            ++before;
    const std::string hex = Hex(code);
    std::wstring rule = L"fault " + std::wstring(site.begin(), site.end()) + L" hr=" +
                        std::wstring(hex.begin(), hex.end());
    if (before > 0)
        rule += L" from=" + std::to_wstring(before + 1);
    return rule + L" once";
}

std::wstring Join(const std::vector<std::wstring>& lines)
{
    // Each line is followed by a newline; an empty list gives an empty string.
    std::wstring text;
    for (const std::wstring& line : lines)
        text += line + L"\n";
    return text;
}

// ---------------------------------------------------------------- figures

namespace {

// Rows collect during the tests and are written as one tab-separated table when this static object
// is destroyed at program exit, only if QUARVEL_SWEEP_FIGURES names a file that can be opened.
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

namespace {

// Splits on '\n' and drops empty lines, so "a\n\nb\n" gives {"a", "b"}.
std::vector<std::wstring> Lines(const std::wstring& text)
{
    std::vector<std::wstring> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos)
            end = text.size();
        if (end > start)
            lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// True when `run` holds an entry more often than `clean` does.
bool HasNew(const std::vector<std::wstring>& run, const std::vector<std::wstring>& clean)
{
    // Entries are compared by count: clean {"box: X"} and run {"box: X", "box: X"} give true,
    // while a box missing from the run gives false.
    for (const std::wstring& entry : run)
        if (std::count(run.begin(), run.end(), entry) > std::count(clean.begin(), clean.end(), entry))
            return true;
    return false;
}

} // namespace

// The user was told of a failure when the faulted run showed something the
// clean run did not: a message box or dialog, or a command-line line. A box
// or dialog that merely did not come (the check-in dialog of a check-in that
// never started) tells nothing.
bool Told(const RunResult& run, const RunResult& clean)
{
    return HasNew(run.messages, clean.messages) || HasNew(Lines(run.commandLine), Lines(clean.commandLine));
}

void SweepOneFault(const Scenario& scenario, const RunResult& clean, const std::string& site, HRESULT code,
                   const std::function<void(World&)>& inject, FigureRow& row)
{
    // The first knownFailures key equal to the site or "*" supplies the reason; a known case is
    // counted in row.known and never run.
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
    // row.cases counts only the runs actually made, not the known ones.
    ++row.cases;
    std::printf("[ SWEPT    ] %s, %s failing with %s (%.2f s)\n", scenario.name, site.c_str(), Hex(code).c_str(),
                std::chrono::duration<double>(std::chrono::steady_clock::now() - runStart).count());
    std::fflush(stdout);
    char verbose[4] = {};
    if (GetEnvironmentVariableA("QUARVEL_SWEEP_VERBOSE", verbose, sizeof verbose) && verbose[0] == '1')
        std::printf("%s%s\n", Narrow(Join(run.messages)).c_str(), Narrow(run.commandLine).c_str());
    std::vector<std::wstring> problems = run.problems;
    const bool told = Told(run, clean);
    // Silence is accepted for the site as a whole, for the site with this one code ("site 0x..."),
    // or everywhere through SilentEverywhere.
    if (!told && !scenario.silentSites.count(site) && !scenario.silentSites.count(site + " " + Hex(code)) &&
        !SilentEverywhere(site))
        problems.push_back(L"the user was not told");
    // One faulted run adds at most one failure to the row, however many problems it had.
    if (!problems.empty()) {
        ++row.failures;
        ADD_FAILURE() << "call site " << site << " failing with " << Hex(code) << " in scenario " << scenario.name
                      << ":\n"
                      << Narrow(Join(problems)) << "messages:\n"
                      << Narrow(Join(run.messages)) << "command line:\n"
                      << Narrow(run.commandLine);
    }
}

// ---------------------------------------------------------------- the fixture

void SweepFixture::SetUp()
{
    testsupport::ClearLeftovers();
    // S_FALSE, an apartment already set up on this thread, fails the assertion as well; only S_OK
    // passes.
    ASSERT_EQ(S_OK, CoInitialize(nullptr));
    // Every test starts from the same settings: StatusWnd written as 0, EditWarning and Autolock
    // removed.
    WriteSetting(L"StatusWnd", 0);
    DeleteSetting(L"EditWarning");
    DeleteSetting(L"Autolock");
}

void SweepFixture::TearDown()
{
    // Clears any listener a run left set, removes the setting SetUp wrote and pairs the
    // CoInitialize of SetUp.
    acadhost::SetEventListener(nullptr);
    DeleteSetting(L"StatusWnd");
    acadhost::ClearStartupRegistrations();
    CoUninitialize();
}

} // namespace sweep
