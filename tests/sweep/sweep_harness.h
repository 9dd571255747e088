// The fault sweep's harness: one run of a scenario with the real module in
// the stand-in host over the stand-in vault client, the checks every run must
// pass, and the figures the program writes for docs/reliability.md.
#pragma once
#include <windows.h>

#include <cstddef>

#include <gtest/gtest.h>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "arxheaders.h"
#include "standin/host_control.h"
#include "test_support.h"
#include "ui_driver.h"
#include "vault_standin_control.h"

namespace sweep {

extern const wchar_t kRoot[];
std::wstring InVault(const wchar_t* relative);
using testsupport::ModuleFile;
std::wstring Lower(std::wstring text);
std::string Narrow(const std::wstring& text);
std::string Hex(HRESULT hr);
std::wstring Join(const std::vector<std::wstring>& lines);
using testsupport::DeleteSetting;
using testsupport::WriteSetting;

// What a run leaves for the checks.
struct RunResult {
    std::vector<std::wstring> vaultJournal;
    std::vector<std::wstring> hostJournal;  // the host's journal of the scenario's action
    std::vector<std::wstring> messages;     // message boxes and dialog captions, in order
    std::wstring commandLine;               // command-line text of the scenario's action
    std::vector<std::wstring> problems;     // broken promises, one line each
    // Index of the first vault journal entry of the part of the action that
    // is swept (0 unless the row has a lead-in or sweeps from a host notice).
    size_t sweptFrom = 0;
};

// The world a scenario acts on: the host, the vault client and the driver.
struct World {
    vaultstandin::Control& vault;
    uidriver::ModalDriver& driver;

    AcApDocument* Open(const wchar_t* relative);
    void Pick(AcApDocument* document, std::vector<std::wstring> handles);
    void Command(const wchar_t* line);
    // The vault client's check-in dialog, which the verb runner's own
    // invisible dialog precedes.
    void AnswerCheckIn();
    void AnswerDialogOk();
};

// One row of a sweep table.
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
    // The add-in's settings (DWORD values) written before the module loads;
    // the values they had are put back after the run.
    std::vector<std::pair<const wchar_t*, DWORD>> settings = {};
    // The first part of the action, whose vault calls belong to another row:
    // they are not swept here (the faults hit the calls made after it).
    std::function<void(World&)> leadIn = nullptr;
    // The beginning of a host notice ("drawing closed: "): only the vault
    // calls the action makes from that notice on are swept.
    const wchar_t* sweepFromNotice = nullptr;
};

// Runs the scenario once; `injectFault` (may be empty) is called after the
// journals are cleared, just before the action.
RunResult RunScenario(const Scenario& scenario, const std::function<void(World&)>& injectFault);

// "IVaultFile.CheckOut[a.dwg](1, ...) -> 0x..." gives "IVaultFile.CheckOut".
std::string CallSite(const std::wstring& entry);
// Call sites of a vault journal that a fault rule can fail, in first-call order.
std::vector<std::string> CallSites(const std::vector<std::wstring>& journal);
// The failure codes swept for a vault call site.
std::vector<HRESULT> CodesFor(const std::string& site);
// A failure the add-in passes over silently in every scenario.
bool SilentEverywhere(const std::string& site);
// The call sites of the swept part of a clean run, in first-call order.
std::vector<std::string> SweptCallSites(const RunResult& clean);
// The fault rule that fails the first call of `site` in the swept part of
// the run with `code` ("fault SITE hr=CODE once", with "from=N" when the
// lead-in called the site N-1 times).
std::wstring FaultRule(const RunResult& clean, const std::string& site, HRESULT code);

// The status window of the add-in loaded now (null when there is none).
using testsupport::StatusWindow;

// Figures of one sweep row, written by the program when QUARVEL_SWEEP_FIGURES
// names a file (scripts/sweep-figures.sh turns them into docs/reliability.md).
struct FigureRow {
    std::string scenario;
    size_t sites = 0;
    size_t cases = 0;
    size_t failures = 0;
    size_t known = 0;
    double seconds = 0;
};
void RecordFigures(const FigureRow& row);

// The faulted run showed the user something the clean run did not (a box,
// a dialog or a command-line line); something missing tells nothing.
bool Told(const RunResult& run, const RunResult& clean);

// Runs the scenario once with one fault (`site` failing with `code`, put in
// place by `inject`) and reports every broken promise as a test failure
// naming the scenario, the call site and the code; the row counts the run.
void SweepOneFault(const Scenario& scenario, const RunResult& clean, const std::string& site, HRESULT code,
                   const std::function<void(World&)>& inject, FigureRow& row);

// One sweep row a case: COM for the scenario's vault calls, the status
// window kept closed (its timer has a row of its own), the add-in's edit
// warning and check-out offer at their defaults; everything put back after.
class SweepFixture : public ::testing::TestWithParam<size_t> {
protected:
    void SetUp() override;
    void TearDown() override;
};

} // namespace sweep
