// The host-call sweep: the same scenarios as the vault sweep, each run once
// clean; every host call it made that can fail (the document lock, the xref
// graph, xref unload and reload, opening and closing drawings, selection,
// opening objects, DBMOD, the save and command strings) is then made to fail
// once, with each status that call can answer, and the scenario runs again.
// Besides the vault sweep's checks (the run returns, no exception reached the
// host, nothing left open or registered, the user told unless the failure is
// silent by design, the drawing open again), every run must leave no
// selection set and no document lock behind, no drawing open in two
// documents, no drawing still open whose unsaved changes lost their mark,
// and the failure must have come.
//
// Figures rows are named "host: <scenario>".
#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "sweep_harness.h"
#include "sweep_scenarios.h"

namespace {

using namespace sweep;

// ---------------------------------------------------------------- call sites

struct Status {
    int value;
    const char* name;
};

// What each host call can answer when it fails.
std::vector<Status> StatusesFor(const std::string& function)
{
    const Status lockViolation{Acad::eLockViolation, "eLockViolation"};
    const Status notApplicable{Acad::eNotApplicable, "eNotApplicable"};
    const Status noDocument{Acad::eNoDocument, "eNoDocument"};
    const Status invalidInput{Acad::eInvalidInput, "eInvalidInput"};
    const Status fileNotFound{Acad::eFileNotFound, "eFileNotFound"};
    const Status xrefNotFound{Acad::eXrefNotFound, "eXrefNotFound"};
    const Status openForWrite{Acad::eWasOpenForWrite, "eWasOpenForWrite"};
    const Status erased{Acad::eWasErased, "eWasErased"};
    const Status notOpenForWrite{Acad::eNotOpenForWrite, "eNotOpenForWrite"};
    const Status error{RTERROR, "RTERROR"};
    const Status cancel{RTCAN, "RTCAN"};
    if (function == "AcAxDocLock")
        return {lockViolation, notApplicable};
    if (function == "acedGetCurDwgXrefGraph")
        return {noDocument, invalidInput};
    if (function == "acedXrefUnload")
        return {xrefNotFound};
    if (function == "acedXrefReload" || function == "appContextOpenDocument")
        return {fileNotFound, invalidInput};
    if (function == "appContextCloseDocument" || function == "closeDocument")
        return {notApplicable};
    if (function == "sendStringToExecute" || function == "acdbGetObjectId")
        return {invalidInput};
    if (function == "acedSSGet" || function == "acedEntSel" || function == "acedGetInt" ||
        function == "acedCommandS" || function == "acedCommand")
        return {error, cancel};
    if (function == "acedSSLength" || function == "acedSSName" || function == "acedGetVar")
        return {error};
    if (function == "acdbOpenObject" || function == "getBlockReference")
        return {openForWrite, erased};
    if (function == "getSymbolTable" || function == "openAttribute")
        return {openForWrite};
    if (function == "setTextString")
        return {notOpenForWrite};
    return {};
}

// One host call site: the call's journal name, for the opens and the
// selection also what is opened or selected ("acdbOpenObject(AcDbBlockTableRecord)",
// "acedSSGet(I)"); failed at its first call, after the calls of the same
// function that came before it in the clean run.
struct HostSite {
    std::string label;
    std::wstring function;
    std::wstring firstEntry;
    int skip = 0;
};

std::wstring FunctionOf(const std::wstring& entry)
{
    std::wstring name = entry.substr(0, entry.find(L'('));
    const size_t dot = name.rfind(L'.');
    return dot == std::wstring::npos ? name : name.substr(dot + 1);
}

// The opened class (a typed open) or the selection mode tells the sites of one function apart.
std::wstring KindOf(const std::wstring& entry, const std::wstring& function)
{
    if (function != L"acdbOpenObject" && function != L"acedSSGet")
        return L"";
    const size_t open = entry.find(L'(');
    const std::wstring first = entry.substr(open + 1, entry.find_first_of(L",)", open) - open - 1);
    if (function == L"acdbOpenObject")
        return first.rfind(L"AcDb", 0) == 0 ? first : L"any";
    return first;
}

std::vector<HostSite> HostCallSites(const std::vector<std::wstring>& journal)
{
    const std::vector<std::wstring> fallible = acadhost::FallibleHostCalls();
    std::vector<HostSite> sites;
    std::map<std::wstring, int> callsSoFar;
    for (const std::wstring& entry : journal) {
        const std::wstring function = FunctionOf(entry);
        if (std::find(fallible.begin(), fallible.end(), function) == fallible.end())
            continue;
        const std::wstring kind = KindOf(entry, function);
        const std::string label = Narrow(function + (kind.empty() ? L"" : L"(" + kind + L")"));
        if (std::none_of(sites.begin(), sites.end(), [&](const HostSite& site) { return site.label == label; }))
            sites.push_back({label, function, entry, callsSoFar[function]});
        ++callsSoFar[function];
    }
    return sites;
}

// ---------------------------------------------------------------- silence by design

// Host call failures that the add-in passes over without a word of its own.
// scenario "*" is every scenario; status "" is every status.
struct Silence {
    const char* scenario;
    const char* site;
    const char* status;
};
const Silence kSilences[] = {
    // The statuses of the close, the open, the save and of command strings
    // are not examined: the host's own messages are the only report.
    {"*", "appContextCloseDocument", ""},
    {"*", "appContextOpenDocument", ""},
    {"*", "closeDocument", ""},
    {"*", "sendStringToExecute", ""},
    {"*", "acedCommandS", ""},
    {"*", "acedCommand", ""},
    // Unloads and reloads are not examined either; a failed reload leaves the
    // xref unloaded, as the host shows it.
    {"*", "acedXrefUnload", ""},
    {"*", "acedXrefReload", ""},
    // DBMOD that cannot be read counts as unmodified: the scenarios' drawings
    // are unmodified, so the run is the clean one.
    {"*", "acedGetVar", ""},
    // The xref check cannot check (result 3) without the lock or the graph,
    // and says nothing; the xref commands end silently without the graph.
    {"*", "AcAxDocLock", ""},
    {"*", "acedGetCurDwgXrefGraph", ""},
    // The xref check passes over a block it cannot read, as over one outside
    // the vault (read again in a later pass).
    {"getlatestxrefs", "acdbOpenObject", ""},
    // A selection that cannot be read ends lockxref and unlockxref silently,
    // as one holding anything but xref references does.
    {"lockxref", "acedSSGet", ""},
    {"lockxref", "acedSSLength", ""},
    {"lockxref", "acdbGetObjectId", ""},
    {"lockxref", "acdbOpenObject", ""},
    {"unlockxref", "acedSSGet", ""},
    {"unlockxref", "acedSSLength", ""},
    {"unlockxref", "acdbGetObjectId", ""},
    {"unlockxref", "acdbOpenObject", ""},
    // getxrefver2 looks at the pickfirst selection only: without one the
    // command ends silently; a revision number prompt that is cancelled or
    // fails ends it too.
    {"getxrefver2", "acedSSGet", ""},
    {"*", "acedGetInt", ""},
    // A selected entity whose name cannot be had is a pick that failed: the
    // xref commands end without a message.
    {"*", "acedSSName", ""},
    // The drawing border passes over a block record, reference, owner,
    // layout or attribute that cannot be opened and a text that cannot be
    // set, without a word.
    {"update", "acdbOpenObject", ""},
    {"update", "getBlockReference", ""},
    {"update", "openAttribute", ""},
    {"update", "setTextString", ""},
    {"updatecurrent", "acdbOpenObject", ""},
    {"updatecurrent", "getBlockReference", ""},
    {"updatecurrent", "openAttribute", ""},
    {"updatecurrent", "setTextString", ""},
};

bool SilentByDesign(const std::string& scenario, const std::string& site, const std::string& status)
{
    for (const Silence& silence : kSilences)
        if ((std::string(silence.scenario) == "*" || scenario == silence.scenario) && site == silence.site &&
            (!*silence.status || status == silence.status))
            return true;
    return false;
}

// ---------------------------------------------------------------- the sweep

class HostFaultSweep : public SweepFixture {};

// The shared command scenarios (lock and unlock on a modified drawing among
// them), and one of the host's own: an xref reloaded when the drawing opened
// for editing it has been closed.
std::vector<Scenario> HostScenarios()
{
    std::vector<Scenario> scenarios = CommandScenarios();
    // The xref opened for editing is closed: its drawing, active again, reloads it.
    scenarios.push_back({"edited xref closed", nullptr,
                         [](World& w) {
                             w.Pick(w.Open(L"Site.dwg"), {L"1C"});
                             w.Command(L"_Quarvel_editxref");
                         },
                         [](World&) {
                             acadhost::CloseDrawing(acadhost::FindDrawing(InVault(L"Details\\Frame.dwg").c_str()));
                             acadhost::PumpMessages();
                         },
                         L"Site.dwg", {}, {}});
    return scenarios;
}

const std::vector<Scenario>& TheScenarios()
{
    static const std::vector<Scenario> scenarios = HostScenarios();
    return scenarios;
}

// The modified flag and file time of every open drawing, to tell afterwards
// whether a drawing still open lost the mark of its unsaved changes.
struct DrawingState {
    AcApDocument* document;
    std::wstring file;
    int dbmod;
    FILETIME written;
};

FILETIME LastWrite(const std::wstring& file)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (file.empty() || !GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &data))
        return FILETIME{};
    return data.ftLastWriteTime;
}

std::vector<DrawingState> DrawingStates()
{
    std::vector<DrawingState> states;
    for (AcApDocument* document : acadhost::Drawings())
        states.push_back({document, document->fileName(), acadhost::DrawingDbmod(document),
                          LastWrite(document->fileName())});
    return states;
}

// A drawing modified before the action and still open after it keeps its
// changes marked unless they were saved: otherwise a later close drops them
// without asking.
std::vector<std::wstring> ChangesUnmarked(const std::vector<DrawingState>& before)
{
    std::vector<std::wstring> problems;
    const std::vector<AcApDocument*> open = acadhost::Drawings();
    for (const DrawingState& state : before) {
        if (state.dbmod == 0 || std::find(open.begin(), open.end(), state.document) == open.end())
            continue;
        const FILETIME written = LastWrite(state.file);
        const bool saved = CompareFileTime(&written, &state.written) != 0;
        if (acadhost::DrawingDbmod(state.document) == 0 && !saved)
            problems.push_back(L"unsaved changes no longer marked: " + state.file);
    }
    return problems;
}

// What the harness does not look at: selection sets and document locks left
// behind when the action has ended, and a drawing open twice (its file
// changed under the older copy, which can still be saved over it).
std::vector<std::wstring> HostLeftovers()
{
    std::vector<std::wstring> problems;
    if (acadhost::OpenSelectionSetCount() != 0)
        problems.push_back(L"selection sets left open: " + std::to_wstring(acadhost::OpenSelectionSetCount()));
    std::set<std::wstring> files;
    for (AcApDocument* document : acadhost::Drawings()) {
        if (acadhost::DocumentLockCount(document) != 0)
            problems.push_back(L"a document lock left held: " + std::wstring(document->docTitle()));
        const std::wstring file = Lower(document->fileName());
        if (!file.empty() && !files.insert(file).second)
            problems.push_back(L"a drawing open in two documents: " + file);
    }
    return problems;
}

// What the host's side of a run left behind.
struct HostWatch {
    std::vector<std::wstring> leftovers;
    int undelivered = 0;
};

// The scenario with the host's checks after its action.
Scenario Watched(const Scenario& scenario, HostWatch& watch)
{
    Scenario watched = scenario;
    watched.act = [&scenario, &watch](World& w) {
        const std::vector<DrawingState> before = DrawingStates();
        scenario.act(w);
        acadhost::PumpMessages();
        watch.leftovers = HostLeftovers();
        for (const std::wstring& problem : ChangesUnmarked(before))
            watch.leftovers.push_back(problem);
        watch.undelivered = acadhost::PendingHostCallFailures();
    };
    return watched;
}

TEST_P(HostFaultSweep, EveryHostCallFailingIsSurvived)
{
    const Scenario& scenario = TheScenarios()[GetParam()];
    const auto start = std::chrono::steady_clock::now();
    FigureRow row;
    row.scenario = std::string("host: ") + scenario.name;

    HostWatch cleanWatch;
    const RunResult clean = RunScenario(Watched(scenario, cleanWatch), nullptr);
    EXPECT_TRUE(clean.problems.empty() && cleanWatch.leftovers.empty())
        << scenario.name << " (no fault):\n" << Narrow(Join(clean.problems)) << Narrow(Join(cleanWatch.leftovers));
    const std::vector<HostSite> sites = HostCallSites(clean.hostJournal);
    row.sites = sites.size();
    std::printf("[ CLEAN    ] %s: %zu host call sites\n", scenario.name, sites.size());
    std::fflush(stdout);

    for (const HostSite& site : sites) {
        for (const Status& status : StatusesFor(Narrow(site.function))) {
            const std::string label = site.label + " " + status.name;
            // The row as the harness sees it: this one failure silent when
            // the design says so; no reopened drawing asked for when the
            // reopen itself fails.
            HostWatch watch;
            Scenario faulted = Watched(scenario, watch);
            faulted.silentSites.clear();
            if (SilentByDesign(scenario.name, site.label, status.name) ||
                SilentByDesign(scenario.name, Narrow(site.function), status.name))
                faulted.silentSites.insert(label);
            if (site.function == L"appContextOpenDocument" && scenario.openAfter &&
                Lower(site.firstEntry).find(Lower(scenario.openAfter)) != std::wstring::npos)
                faulted.openAfter = nullptr;
            const size_t failuresBefore = row.failures;
            SweepOneFault(faulted, clean, label, static_cast<HRESULT>(status.value),
                          [&site, &status](World&) {
                              EXPECT_TRUE(acadhost::FailHostCall(site.function.c_str(), status.value, 1, site.skip))
                                  << site.label;
                          },
                          row);
            std::vector<std::wstring> leftovers = watch.leftovers;
            if (watch.undelivered != 0)
                leftovers.push_back(L"the failure never came: the call was not made again");
            if (!leftovers.empty()) {
                if (row.failures == failuresBefore)
                    ++row.failures;
                ADD_FAILURE() << "host call " << label << " in scenario " << scenario.name << ":\n"
                              << Narrow(Join(leftovers));
            }
        }
    }
    row.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    RecordFigures(row);
}

std::string RowName(const ::testing::TestParamInfo<size_t>& info)
{
    std::string name = TheScenarios()[info.param].name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Commands, HostFaultSweep, ::testing::Range<size_t>(0, TheScenarios().size()), RowName);

} // namespace
