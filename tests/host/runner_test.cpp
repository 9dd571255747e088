// The runner: scripts played against the stand-in host and the transcript it
// prints, with the fixture module as the add-in.
#include <gmock/gmock.h>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <tuple>
#include "host_test_support.h"
#include <tlhelp32.h>
#include <vector>

using namespace hosttest;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// exitCode stays -1 when the runner could not be started or was killed at the time limit. The
// transcript is left empty when no transcript file was written.
struct RunResult {
    int exitCode = -1;
    std::string transcript;
    // Kept so that the desktop test can tell which desktop processes have the runner as their
    // parent.
    DWORD processId = 0;   // the runner's
};

// Starts a console process with the given standard input and output (its
// standard error too), both inheritable, on `desktop` ("WINSTA\\DESKTOP")
// or on this program's desktop when it is null.
bool StartProcess(std::wstring commandLine, HANDLE input, HANDLE output, const wchar_t* desktop,
                  PROCESS_INFORMATION& process)
{
    // STARTF_USESTDHANDLES together with bInheritHandles TRUE below gives the child these handles.
    // Each handle must itself be inheritable, or the child gets none.
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = output;
    // lpDesktop is a non-const pointer, so it points into this local copy. The copy lives until
    // CreateProcessW has returned.
    std::wstring desktopName = desktop ? desktop : L"";
    startup.lpDesktop = desktop ? &desktopName[0] : nullptr;
    process = {};
    // CreateProcessW may write into the command line buffer, which is why the command line is
    // taken by value and passed as &commandLine[0].
    return CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                          &process) != FALSE;
}

class RunnerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // No host is started in this process, because the runner runs the host in its own process.
        // Stale registrations are cleared so that a restart in a script cannot load a module an
        // earlier test registered.
        testsupport::ClearLeftovers();
        acadhost::ClearStartupRegistrations();
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        // Every test uses the same folder below the temp folder. CreateDirectoryW fails harmlessly
        // when the folder already exists.
        m_folder = std::wstring(temp) + L"standin_runner_test\\";
        CreateDirectoryW(m_folder.c_str(), nullptr);
    }
    void TearDown() override
    {
        acadhost::ClearStartupRegistrations();
        // Removes the variable from this process, so runners started by later tests inherit no
        // vault description.
        SetEnvironmentVariableW(L"VAULT_STANDIN_DESCRIPTION", nullptr);
    }

    // The runner loads this description at its start (the variable is inherited).
    void UseDescription(const std::wstring& name, const std::string& content)
    {
        WriteFile(name, content);
        // StartProcess passes a null environment, so the runner inherits this process's
        // environment, this variable included.
        SetEnvironmentVariableW(L"VAULT_STANDIN_DESCRIPTION", (m_folder + name).c_str());
    }

    // Converts each wide character to char one by one, with no code page conversion.
    std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

    void WriteFile(const std::wstring& name, const std::string& content)
    {
        std::wstring path = m_folder + name;
        // An ofstream opened for output without app truncates, so an existing file of that name is
        // replaced.
        std::ofstream(std::string(path.begin(), path.end()).c_str(), std::ios::binary) << content;
    }

    // Runs the runner on the script and collects its transcript.
    // On another desktop than this program's when `desktop` names one.
    RunResult Run(const std::string& script, const std::wstring& options = L"--timeout 300",
                  const wchar_t* desktop = nullptr)
    {
        // Every Run overwrites test.script, so the cases of one test can each run a script of
        // their own in turn.
        WriteFile(L"test.script", script);
        return RunOn(L"test.script", options, desktop);
    }

    // Runs the runner on a file of the test folder as it is. The runner writes
    // its transcript to a file it opens itself (--transcript), and its standard
    // handles are the null device: the process its first window may start
    // (Wine's desktop, when none runs) takes a copy of its standard error and
    // keeps it as long as this program runs, and nothing of the test folder
    // may be held so.
    RunResult RunOn(const std::wstring& scriptName, const std::wstring& options = L"--timeout 300",
                    const wchar_t* desktop = nullptr)
    {
        const std::wstring transcriptPath = m_folder + L"transcript.txt";
        // A transcript left by the previous run is deleted first, so a runner that writes none
        // gives an empty transcript.
        DeleteFileW(transcriptPath.c_str());
        // With the defaults the line reads "<bin>acad_standin_runner.exe" --timeout 300
        // --transcript "<folder>transcript.txt" "<folder>test.script". The options come before the
        // transcript and script arguments.
        std::wstring commandLine = L"\"" + BinFolder() + L"acad_standin_runner.exe\" " + options +
                                   L" --transcript \"" + transcriptPath + L"\" \"" + m_folder + scriptName + L"\"";
        // The NUL handle has to be inheritable to reach the runner as its standard input, output
        // and error.
        SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
        HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                 OPEN_EXISTING, 0, nullptr);
        RunResult result;
        if (nul == INVALID_HANDLE_VALUE)
            return result;
        PROCESS_INFORMATION process;
        const bool started = StartProcess(commandLine, nul, nul, desktop, process);
        // The runner holds its own inherited copy of the handle, so this process closes its copy
        // at once, whether or not the start succeeded.
        CloseHandle(nul);
        if (!started)
            return result;
        result.processId = process.dwProcessId;
        // The runner gets 45 seconds. If it is not done by then it is killed with code 99, and
        // exitCode stays -1.
        if (WaitForSingleObject(process.hProcess, 45000) == WAIT_OBJECT_0) {
            DWORD code = 0;
            GetExitCodeProcess(process.hProcess, &code);
            result.exitCode = static_cast<int>(code);
        } else {
            TerminateProcess(process.hProcess, 99);
        }
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
        // The transcript is read even after a kill, so whatever the runner wrote before it ended
        // is still reported.
        std::ifstream in(std::string(transcriptPath.begin(), transcriptPath.end()).c_str(), std::ios::binary);
        result.transcript.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return result;
    }

    // Always ends with a backslash, so file names are appended to it directly.
    std::wstring m_folder;
};

} // namespace

TEST_F(RunnerTest, ASessionInstallsTheModuleAndARestartLoadsItFromTheRegistration)
{
    // One runner session installs the module through its own command, restarts the host, checks
    // that the registration loaded the module again, then uninstalls it and unloads the module.
    RunResult run = Run("# install, restart, uninstall\n"
                        "load ${BIN}/host_fixture_module.arx\n"
                        "commands FIXTURE_GROUP\n"
                        "command Fixture_install\n"
                        "expect Fixture installed.\n"
                        "registrations\n"
                        "restart\n"
                        "modules\n"
                        "command Fixture_uninstall\n"
                        "expect Fixture uninstalled.\n"
                        "registrations\n"
                        "unload host_fixture_module.arx\n"
                        "modules\n");
    EXPECT_EQ(run.exitCode, 0) << run.transcript;
    const std::string& t = run.transcript;
    // The script names the module with a slash, while the transcript shows the resolved path with
    // a backslash and the bin folder as ${BIN}.
    EXPECT_THAT(t, HasSubstr("> load ${BIN}/host_fixture_module.arx\n"
                             "  note   module loaded: ${BIN}\\host_fixture_module.arx\n"
                             "  call   registerAppMDIAware(app)\n"
                             "  call   unlockApplication(app)\n"
                             "  call   adsw_acadMainWnd()\n"
                             "  call   addCommand(FIXTURE_GROUP, Fixture_hello, Fixture_hallo, 0x0, fn, null, -1, "
                             "empty, null)\n"));
    EXPECT_THAT(t, HasSubstr("  list   FIXTURE_GROUP  Fixture_throws  Fixture_throws  0x200000\n"));
    EXPECT_THAT(t, HasSubstr("> command Fixture_install\n"
                             "  cmd    Fixture_install\n"
                             "  call   AcadAppInfo.setAppName(HostFixture)\n"
                             "  call   AcadAppInfo.setModuleName(${BIN}\\host_fixture_module.arx)\n"
                             "  call   AcadAppInfo.setLoadReason(2)\n"
                             "  call   AcadAppInfo.writeToRegistry()\n"
                             "  out    Fixture installed.\n"));
    // Load reason 2 is the start-up reason, as in the start-up test.
    EXPECT_THAT(t, HasSubstr("  list   HostFixture  ${BIN}\\host_fixture_module.arx  load reason 2\n"));
    EXPECT_THAT(t, HasSubstr("> restart\n"));
    EXPECT_THAT(t, HasSubstr("  note   host started\n"
                             "  note   drawing opened: Drawing1.dwg\n"
                             "  note   drawing activated: Drawing1.dwg\n"
                             "  note   start-up registration HostFixture: ${BIN}\\host_fixture_module.arx\n"
                             "  note   module loaded: ${BIN}\\host_fixture_module.arx\n"));
    // After the restart the module from the registration is the only one loaded.
    EXPECT_THAT(t, HasSubstr("> modules\n  list   ${BIN}\\host_fixture_module.arx\n"));
    EXPECT_THAT(t, HasSubstr("> unload host_fixture_module.arx\n"
                             "  call   removeGroup(FIXTURE_GROUP)\n"
                             "  note   module unloaded: ${BIN}\\host_fixture_module.arx\n"
                             "> modules\n> "));
    EXPECT_THAT(t, HasSubstr("  result ok\n"));
    // The registry is shared with the runner, so this process can check that the uninstall removed
    // the registration.
    EXPECT_FALSE(acadhost::StartupRegistration(L"HostFixture", nullptr, nullptr));
}

TEST_F(RunnerTest, MessageBoxesAreAnsweredAndQueuedStringsShowAsCommands)
{
    // With journal off no call lines are written. The answer is held for the next message box.
    RunResult run = Run("load ${BIN}/host_fixture_module.arx\n"
                        "journal off\n"
                        "answer IDNO\n"
                        "command Fixture_ask\n"
                        "expect Answered no.\n"
                        "command Fixture_queue\n"
                        "journal on\n"
                        "command Fixture_ask\n");
    EXPECT_EQ(run.exitCode, 0) << run.transcript;
    const std::string& t = run.transcript;
    EXPECT_THAT(t, HasSubstr("> command Fixture_ask\n"
                             "  cmd    Fixture_ask\n"
                             "  box    Fixture | Go on? | MB_YESNO MB_ICONQUESTION -> IDNO\n"
                             "  out    Answered no.\n"));
    // The string the command queued runs as a command of its own right after it and is echoed as
    // the command line.
    EXPECT_THAT(t, HasSubstr("> command Fixture_queue\n"
                             "  cmd    Fixture_queue\n"
                             "  out    Queued.\n"
                             "  cmd    _Fixture_hello\n"
                             "  out    Command: _Fixture_hello\n"
                             "  out    Hello from the fixture.\n"));
    // Nothing answered the second box: the driver closed it after the timeout.
    EXPECT_THAT(t, HasSubstr("  box    Fixture | Go on? | MB_YESNO MB_ICONQUESTION -> IDNO (no answer given)\n"));
}

TEST_F(RunnerTest, ABoxInsideAFrameLeftToEndByItselfShowsTheButtonThatClosedIt)
{
    // The frame's own action (dialog none) runs while the box inside it is
    // still open: the box is written once it is answered, after the frame.
    RunResult run = Run("load ${BIN}/host_fixture_module.arx\n"
                        "journal off\n"
                        "dialog none\n"
                        "answer IDYES\n"
                        "command Fixture_frame\n"
                        "dialog none\n"
                        "answer IDNO\n"
                        "command Fixture_frame\n");
    EXPECT_EQ(run.exitCode, 0) << run.transcript;
    const std::string& t = run.transcript;
    EXPECT_THAT(t, HasSubstr("> command Fixture_frame\n"
                             "  cmd    Fixture_frame\n"
                             "  dialog (no caption)\n"
                             "  box    Fixture | Inside the frame? | MB_YESNO MB_ICONQUESTION -> IDYES\n"
                             "  out    Frame box answered yes.\n"));
    EXPECT_THAT(t, HasSubstr("  box    Fixture | Inside the frame? | MB_YESNO MB_ICONQUESTION -> IDNO\n"
                             "  out    Frame box answered no.\n"));
}

TEST_F(RunnerTest, DialogOperationsSelectAListRowAndShowTheControls)
{
    // The operations after "dialog" are separated by ";" and are played in order on the next
    // dialog the command opens. "show" writes every control with its state.
    RunResult run = Run("load ${BIN}/host_fixture_module.arx\n"
                        "journal off\n"
                        "dialog show ; select 1009 2 ; settext 1002 changed ; uncheck 1000 ; show ; click IDOK\n"
                        "command Fixture_list\n"
                        "expect Row 1, text changed, box unchecked.\n"
                        "dialog select 1009 4 ; select 1002 1 ; click IDOK\n"
                        "command Fixture_list\n"
                        "expect Row -1, text initial, box checked.\n");
    // The exit code is 1 because the two selects in the second dialog fail.
    EXPECT_EQ(run.exitCode, 1) << run.transcript;
    const std::string& t = run.transcript;
    // What the dialog shows when it opens, then after the operations.
    EXPECT_THAT(t, HasSubstr("  dialog Fixture list\n"
                             "  ctrl   1010 text  Pick a row:\n"
                             "  ctrl   1009 list  3 row(s): Version | Comment\n"
                             "  ctrl   1009 row 1: 1 | first\n"
                             "  ctrl   1009 row 2: 2 | second one\n"
                             "  ctrl   1009 row 3: 3 | third\n"
                             "  ctrl   1002 edit  initial\n"
                             "  ctrl   1000 checkbox  Flag  checked\n"
                             "  ctrl   1 button  OK\n"
                             "  ctrl   2 button  Cancel\n"
                             "  do     select 1009 row 2: 2 | second one\n"
                             "  do     settext 1002 changed\n"
                             "  do     uncheck 1000\n"
                             "  ctrl   1010 text  Pick a row:\n"
                             "  ctrl   1009 list  3 row(s): Version | Comment\n"
                             "  ctrl   1009 row 1: 1 | first\n"
                             "  ctrl   1009 row 2: 2 | second one  selected\n"
                             "  ctrl   1009 row 3: 3 | third\n"
                             "  ctrl   1002 edit  changed\n"
                             "  ctrl   1000 checkbox  Flag  unchecked\n"));
    // 1002 is an edit control, not a list, so it gives the same error as a row that does not
    // exist.
    EXPECT_THAT(t, HasSubstr("  error  dialog select: the dialog has no list 1009 with a row 4\n"
                             "  error  dialog select: the dialog has no list 1002 with a row 1\n"
                             "  do     click IDOK\n"));
    EXPECT_THAT(t, HasSubstr("  result 2 error(s)\n"));
}

TEST_F(RunnerTest, DrawingActionsOpenModifySaveAndCloseDrawings)
{
    WriteFile(L"plan.dwg", "drawing 1\nlayout Model\nlayout Sheet\nblock TITLE attdefs\n");
    // After "save as", the open drawing is copy.dwg, so "modify copy.dwg" and the plain "close"
    // act on it. IDNO answers the save prompt and discards the change. The read-only open uses a
    // path relative to the script folder.
    RunResult run = Run("copy plan.dwg ${WORK}/plans/plan.dwg\n"
                        "open ${WORK}/plans/plan.dwg\n"
                        "modify\n"
                        "drawings\n"
                        "save as ${WORK}/plans/copy.dwg\n"
                        "modify copy.dwg\n"
                        "answer IDNO\n"
                        "close\n"
                        "open plan.dwg readonly\n"
                        "drawings\n"
                        "close plan.dwg discard\n");
    EXPECT_EQ(run.exitCode, 0) << run.transcript;
    const std::string& t = run.transcript;
    // Drawing1.dwg was opened when the host started and was never saved. The copied plan is
    // modified and both active and current.
    EXPECT_THAT(t, HasSubstr("> drawings\n"
                             "  list   Drawing1.dwg  (never saved)  DBMOD 0\n"
                             "  list   plan.dwg  ${WORK}\\plans\\plan.dwg  DBMOD 1  active  current\n"));
    EXPECT_THAT(t, HasSubstr("  note   drawing saved: ${WORK}\\plans\\copy.dwg\n"));
    EXPECT_THAT(t, HasSubstr("  box    Stand-in host | Save changes to copy.dwg? | MB_YESNOCANCEL MB_ICONWARNING "
                             "-> IDNO\n"
                             "  note   drawing closed: ${WORK}\\plans\\copy.dwg\n"));
    // The relative name was resolved against the script folder, so the path shows as
    // ${SCRIPT_DIR}.
    EXPECT_THAT(t, HasSubstr("  list   plan.dwg  ${SCRIPT_DIR}\\plan.dwg  DBMOD 0  read-only  active  current\n"));
}

TEST_F(RunnerTest, HeadingLinesOfTheScriptShowInTheTranscriptAndOtherCommentsDoNot)
{
    RunResult run = Run("# a plain comment\n"
                        "## First block\n"
                        "echo one\n"
                        "##    Second block  \n"
                        "expect one\n"   // still the step before the heading
                        "##\n"
                        "##not a heading\n"
                        "  # indented comment\n"
                        "echo two\n");
    EXPECT_EQ(run.exitCode, 0) << run.transcript;
    const std::string& t = run.transcript;
    // A heading is written after an empty line, with its extra spaces removed: "##    Second block
    // " becomes "## Second block". A bare "##" and "##not a heading" are not written.
    EXPECT_THAT(t, HasSubstr("\n\n## First block\n"
                             "> echo one\n"
                             "  note   one\n"
                             "\n"
                             "## Second block\n"
                             "> expect one\n"
                             "> echo two\n"));
    // No line of the transcript contains the word, so both the plain comment and the indented
    // comment were dropped.
    EXPECT_THAT(t, Not(HasSubstr("comment")));
    EXPECT_THAT(t, Not(HasSubstr("not a heading")));
}

TEST_F(RunnerTest, ScriptErrorsAreReportedAndFailTheRun)
{
    // A failing step does not stop the script: each of these lines adds one error, six in all.
    RunResult run = Run("load ${NOWHERE}/x.arx\n"
                        "load missing.arx\n"
                        "echo fine\n"
                        "expect not printed\n"
                        "expect-not fine\n"
                        "answer IDMAYBE\n"
                        "close nothing.dwg\n");
    EXPECT_EQ(run.exitCode, 1);
    const std::string& t = run.transcript;
    EXPECT_THAT(t, HasSubstr("  error  unknown variable ${NOWHERE}\n"));
    // A relative module path is resolved against the script folder. The host's own message is
    // written before the runner's error.
    EXPECT_THAT(t, HasSubstr("  out    Unable to load missing.arx.\n  error  the module was not loaded: "
                             "${SCRIPT_DIR}\\missing.arx\n"));
    EXPECT_THAT(t, HasSubstr("  error  expected in the step before: not printed\n"));
    EXPECT_THAT(t, HasSubstr("  error  not expected in the step before: fine\n"));
    EXPECT_THAT(t, HasSubstr("  error  unknown button IDMAYBE\n"));
    EXPECT_THAT(t, HasSubstr("  error  no open drawing nothing.dwg\n"));
    EXPECT_THAT(t, HasSubstr("  result 6 error(s)\n"));
    // Only one error line follows the expect-not step, so it is reported once.
    EXPECT_THAT(t, Not(HasSubstr("> expect-not fine\n  error  not expected in the step before: fine\n  error")));
}

namespace {

TEST_F(RunnerTest, DrawingActionsSelectPickRightClickAndAnswerFileDialogs)
{
    // base.dwg exists and gone.dwg does not, which is why the xrefs list shows BASE loaded and
    // GONE unloaded.
    CreateDirectoryW((m_folder + L"xrefs").c_str(), nullptr);
    WriteFile(L"xrefs\\base.dwg", "drawing 1\n");
    WriteFile(L"other.dwg", "drawing 1\n");
    WriteFile(L"plan.dwg", "drawing 1\nxref BASE xrefs\\base.dwg\nxref GONE gone.dwg\n"
                           "insert 1A BASE in layout Model\ninsert 1B BASE in layout Model\nline 1E in layout Model\n");
    RunResult run = Run("open plan.dwg\n"
                        "load ${BIN}/host_fixture_module.arx\n"
                        "command Fixture_menu\n"
                        "xrefs\n"
                        "expect BASE  xrefs\\base.dwg  loaded\n"
                        "expect GONE  gone.dwg  unloaded\n"
                        "select 1A 1B\n"
                        "rightclick Say hello\n"
                        "expect 1 Say hello\n"
                        "expect 2 Grey (grey)\n"
                        "expect Hello from the fixture.\n"
                        "command Fixture_picked\n"   // the hello command (no pickfirst flag) cleared it
                        "expect Nothing picked.\n"
                        "select 1A 1B\n"
                        "command Fixture_picked\n"
                        "expect Picked 2.\n"
                        "select\n"
                        "pick 1E NOPE 1A\n"
                        "command Fixture_picked\n"
                        "expect *Invalid selection*\n"
                        "expect Picked 2.\n"
                        "openfile cancel\n"
                        "expect cancelled\n"
                        "openfile other.dwg 0x1000\n"
                        "expect answered 0 by the host\n"
                        "openfile other.dwg\n"
                        "expect drawing opened\n"
                        "select plan.dwg NOPE\n"
                        "rightclick Grey\n"
                        "openfile other.dwg 12x\n");
    // The three errors come from the last three lines: an unknown handle NOPE, a menu without a
    // Grey item, and flags of 12x. The NOPE in "pick" gives the host's "*Invalid selection*"
    // message, not an error.
    EXPECT_EQ(run.exitCode, 1) << run.transcript;
    EXPECT_THAT(run.transcript, HasSubstr("3 error(s)"));
    EXPECT_THAT(run.transcript, HasSubstr("no such entity among the handles"));
    EXPECT_THAT(run.transcript, HasSubstr("no menu item chosen: Grey"));
    EXPECT_THAT(run.transcript, HasSubstr("FLAGS must be a number"));
    // Every expect in the script matched its step.
    EXPECT_THAT(run.transcript, Not(HasSubstr("expected in the step before")));
}

} // namespace

TEST_F(RunnerTest, ExpectFormsCheckTheLinesOfTheStepBeforeWithoutItsOwnLine)
{
    // ${SCRIPT_DIR} is the folder without its final backslash, so dropping the backslash here lets
    // a literal path be written that matches the one the placeholder gives.
    std::string folder = Narrow(m_folder);
    folder.pop_back();   // ${SCRIPT_DIR} has no final backslash
    // Each line marked "fails" must give exactly the error line listed below.
    RunResult run = Run("load ${BIN}/host_fixture_module.arx\n"
                        "journal off\n"
                        "echo Alpha beta ${SCRIPT_DIR}\\plan.dwg\n"
                        "expect alpha\n"
                        "expect-case Alpha\n"
                        "expect-case alpha\n"                                  // fails
                        "expect-not gamma\n"
                        "expect echo\n"                                        // fails: only the step's line has it
                        "expect ${SCRIPT_DIR}\\plan.dwg\n"
                        "expect " + folder + "\\plan.dwg\n"
                        "expect \"beta ${SCRIPT_DIR}\"\n"
                        "expect-count 1 BETA\n"
                        "expect-count 2 beta\n"                                // fails
                        "command Fixture_queue\n"
                        "expect-order Queued. | Command: _Fixture_hello | Hello from the fixture.\n"
                        "expect-order Hello from the fixture. | Queued.\n"     // fails
                        "expect-order Queued. | Nowhere\n"                     // fails
                        "expect-count 1 Fixture_queue\n"
                        "expect-count 2 _Fixture_hello\n"
                        "expect-count 0 Unknown command\n");
    // Five of the expect lines fail, so the exit code is 1.
    EXPECT_EQ(run.exitCode, 1) << run.transcript;
    const std::string& t = run.transcript;
    // Each failing expect gives one error line, and the next step's "> " follows it directly.
    EXPECT_THAT(t, HasSubstr("> expect-case alpha\n  error  expected in the step before (same case): alpha\n> "));
    EXPECT_THAT(t, HasSubstr("> expect echo\n  error  expected in the step before: echo\n> "));
    EXPECT_THAT(t, HasSubstr("> expect-count 2 beta\n  error  expected 2 line(s) with beta in the step before, "
                             "found 1\n> "));
    EXPECT_THAT(t, HasSubstr("> expect-order Hello from the fixture. | Queued.\n  error  expected in this order in "
                             "the step before: Queued. (not after Hello from the fixture.)\n> "));
    EXPECT_THAT(t, HasSubstr("> expect-order Queued. | Nowhere\n  error  expected in this order in the step before: "
                             "Nowhere (not after Queued.)\n> "));
    EXPECT_THAT(t, HasSubstr("  result 5 error(s)\n"));
}

TEST_F(RunnerTest, MalformedScriptsAndArgumentsAreRefusedBeforeAnythingRuns)
{
    // The exit codes shown by these cases: 4 for text that is not UTF-8, 5 for a script line that
    // is refused, and 2 for a bad option. Exits 3 and 6 follow below.
    const struct {
        const char* what;
        std::string script;
        const wchar_t* options;
        int exitCode;
        const char* message;
    } cases[] = {
        {"latin-1 byte", "echo ok\necho caf\xE9\n", L"", 4, "is not UTF-8 text (line 2)"},
        {"UTF-16", std::string("\xFF\xFE" "e\0c\0h\0o\0", 10), L"", 4, "is not UTF-8 text (line 1)"},
        {"open quote", "echo fine\nload \"${BIN}/x.arx\n", L"", 5,
         "line 2: a quote is not closed: load \"${BIN}/x.arx"},
        {"empty expect", "echo x\nexpect\n", L"", 5, "line 2: expect needs a text"},
        {"empty quoted expect", "echo x\nexpect \"\"\n", L"", 5, "line 2: expect needs a text"},
        {"count not a number", "echo x\nexpect-count -1 x\n", L"", 5, "line 2: expect-count needs a count"},
        {"count without text", "echo x\nexpect-count 2\n", L"", 5, "line 2: expect-count needs a text"},
        {"empty order part", "echo x\nexpect-order a | | b\n", L"", 5,
         "line 2: expect-order: a text between | is empty"},
        {"open block", "vault apply <<END\nfile \\a.dwg\n", L"", 5, "line 1: no line END ends the block"},
        // The whole script is checked before its first step: a mistake far
        // down stops it before the host starts.
        {"unknown action", "echo fine\ncommand Fixture_hello\n\nfrobnicate now\n", L"", 5,
         "line 4: unknown action frobnicate"},
        {"too few arguments", "echo fine\nload\n", L"", 5, "line 2: usage: load PATH"},
        {"too many arguments", "echo fine\nactivate a.dwg b.dwg\n", L"", 5, "line 2: usage: activate DRAWING"},
        {"unknown option word", "echo fine\njournal maybe\n", L"", 5, "line 2: usage: journal on|off"},
        {"open flag", "open a.dwg writable\n", L"", 5, "line 1: usage: open PATH [readonly]"},
        {"vault subaction", "vault shw a.dwg\n", L"", 5, "line 1: usage: vault show PATH"},
        {"registry type", "registry set HKCU\\Software\\Mirabond A qword 1\n", L"", 5,
         "line 1: usage: registry get KEY NAME | registry set KEY NAME dword|sz VALUE"},
        {"status op", "status push 1006\n", L"", 5, "line 1: usage: status [click ID | tick | close]"},
        {"dialog op", "dialog settext 1001 \"a b\" ; push IDOK\n", L"", 5,
         "line 1: unknown dialog operation: push IDOK"},
        {"timeout -1", "echo x\n", L"--timeout -1", 2, "--timeout takes milliseconds from 1 to 600000, not -1"},
        {"timeout 0", "echo x\n", L"--timeout 0", 2, "--timeout takes milliseconds"},
        {"timeout too big", "echo x\n", L"--timeout 99999999999999999999", 2, "--timeout takes milliseconds"},
    };
    // Each case starts a new runner on its own script, which replaces test.script.
    for (const auto& c : cases) {
        RunResult run = Run(c.script, c.options);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.what << "\n" << run.transcript;
        EXPECT_THAT(run.transcript, HasSubstr(c.message)) << c.what;
        EXPECT_THAT(run.transcript, Not(HasSubstr("host started"))) << c.what;
        // With exit code 5 not even the first step was written, which shows the whole script was
        // checked before anything ran.
        if (c.exitCode == 5) {   // nothing ran: not even the first step's line was written
            EXPECT_THAT(run.transcript, Not(HasSubstr("> "))) << c.what;
        }
    }
    // Every malformed line is named, and a line whose words come from a
    // variable is left to be checked when it runs.
    RunResult several = Run("set TWO a.dwg b.dwg\nactivate ${TWO}\nfrobnicate\necho fine\nclose a b c\n");
    EXPECT_EQ(several.exitCode, 5) << several.transcript;
    EXPECT_EQ(several.transcript, "  error  line 3: unknown action frobnicate\n"
                                  "  error  line 5: usage: close [DRAWING] [discard]\n");
    // A transcript file that cannot be made stops the runner before anything runs.
    RunResult unwritable = Run("echo x\n", L"--transcript \"" + m_folder + L"no-such-folder\\t.txt\"");
    EXPECT_EQ(unwritable.exitCode, 6) << unwritable.transcript;
    // Error 2 is the system's file-not-found code.
    RunResult missing = RunOn(L"no-such.script");
    EXPECT_EQ(missing.exitCode, 3);
    EXPECT_THAT(missing.transcript,
                HasSubstr("  error  cannot read the script ${SCRIPT_DIR}\\no-such.script (error 2)\n"));
    // A UTF-8 byte order mark is allowed.
    RunResult bom = Run("\xEF\xBB\xBF" "echo caf\xC3\xA9\n" "expect caf\xC3\xA9\n");
    EXPECT_EQ(bom.exitCode, 0) << bom.transcript;
}

TEST_F(RunnerTest, NumbersOutOfRangeAndUnknownCommandsAreStepErrors)
{
    // The ranges tested: pump takes 0 to 600000, release takes 1 to 999, and button, control and
    // message ids must fit in 0 to 65535. Only the host's own keys may be changed.
    RunResult run = Run("load ${BIN}/host_fixture_module.arx\n"
                        "pump -1\n"
                        "pump 600001\n"
                        "pump 1x\n"
                        "release 0\n"
                        "release 18446744073709551617\n"
                        "answer 65536\n"
                        "dialog click 0x10000\n"
                        "dialog click 1; settext 99999999999 x\n"
                        "command NoSuchCommand now\n"
                        "command Fixture_hello\n"
                        "post FixtureWindow WM_CLOSE\n"
                        "command Fixture_window\n"
                        "post FixtureWindow WM_TIMER 1 4096\n"
                        "post FixtureWindow 0x10000\n"
                        "post FixtureWindow WM_COMMAND -1\n"
                        "registry set HKCU\\Software\\Microsoft\\Quarvel Flag dword 1\n"
                        "registry set HKCR\\Software\\Mirabond\\Quarvel Flag dword 1\n"
                        "registry set HKCU\\Software\\MirabondOther Flag dword 1\n"
                        "registry delete HKLM\\Software\\Mirabond\\\\Quarvel Flag\n"
                        "registry set HKCU\\Software\\Mirabond\\Quarvel Flag dword 4294967296\n"
                        "pump 10\n");
    EXPECT_EQ(run.exitCode, 1) << run.transcript;
    const std::string& t = run.transcript;
    const char* errors[] = {
        "> pump -1\n  error  pump: MS must be a number from 0 to 600000: -1\n",
        "> pump 600001\n  error  pump: MS must be a number from 0 to 600000: 600001\n",
        "> pump 1x\n  error  pump: MS must be a number from 0 to 600000: 1x\n",
        "> release 0\n  error  release: N must be a number from 1 to 999: 0\n",
        "  error  release: N must be a number from 1 to 999: 18446744073709551617\n",
        "> answer 65536\n  error  unknown button 65536\n",
        "> dialog click 0x10000\n  error  unknown control id 0x10000",
        "  error  unknown control id 99999999999",
        "  out    Unknown command \"NOSUCHCOMMAND\".\n  cmd    now\n  out    Unknown command \"NOW\".\n"
        "  error  the host does not know the command NoSuchCommand\n",
        "> post FixtureWindow WM_CLOSE\n  error  post: no window of a loaded module is FixtureWindow\n",
        "  error  post: WM_TIMER takes no LPARAM (it would be called as a timer procedure)\n",
        "  error  post: MSG (or WM_TIMER, WM_CLOSE, WM_COMMAND) must be a number from 0 to 65535: 0x10000\n",
        "  error  post: WPARAM must be a number",
        "  error  a script may change only keys below Software\\Mirabond or Software\\QuarvelStandIn: "
        "HKCU\\Software\\Microsoft\\Quarvel\n",
        "  error  the key must start with HKCU\\ or HKLM\\: HKCR\\Software\\Mirabond\\Quarvel\n",
        "  error  a script may change only keys below Software\\Mirabond or Software\\QuarvelStandIn: "
        "HKCU\\Software\\MirabondOther\n",
        "  error  a key name is empty in HKLM\\Software\\Mirabond\\\\Quarvel\n",
        "  error  registry set: a dword must be a number from 0 to 4294967295: 4294967296\n",
    };
    for (const char* error : errors)
        EXPECT_THAT(t, HasSubstr(error));
    // Between the failing steps a valid command still runs normally.
    EXPECT_THAT(t, HasSubstr("> command Fixture_hello\n  cmd    Fixture_hello\n  out    Hello from the fixture.\n> "));
    EXPECT_THAT(t, HasSubstr("  result 18 error(s)\n"));
}

TEST_F(RunnerTest, DialogsThatEndThemselvesShowAndPostedMessagesReachTheAddinsWindow)
{
    // A dialog that ends itself is written with "ended by itself". The posts send both raw numbers
    // and named messages to the add-in's window.
    RunResult run = Run("load ${BIN}/host_fixture_module.arx\n"
                        "journal off\n"
                        "command Fixture_selfending\n"
                        "expect-order dialog Self-ending -> ended by itself | Self-ending dialog ended.\n"
                        "command Fixture_window\n"
                        "post FixtureWindow 0x2B75\n"
                        "post fixturewin* 0x2B75 7 -3\n"
                        "post FixtureWindow WM_TIMER 12\n"
                        "post FixtureWindow WM_CLOSE\n"
                        "post FixtureWindow WM_COMMAND 0xFFFFFFFFFFFFFFFF 0x10\n"
                        "unload host_fixture_module.arx\n"
                        "post FixtureWindow WM_CLOSE\n");
    EXPECT_EQ(run.exitCode, 1) << run.transcript;
    const std::string& t = run.transcript;
    EXPECT_THAT(t, HasSubstr("> command Fixture_selfending\n"
                             "  cmd    Fixture_selfending\n"
                             "  dialog Self-ending -> ended by itself\n"
                             "  out    Self-ending dialog ended.\n"));
    EXPECT_THAT(t, HasSubstr("> post FixtureWindow 0x2B75\n"
                             "  note   posted 0x2B75 (0x0, 0x0) to FixtureWindow\n"
                             "  out    Window got 0x2B75 0 0\n"));
    EXPECT_THAT(t, HasSubstr("  out    Window got 0x2B75 7 -3\n"));
    // The named messages arrive as their standard values: WM_TIMER 0x113, WM_CLOSE 0x10 and
    // WM_COMMAND 0x111.
    EXPECT_THAT(t, HasSubstr("  out    Window got 0x113 12 0\n"));
    EXPECT_THAT(t, HasSubstr("  out    Window got 0x10 0 0\n"));
    EXPECT_THAT(t, HasSubstr("  out    Window got 0x111 18446744073709551615 16\n"));
    // Once the module is gone its window is too.
    EXPECT_THAT(t, HasSubstr("  error  post: no window of a loaded module is FixtureWindow\n> # end of script\n"));
    // The one error is the post after the unload.
    EXPECT_THAT(t, HasSubstr("  result 1 error(s)\n"));
}

TEST_F(RunnerTest, RegistryValuesSetByAScriptAreSeenByTheHostAndPutBackAtTheEnd)
{
    // Registry key names are matched without regard to case, so this path and kKept below lie
    // under the same root key, whatever case each is written in.
    const wchar_t* kApplications = L"Software\\QuarvelStandin\\AcadHost\\Applications";
    const std::wstring kProbe = std::wstring(kApplications) + L"\\RunnerProbe";
    const wchar_t* kKept = L"Software\\QuarvelStandIn\\RunnerTest";
    // 14 bytes are the seven wide characters of "before", its terminator included.
    RegSetKeyValueW(HKEY_CURRENT_USER, kKept, L"Kept", REG_SZ, L"before", 14);
    // "Made" is absent before the run, so finding it absent afterwards shows that the runner
    // removed the value the script made.
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kKept, L"Made");
    // A registration written by raw registry values is listed and loaded at restart in the same
    // way as one written through AcadAppInfo.
    RunResult run = Run("registry set HKCU\\Software\\QuarvelStandin\\AcadHost\\Applications\\RunnerProbe Module sz "
                        "${BIN}\\host_fixture_module.arx\n"
                        "registry set HKCU\\Software\\QuarvelStandin\\AcadHost\\Applications\\RunnerProbe LoadReason "
                        "dword 0x2\n"
                        "registrations\n"
                        "expect RunnerProbe  ${BIN}\\host_fixture_module.arx  load reason 2\n"
                        "restart\n"
                        "expect module loaded: ${BIN}\\host_fixture_module.arx\n"
                        "registry get HKCU\\Software\\QuarvelStandIn\\RunnerTest Kept\n"
                        "expect-case get HKCU\\Software\\QuarvelStandIn\\RunnerTest  Kept = sz before\n"
                        "registry set HKCU\\Software\\QuarvelStandIn\\RunnerTest Kept sz \"after this\"\n"
                        "expect-case set HKCU\\Software\\QuarvelStandIn\\RunnerTest  Kept = sz after this\n"
                        "registry get HKCU\\Software\\QuarvelStandIn\\RunnerTest Kept\n"
                        "expect-case Kept = sz after this\n"
                        "registry set HKCU\\Software\\QuarvelStandIn\\RunnerTest Made dword 7\n"
                        "registry get HKCU\\Software\\QuarvelStandIn\\RunnerTest Made\n"
                        "expect-case get HKCU\\Software\\QuarvelStandIn\\RunnerTest  Made = dword 7\n"
                        "registry delete HKCU\\Software\\QuarvelStandIn\\RunnerTest Kept\n"
                        "registry get HKCU\\Software\\QuarvelStandIn\\RunnerTest Kept\n"
                        "expect-case get HKCU\\Software\\QuarvelStandIn\\RunnerTest  Kept (not set)\n"
                        "registry delete HKCU\\Software\\QuarvelStandIn\\RunnerTest Never\n"
                        "expect (was not set)\n");
    EXPECT_EQ(run.exitCode, 0) << run.transcript;
    HKEY probe = nullptr;
    // The runner removes the key the script made when it ends.
    EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, kProbe.c_str(), 0, KEY_READ, &probe), ERROR_SUCCESS)
        << "the key the script made is left";
    wchar_t kept[32] = {};
    DWORD size = sizeof kept;
    EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, kKept, L"Kept", RRF_RT_REG_SZ, nullptr, kept, &size), ERROR_SUCCESS);
    EXPECT_STREQ(kept, L"before");
    EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, kKept, L"Made", RRF_RT_ANY, nullptr, nullptr, nullptr),
              ERROR_FILE_NOT_FOUND);
    // Removes the test's own key.
    RegDeleteKeyW(HKEY_CURRENT_USER, kKept);
}

TEST_F(RunnerTest, VaultActionsShowAndChangeTheStandInsStateAndListTheCallsOfAStep)
{
    std::string root = Narrow(m_folder) + "vault";
    // The description names the vault and its root, then a folder, and files with their versions
    // and a checkout.
    UseDescription(L"runner.vault", "vault RunnerVault root='" + root + "'\n"
                                    "folder \\Plans\\\n"
                                    "file \\Plans\\a.dwg\n"
                                    "  version 1 comment=first\n"
                                    "  version 2 comment='second one'\n"
                                    "file \\Plans\\b.dwg\n"
                                    "  version 1\n"
                                    "  checkout user=bob computer=PC2\n");
    // A vault file can be named by its local path or as NAME:\path. Statements can be applied
    // inline, with \n between lines, or as a block that ends at END.
    RunResult run = Run("load ${BIN}/host_fixture_module.arx\n"
                        "vault show ${SCRIPT_DIR}\\vault\\Plans\\a.dwg\n"
                        "expect-order file a.dwg | versions 1,2  latest 2 | newest version's comment: second one | "
                        "local version 2  read-only | not checked out\n"
                        "vault show RunnerVault:\\Plans\\b.dwg\n"
                        "expect checked out by bob on PC2 in folder\n"
                        "vault apply file \\Plans\\a.dwg\\n  version 3 comment='third, by carol'\\n  checkout "
                        "user=carol computer=PC3\n"
                        "vault show RunnerVault:\\Plans\\a.dwg\n"
                        "expect-order versions 1,2,3  latest 3 | comment: third, by carol | "
                        "checked out by carol on PC3\n"
                        "vault apply <<END\n"
                        "file \\Plans\\b.dwg\n"
                        "  checkout none\n"
                        "END\n"
                        "vault show RunnerVault:\\Plans\\b.dwg\n"
                        "expect not checked out\n"
                        "command Fixture_vault\n"
                        "expect Vault connection made.\n"
                        "vault calls\n"
                        "expect-count 1 Create.VaultConnection(IUnknown) -> 0x00000000\n"
                        "echo nothing of the vault\n"
                        "vault calls\n"
                        "expect-count 0 Create.VaultConnection\n"
                        "vault apply frobnicate now\n"
                        "vault show RunnerVault:\\Plans\\none.dwg\n");
    // The two errors are the refused statement and the unknown file.
    EXPECT_EQ(run.exitCode, 1) << run.transcript;
    const std::string& t = run.transcript;
    EXPECT_THAT(t, HasSubstr("  note   vault description loaded: ${SCRIPT_DIR}\\runner.vault\n"));
    EXPECT_THAT(t, HasSubstr("> vault show ${SCRIPT_DIR}\\vault\\Plans\\a.dwg\n"
                             "  vault  file a.dwg  id "));
    EXPECT_THAT(t, HasSubstr("> vault apply frobnicate now\n  error  the vault refused the statements: line 1: "));
    EXPECT_THAT(t, HasSubstr("  error  the vault knows no file RunnerVault:\\Plans\\none.dwg\n"));
    EXPECT_THAT(t, HasSubstr("  result 2 error(s)\n"));
    // At its end the runner has the stand-in remove what it made.
    EXPECT_EQ(GetFileAttributesW((m_folder + L"vault\\Plans\\a.dwg").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(RunnerTest, AScriptThatOpensMissingFilesWithoutAVaultDescriptionStopsWithOneLineSayingSo)
{
    // The same script is run twice, without a description and then with one.
    const std::string script = "echo before\n"
                               "open C:\\NoSuchVault\\Plans\\plan.dwg\n"
                               "close plan.dwg\n"
                               "vault show C:\\NoSuchVault\\Plans\\plan.dwg\n"
                               "echo after\n";
    RunResult run = Run(script);
    // Without a description the missing file stops the script after the open. The close, the vault
    // show and "echo after" are not played, which leaves one error.
    EXPECT_EQ(run.exitCode, 1) << run.transcript;
    EXPECT_THAT(run.transcript, HasSubstr("> open C:\\NoSuchVault\\Plans\\plan.dwg\n"
                                          "  error  C:\\NoSuchVault\\Plans\\plan.dwg does not exist and no vault "
                                          "description is loaded (VAULT_STANDIN_DESCRIPTION is not set; docs/runner.md, "
                                          "Under Wine): the rest of the script is not played\n"
                                          "> # end of script\n"));
    EXPECT_THAT(run.transcript, HasSubstr("  result 1 error(s)\n"));
    // With a description loaded a missing file is a step error like any other.
    UseDescription(L"other.vault", "vault Other root='" + Narrow(m_folder) + "other'\n");
    RunResult loaded = Run(script);
    EXPECT_THAT(loaded.transcript, HasSubstr("  error  the drawing was not opened\n"));
    EXPECT_THAT(loaded.transcript, HasSubstr("> echo after\n"));
    EXPECT_THAT(loaded.transcript, HasSubstr("  result 3 error(s)\n"));
}

TEST_F(RunnerTest, JournalAllWritesTheVaultCallsAmongTheHostEventsInTheOrderTheyHappened)
{
    // The same command runs under journal on, journal all and journal on again.
    RunResult run = Run("load ${BIN}/host_fixture_module.arx\n"
                        "command Fixture_vault\n"      // journal on: host calls only
                        "journal all\n"
                        "command Fixture_vault\n"
                        "answer IDYES\n"
                        "command Fixture_ask\n"
                        "journal on\n"
                        "command Fixture_vault\n");
    EXPECT_EQ(run.exitCode, 0) << run.transcript;
    const std::string& t = run.transcript;
    size_t start = t.find("> journal all\n");
    size_t end = t.find("> journal on\n");
    ASSERT_NE(start, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    // Before and after "journal all": host events only.
    const std::string made = "> command Fixture_vault\n"
                             "  cmd    Fixture_vault\n"
                             "  out    Vault connection made.\n";
    // Both parts of the transcript outside "journal all" show the command but contain no vault
    // lines.
    EXPECT_THAT(t.substr(0, start), HasSubstr(made));
    EXPECT_THAT(t.substr(end), HasSubstr(made));
    EXPECT_THAT(t.substr(0, start), Not(HasSubstr("  vault  ")));
    EXPECT_THAT(t.substr(end), Not(HasSubstr("  vault  ")));
    // In between, the connection's calls come between the command's start and its output.
    std::string between = t.substr(start, end - start);
    EXPECT_THAT(between, HasSubstr("> command Fixture_vault\n"
                                   "  cmd    Fixture_vault\n"
                                   "  vault  Create.VaultConnection(IUnknown) -> 0x00000000\n"));
    // All vault lines come before the command's output, so they were written as the calls happened
    // and not at the end of the step.
    size_t lastVault = between.rfind("  vault  ");
    size_t output = between.find("  out    Vault connection made.\n");
    EXPECT_LT(lastVault, output);
    EXPECT_THAT(between, HasSubstr("  box    Fixture | Go on? | MB_YESNO MB_ICONQUESTION -> IDYES\n"));
}

TEST_F(RunnerTest, ADescriptionThatDoesNotLoadIsAnErrorAtTheStart)
{
    const struct {
        const char* what;
        std::string content;
        const char* message;
    } cases[] = {
        {"bad statement", "frobnicate now\n", "was not loaded: line 1: "},
        {"no file", "", "was not loaded: cannot read "},
    };
    for (const auto& c : cases) {
        // An empty content stands for the missing file case: the file is deleted and the variable
        // points at it.
        if (c.content.empty()) {
            DeleteFileW((m_folder + L"missing.vault").c_str());
            SetEnvironmentVariableW(L"VAULT_STANDIN_DESCRIPTION", (m_folder + L"missing.vault").c_str());
        } else {
            UseDescription(L"bad.vault", c.content);
        }
        RunResult run = Run("echo started\n");
        EXPECT_EQ(run.exitCode, 1) << c.what << "\n" << run.transcript;
        // Without its vault the script is not played.
        EXPECT_THAT(run.transcript, Not(HasSubstr("> echo started"))) << c.what;
        // Only the runner's heading line and the error are written. The script itself is not
        // played.
        EXPECT_THAT(run.transcript, HasSubstr("> # runner: test.script\n  error  the vault description "))
            << c.what;
        EXPECT_THAT(run.transcript, HasSubstr(c.message)) << c.what;
    }
}

namespace {

// The running desktop processes (Wine's explorer.exe /desktop), each with the
// process that started it; found without touching a desktop, so that looking
// starts none.
std::vector<std::pair<DWORD, DWORD>> DesktopProcesses()
{
    // Each entry pairs a desktop process id with its parent's id.
    std::vector<std::pair<DWORD, DWORD>> found;   // process, parent
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return found;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof(entry);
    // dwSize has to be set before Process32FirstW. Image names are compared without regard to
    // case.
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (lstrcmpiW(entry.szExeFile, L"explorer.exe") == 0)
            found.emplace_back(entry.th32ProcessID, entry.th32ParentProcessID);
    }
    CloseHandle(snapshot);
    return found;
}

// A new desktop of the window station, with no desktop process yet, kept in
// use by a process that makes no window (a command interpreter waiting for
// its input). Its desktop process is started by the first window made on it
// and lives until the user leaves, as this program keeps its own desktop in
// use for as long as it runs.
class DesktopInUse {
public:
    DesktopInUse()
    {
        wchar_t name[64];
        // The process id makes the desktop name unique to this test program.
        swprintf(name, 64, L"runner-test-%lu", GetCurrentProcessId());
        m_desktop = CreateDesktopW(name, nullptr, nullptr, 0, GENERIC_ALL, nullptr);
        if (!m_desktop)
            return;
        // lpDesktop expects "station\\desktop", here WinSta0\\runner-test-<pid>.
        m_name = std::wstring(L"WinSta0\\") + name;
        SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
        HANDLE commandsRead = nullptr, outputWrite = nullptr;
        // Both pipes are made inheritable at first. This process's own ends are then made
        // non-inheritable, so the command interpreter holds only its read end of its input and its
        // write end of its output. Closing m_commands later is then the end of its input.
        if (!CreatePipe(&commandsRead, &m_commands, &inherit, 0))
            return;
        if (!CreatePipe(&m_output, &outputWrite, &inherit, 0)) {
            CloseHandle(commandsRead);
            return;
        }
        SetHandleInformation(m_commands, HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(m_output, HANDLE_FLAG_INHERIT, 0);
        wchar_t system[MAX_PATH];
        GetSystemDirectoryW(system, MAX_PATH);
        PROCESS_INFORMATION process;
        // The interpreter runs quietly (/q) on the new desktop and makes no window, so no desktop
        // process starts yet.
        const bool started = StartProcess(L"\"" + std::wstring(system) + L"\\cmd.exe\" /q", commandsRead, outputWrite,
                                          m_name.c_str(), process);
        // This process's copies of the child's ends are closed, so only the child holds them.
        CloseHandle(commandsRead);
        CloseHandle(outputWrite);
        if (!started)
            return;
        CloseHandle(process.hThread);
        m_user = process.hProcess;
        // Its answer shows that it runs, and so uses the desktop.
        const char ask[] = "echo in use\r\n";
        DWORD written = 0;
        // The loop reads until the echoed text appears, because the answer may come in several
        // pieces. A failed read or an end of the pipe stops it, and m_inUse then stays false.
        WriteFile(m_commands, ask, sizeof(ask) - 1, &written, nullptr);
        std::string answer;
        char buffer[256];
        DWORD read = 0;
        while (answer.find("in use") == std::string::npos &&
               ReadFile(m_output, buffer, sizeof(buffer), &read, nullptr) && read > 0)
            answer.append(buffer, read);
        m_inUse = answer.find("in use") != std::string::npos;
    }
    // The order matters: the interpreter's input is closed first so that it ends. It is given 10
    // seconds before it is killed, and the desktop is closed last, after its user is gone.
    ~DesktopInUse()
    {
        if (m_commands)
            CloseHandle(m_commands);   // the end of its input: it ends
        if (m_user) {
            if (WaitForSingleObject(m_user, 10000) != WAIT_OBJECT_0)
                TerminateProcess(m_user, 1);
            CloseHandle(m_user);
        }
        if (m_output)
            CloseHandle(m_output);
        if (m_desktop)
            CloseDesktop(m_desktop);
    }
    DesktopInUse(const DesktopInUse&) = delete;
    DesktopInUse& operator=(const DesktopInUse&) = delete;

    bool InUse() const { return m_inUse; }
    const wchar_t* Name() const { return m_name.c_str(); }

private:
    HDESK m_desktop = nullptr;
    std::wstring m_name;
    HANDLE m_commands = nullptr;   // its input
    HANDLE m_output = nullptr;
    HANDLE m_user = nullptr;
    bool m_inUse = false;
};

} // namespace

// When no desktop process runs as the runner makes its first window, the
// runner starts Wine's desktop process, which takes a copy of the runner's
// standard error and lives while anything else uses the desktop (this program
// uses its own). Nothing of the test folder may be held by it: the next case
// clears the folder first.
TEST_F(RunnerTest, ADesktopStartedByTheRunnerHoldsNothingOfTheTestFolder)
{
    // The desktop is in use before the runner starts, so the runner's first window starts a
    // desktop process on it that stays alive after the runner ends.
    DesktopInUse desktop;
    ASSERT_TRUE(desktop.InUse());
    // The desktop processes that run already are noted, so that the ones started during the run
    // can be told apart.
    const auto before = DesktopProcesses();

    RunResult run = Run("echo started\n", L"--timeout 300", desktop.Name());
    EXPECT_EQ(run.exitCode, 0) << run.transcript;
    EXPECT_THAT(run.transcript, HasSubstr("> echo started\n"));
    bool startedByTheRunner = false;
    for (const auto& process : DesktopProcesses()) {
        const bool isNew = std::find(before.begin(), before.end(), process) == before.end();
        // The desktop process counts only if it is new and its parent is the runner.
        startedByTheRunner |= isNew && process.second == run.processId;
    }
    ASSERT_TRUE(startedByTheRunner) << "the runner started no desktop process";

    // What the next case's SetUp does first.
    const std::wstring held = testsupport::RemoveLeftovers();
    EXPECT_TRUE(held.empty()) << Narrow(held);
}
