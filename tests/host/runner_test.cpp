// The runner: scripts played against the stand-in host and the transcript it
// prints, with the fixture module as the add-in.
#include <gmock/gmock.h>
#include <fstream>
#include <iterator>
#include "host_test_support.h"

using namespace hosttest;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

struct RunResult {
    int exitCode = -1;
    std::string transcript;
};

class RunnerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        acadhost::ClearStartupRegistrations();
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        m_folder = std::wstring(temp) + L"standin_runner_test\\";
        CreateDirectoryW(m_folder.c_str(), nullptr);
    }
    void TearDown() override { acadhost::ClearStartupRegistrations(); }

    void WriteFile(const std::wstring& name, const std::string& content)
    {
        std::wstring path = m_folder + name;
        std::ofstream(std::string(path.begin(), path.end()).c_str(), std::ios::binary) << content;
    }

    // Runs the runner on the script and collects what it prints. The output
    // goes to a file: a Wine system process that the runner's first window
    // may start inherits its handles and would keep a pipe open.
    RunResult Run(const std::string& script)
    {
        WriteFile(L"test.script", script);
        std::wstring commandLine = L"\"" + BinFolder() + L"acad_standin_runner.exe\" --timeout 300 \"" + m_folder +
                                   L"test.script\"";
        std::wstring outputPath = m_folder + L"transcript.txt";
        SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
        HANDLE output = CreateFileW(outputPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        RunResult result;
        if (output == INVALID_HANDLE_VALUE)
            return result;
        STARTUPINFOW startup = {};
        startup.cb = sizeof(startup);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = output;
        startup.hStdError = output;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        PROCESS_INFORMATION process = {};
        BOOL started = CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                                      &process);
        CloseHandle(output);
        if (!started)
            return result;
        if (WaitForSingleObject(process.hProcess, 45000) == WAIT_OBJECT_0) {
            DWORD code = 0;
            GetExitCodeProcess(process.hProcess, &code);
            result.exitCode = static_cast<int>(code);
        } else {
            TerminateProcess(process.hProcess, 99);
        }
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
        std::ifstream in(std::string(outputPath.begin(), outputPath.end()).c_str(), std::ios::binary);
        result.transcript.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return result;
    }

    std::wstring m_folder;
};

} // namespace

TEST_F(RunnerTest, ASessionInstallsTheModuleAndARestartLoadsItFromTheRegistration)
{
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
    EXPECT_THAT(t, HasSubstr("  list   HostFixture  ${BIN}\\host_fixture_module.arx  load reason 2\n"));
    EXPECT_THAT(t, HasSubstr("> restart\n"));
    EXPECT_THAT(t, HasSubstr("  note   host started\n"
                             "  note   drawing opened: Drawing1.dwg\n"
                             "  note   drawing activated: Drawing1.dwg\n"
                             "  note   start-up registration HostFixture: ${BIN}\\host_fixture_module.arx\n"
                             "  note   module loaded: ${BIN}\\host_fixture_module.arx\n"));
    EXPECT_THAT(t, HasSubstr("> modules\n  list   ${BIN}\\host_fixture_module.arx\n"));
    EXPECT_THAT(t, HasSubstr("> unload host_fixture_module.arx\n"
                             "  call   removeGroup(FIXTURE_GROUP)\n"
                             "  note   module unloaded: ${BIN}\\host_fixture_module.arx\n"
                             "> modules\n> "));
    EXPECT_THAT(t, HasSubstr("  result ok\n"));
    EXPECT_FALSE(acadhost::StartupRegistration(L"HostFixture", nullptr, nullptr));
}

TEST_F(RunnerTest, MessageBoxesAreAnsweredAndQueuedStringsShowAsCommands)
{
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
    EXPECT_THAT(t, HasSubstr("> command Fixture_queue\n"
                             "  cmd    Fixture_queue\n"
                             "  out    Queued.\n"
                             "  cmd    _Fixture_hello\n"
                             "  out    Command: _Fixture_hello\n"
                             "  out    Hello from the fixture.\n"));
    // Nothing answered the second box: the driver closed it after the timeout.
    EXPECT_THAT(t, HasSubstr("  box    Fixture | Go on? | MB_YESNO MB_ICONQUESTION -> IDNO (no answer given)\n"));
}

TEST_F(RunnerTest, DrawingActionsOpenModifySaveAndCloseDrawings)
{
    WriteFile(L"plan.dwg", "drawing 1\nlayout Model\nlayout Sheet\nblock TITLE attdefs\n");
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
    EXPECT_THAT(t, HasSubstr("> drawings\n"
                             "  list   Drawing1.dwg  (never saved)  DBMOD 0\n"
                             "  list   plan.dwg  ${WORK}\\plans\\plan.dwg  DBMOD 1  active  current\n"));
    EXPECT_THAT(t, HasSubstr("  note   drawing saved: ${WORK}\\plans\\copy.dwg\n"));
    EXPECT_THAT(t, HasSubstr("  box    Stand-in host | Save changes to copy.dwg? | MB_YESNOCANCEL MB_ICONWARNING "
                             "-> IDNO\n"
                             "  note   drawing closed: ${WORK}\\plans\\copy.dwg\n"));
    EXPECT_THAT(t, HasSubstr("  list   plan.dwg  ${SCRIPT_DIR}\\plan.dwg  DBMOD 0  read-only  active  current\n"));
}

TEST_F(RunnerTest, ScriptErrorsAreReportedAndFailTheRun)
{
    RunResult run = Run("frobnicate now\n"
                        "load ${NOWHERE}/x.arx\n"
                        "load missing.arx\n"
                        "echo fine\n"
                        "expect not printed\n"
                        "expect-not fine\n"
                        "answer IDMAYBE\n"
                        "close nothing.dwg\n");
    EXPECT_EQ(run.exitCode, 1);
    const std::string& t = run.transcript;
    EXPECT_THAT(t, HasSubstr("> frobnicate now\n  error  unknown action frobnicate\n"));
    EXPECT_THAT(t, HasSubstr("  error  unknown variable ${NOWHERE}\n"));
    EXPECT_THAT(t, HasSubstr("  out    Unable to load missing.arx.\n  error  the module was not loaded: "
                             "${SCRIPT_DIR}\\missing.arx\n"));
    EXPECT_THAT(t, HasSubstr("  error  expected in the step before: not printed\n"));
    EXPECT_THAT(t, HasSubstr("  error  not expected in the step before: fine\n"));
    EXPECT_THAT(t, HasSubstr("  error  unknown button IDMAYBE\n"));
    EXPECT_THAT(t, HasSubstr("  error  no open drawing nothing.dwg\n"));
    EXPECT_THAT(t, HasSubstr("  result 7 error(s)\n"));
    EXPECT_THAT(t, Not(HasSubstr("> expect-not fine\n  error  not expected in the step before: fine\n  error")));
}

namespace {

TEST_F(RunnerTest, DrawingActionsSelectPickRightClickAndAnswerFileDialogs)
{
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
    EXPECT_EQ(run.exitCode, 1) << run.transcript;
    EXPECT_THAT(run.transcript, HasSubstr("3 error(s)"));
    EXPECT_THAT(run.transcript, HasSubstr("no such entity among the handles"));
    EXPECT_THAT(run.transcript, HasSubstr("no menu item chosen: Grey"));
    EXPECT_THAT(run.transcript, HasSubstr("FLAGS must be a number"));
    EXPECT_THAT(run.transcript, Not(HasSubstr("expected in the step before")));
}

} // namespace
