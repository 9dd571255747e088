// Plays a runner script against the stand-in host (format: docs/runner.md).
#pragma once
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include "dialog_watcher.h"
#include "transcript.h"
#include "ui_driver.h"

class AcApDocument;
namespace vaultstandin {
class Control;
}

namespace runner {

// The runner's exit codes (docs/runner.md).
enum ExitCode : int {
    kExitOk = 0,
    kExitStepFailed = 1,      // a step failed or an expect did not hold
    kExitUsage = 2,           // bad command-line arguments
    kExitScriptMissing = 3,   // the script file cannot be read
    kExitScriptNotUtf8 = 4,   // the script is not UTF-8 text
    kExitScriptSyntax = 5,    // a line of the script is malformed (nothing was run)
    kExitTranscript = 6,      // the --transcript file cannot be made
};

struct Options {
    std::wstring scriptPath;
    std::wstring binFolder;        // ${BIN}
    DWORD modalTimeoutMs = 5000;   // an unanswered message box or dialog closes after this
    std::map<std::wstring, std::wstring> variables;   // --set NAME=VALUE
    std::FILE* output = stdout;    // the transcript: the standard output or the --transcript file
};

// One step of the script: its line and, for "vault apply <<END", the block of
// lines that follows it.
struct ScriptLine {
    int number = 0;
    std::wstring text;
    bool hasBlock = false;
    std::wstring block;
    bool heading = false;   // a "## TEXT" line: text is the heading
};

class ScriptRunner {
public:
    explicit ScriptRunner(Options options);
    ~ScriptRunner();
    // Runs the whole script; returns the process exit code.
    int Run();

private:
    struct Step {
        std::wstring line;      // as written
        std::wstring action;
        std::wstring rest;      // after the action word, variables expanded
        std::vector<std::wstring> args;   // rest as words
        bool hasBlock = false;
        std::wstring block;     // lines of a "<<END" block, variables expanded
    };
    using ActionFn = void (ScriptRunner::*)(Step& step);
    // Action word -> the function of its group.
    static const std::map<std::wstring, ActionFn>& Actions();

    int ReadScript(std::vector<ScriptLine>& lines);
    bool CheckSyntax(const std::vector<ScriptLine>& lines);
    void RunLine(const ScriptLine& line);
    void AfterStep();
    std::wstring Expand(const std::wstring& text, bool& ok);
    std::wstring ScriptPath(const std::wstring& path) const;   // relative to the script's folder
    AcApDocument* DocumentArg(const std::wstring& name);
    bool ArgCount(const Step& step, size_t min, size_t max);
    bool NumberArg(const std::wstring& text, unsigned long long min, unsigned long long max, const wchar_t* what,
                   unsigned long long& value);

    // Action groups: one function each.
    void ModuleAction(Step& step);     // load, unload
    void CommandAction(Step& step);    // command, answer, dialog, input
    void DrawingAction(Step& step);    // new, open, activate, modify, event, save, close
    void SessionAction(Step& step);    // pump, restart, release, journal
    void ListingAction(Step& step);    // commands, drawings, modules, registrations
    void ScriptAction(Step& step);     // copy, set, echo
    void ExpectAction(Step& step);     // expect, expect-case, expect-not, expect-order, expect-count
    void VaultAction(Step& step);      // vault show | apply | calls
    void RegistryAction(Step& step);   // registry get | set | delete
    void PostAction(Step& step);       // post
    void ContentAction(Step& step);    // select, pick, rightclick, openfile, xrefs, attribute
    void StatusAction(Step& step);     // status [click ID | tick | close]

    // The stand-in vault client's control object (null when it cannot be had).
    bool ConnectVault();   // false when a named description was not loaded
    bool MissingWithoutVault(const std::wstring& path);
    bool VaultReachable();
    long VaultJournalCount();
    void WriteVaultCalls();   // the stand-in's entries made since the last call, as vault lines
    void VaultStep(Step& step);
    void VaultShow(const std::wstring& where);
    void RestoreRegistry();
    void RegistryGet(HKEY root, const std::wstring& key, const std::wstring& name);

    Options m_options;
    std::wstring m_scriptFolder;
    std::map<std::wstring, std::wstring> m_variables;
    Transcript m_transcript;
    std::unique_ptr<uidriver::ModalDriver> m_driver;
    std::unique_ptr<DialogWatcher> m_watcher;
    bool m_showCalls = true;
    bool m_showVaultCalls = false;   // "journal all": the stand-in's calls among the host's
    long m_vaultShown = 0;           // the stand-in's journal entries written so far
    bool m_ownHostCall = false;                  // a host call made by the runner itself
    std::wstring m_workFolder;                   // ${WORK}
    std::vector<std::wstring> m_lastStepLines;   // what the expect forms look at

    std::unique_ptr<vaultstandin::Control> m_vault;
    std::wstring m_vaultError;    // why m_vault is null
    bool m_descriptionLoaded = false;   // VAULT_STANDIN_DESCRIPTION named one and it loaded
    bool m_stopped = false;             // the rest of the script is not played
    long m_callsBegin = 0;        // the stand-in's journal entries of the last step
    long m_callsEnd = 0;

    // Registry values the script changed, as they were before its first change.
    struct SavedValue {
        HKEY root;
        std::wstring key, name;
        bool existed = false;
        DWORD type = 0;
        std::vector<BYTE> data;
    };
    std::vector<SavedValue> m_savedValues;
    std::vector<std::pair<HKEY, std::wstring>> m_createdKeys;   // in the order made
};

} // namespace runner
