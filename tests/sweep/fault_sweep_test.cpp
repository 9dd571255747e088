// The fault sweep: QuarvelAcad.arx in the stand-in host with the stand-in
// vault client. Each scenario of the table (the commands, the edit warning,
// the select-file callback, the context menu, the status window's timer, the
// document notifications that reach the vault and the hidden window's
// check-in) runs once with the vault client's journal on; every distinct vault
// call site it made (interface.method) is then made to fail once, for E_FAIL,
// the vault's own codes that call can answer, E_OUTOFMEMORY and
// RPC_E_DISCONNECTED, and the scenario runs again. Every run must return,
// leave no exception report, no vault object alive, no database object open
// and nothing registered with the host after unload, tell the user (a message
// box, dialog or command-line line that the clean run did not show) unless
// the row defines silence for that call, leave the drawing open where the
// command opens it again, and keep unsaved changes (still there, saved, or
// given up only after a question).
//
// QUARVEL_SWEEP_FIGURES=<file> makes the program write its figures there
// (scripts/sweep-figures.sh turns them into docs/reliability.md).
// QUARVEL_SWEEP_VERBOSE=1 prints what the user saw in every faulted run.
#include <windows.h>
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "sweep_harness.h"
#include "sweep_scenarios.h"

namespace {

using namespace sweep;

const std::vector<Scenario>& TheTable()
{
    static const std::vector<Scenario> table = [] {
        std::vector<Scenario> rows = CommandScenarios();
        for (Scenario& row : EventScenarios())
            rows.push_back(std::move(row));
        return rows;
    }();
    return table;
}

class FaultSweep : public SweepFixture {};

TEST_P(FaultSweep, EveryVaultCallFailingIsSurvivedAndReported)
{
    const Scenario& scenario = TheTable()[GetParam()];
    const auto start = std::chrono::steady_clock::now();
    FigureRow row;
    row.scenario = scenario.name;

    const RunResult clean = RunScenario(scenario, nullptr);
    EXPECT_TRUE(clean.problems.empty()) << scenario.name << " (no fault):\n" << Narrow(Join(clean.problems));
    const std::vector<std::string> sites = SweptCallSites(clean);
    row.sites = sites.size();
    std::printf("[ CLEAN    ] %s: %zu call sites; the user sees:\n%s%s\n", scenario.name, sites.size(),
                Narrow(Join(clean.messages)).c_str(), Narrow(clean.commandLine).c_str());
    std::fflush(stdout);

    for (const std::string& site : sites) {
        for (HRESULT code : CodesFor(site)) {
            const std::wstring rule = FaultRule(clean, site, code);
            SweepOneFault(scenario, clean, site, code, [&rule](World& w) { w.vault.Apply(rule); }, row);
        }
    }
    row.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    RecordFigures(row);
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
