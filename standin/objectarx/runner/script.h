// Plays a runner script against the stand-in host (format: docs/runner.md).
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>
#include "transcript.h"
#include "ui_driver.h"

class AcApDocument;

namespace runner {

struct Options {
    std::wstring scriptPath;
    std::wstring binFolder;        // ${BIN}
    DWORD modalTimeoutMs = 5000;   // an unanswered message box or dialog closes after this
    std::map<std::wstring, std::wstring> variables;   // --set NAME=VALUE
};

class ScriptRunner {
public:
    explicit ScriptRunner(Options options);
    ~ScriptRunner();
    // Runs the whole script; returns the process exit code (0: no error).
    int Run();

private:
    bool ReadScript(std::vector<std::wstring>& lines);
    void RunLine(const std::wstring& line);
    void AfterStep();
    void RunStatusAction(const std::vector<std::wstring>& args);
    std::wstring Expand(const std::wstring& text, bool& ok);
    std::wstring ScriptPath(const std::wstring& path) const;   // relative to the script's folder
    AcApDocument* DocumentArg(const std::wstring& name);

    Options m_options;
    std::wstring m_scriptFolder;
    std::map<std::wstring, std::wstring> m_variables;
    Transcript m_transcript;
    std::unique_ptr<uidriver::ModalDriver> m_driver;
    bool m_showCalls = true;
    std::wstring m_workFolder;                 // ${WORK}
    std::vector<std::wstring> m_lastStepLines;   // what "expect" looks at
};

} // namespace runner
