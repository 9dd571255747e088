// Documents of the stand-in host: the document manager's documents and
// notifications, command contexts, queued command strings, saving and DBMOD.
#include <gmock/gmock.h>
#include <fstream>
#include "host_test_support.h"

using namespace hosttest;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Returns the document's title, or "none" for a null document, so a recorded line stays readable
// when nothing is current; for example, "none/none/app" appears after CloseAllDrawings.
std::wstring Title(const AcApDocument* document)
{
    return document ? document->docTitle() : L"none";
}

// Records every notification with the document it names.
class RecordingReactor : public AcApDocManagerReactor {
public:
    // One "kind title" string per notification, in the order the notifications arrive. The tests
    // compare the whole vector with ElementsAre, so they clear it before the step they check.
    std::vector<std::wstring> events;
    void documentCreateStarted(AcApDocument* d) override { events.push_back(L"createStarted " + Title(d)); }
    void documentCreated(AcApDocument* d) override { events.push_back(L"created " + Title(d)); }
    void OnDocumentClosing(AcApDocument* d) override { events.push_back(L"closing " + Title(d)); }
    void OnDocumentClosed(const wchar_t* fileName) override { events.push_back(L"closed " + std::wstring(fileName)); }
    void documentToBeActivated(AcApDocument* d) override { events.push_back(L"toBeActivated " + Title(d)); }
    void documentToBeDeactivated(AcApDocument* d) override { events.push_back(L"toBeDeactivated " + Title(d)); }
    // The working database is compared with the document's database here. If the host switched the
    // working database only after this notification, " (not working)" would be appended and the
    // order test would fail.
    void OnDocumentSwitchedTo(AcApDocument* d) override
    {
        // The working database is the activated document's already.
        bool working = acdbHostApplicationServices()->workingDatabase() == d->database();
        events.push_back(L"switchedTo " + Title(d) + (working ? L"" : L" (not working)"));
    }
    // The suffix marks notifications sent while a command is active. The DBMOD test expects a
    // plain "event edit.dwg" even for the edit made inside Test_modifysave, which shows that the
    // notice waits until the command has ended.
    void OnDocumentEvent(AcApDocument* d) override
    {
        events.push_back(L"event " + Title(d) + (acadhost::ActiveCommand().empty() ? L"" : L" (inside a command)"));
    }
};

// Records each completed save as "title path". It finds the title by looking up the saved database
// in the document manager, so a save of a database that belongs to no document shows as "none".
class SaveReactor : public AcEditorReactor {
public:
    std::vector<std::wstring> saves;
    void saveComplete(AcDbDatabase* database, const wchar_t* fileName) override
    {
        saves.push_back(Title(acDocManagerPtr()->document(database)) + L" " + fileName);
    }
};

// Commands the test registers itself, as an add-in would.
std::vector<std::wstring> g_seen;

// Joins three answers with "/": the current document, the document that owns the working database,
// and whether the manager is in application context. Registered as modal it gives "doc", and as a
// session command it gives "app".
void WhereCommand()
{
    AcDbDatabase* working = acdbHostApplicationServices()->workingDatabase();
    g_seen.push_back(Title(acDocManagerPtr()->curDocument()) + L"/" +
                     Title(acDocManagerPtr()->document(working)) + L"/" +
                     (acDocManagerPtr()->isApplicationContext() ? L"app" : L"doc"));
}

// acedGetInt takes the next item of the string being executed. Any status other than RTNORM
// records "no number"; for example, "_Test_number " with nothing after it ends cancelled.
void NumberCommand()
{
    int value = 0;
    int status = acedGetInt(L"Number: ", &value);
    g_seen.push_back(status == RTNORM ? std::to_wstring(value) + L" in " + Title(acDocManagerPtr()->curDocument())
                                      : L"no number");
}

// The close is requested from inside the document's own command, so the count recorded right after
// it is still 2. The document goes away only when the command ends.
void CloseMeCommand()
{
    acDocManagerPtr()->closeDocument(acDocManagerPtr()->curDocument());
    g_seen.push_back(L"open after close request: " + std::to_wstring(acDocManagerPtr()->documentCount()));
}

// Inside a modal document command the host refuses this call, and the test expects the status
// eNotApplicable to be recorded.
void AppCloseCommand()
{
    int status = acDocManagerPtr()->appContextCloseDocument(acDocManagerPtr()->curDocument());
    g_seen.push_back(L"appContextCloseDocument " + std::to_wstring(status));
}

// Trace: the edit sets DBMOD to 1, QSAVE runs synchronously through acedCommandS, and the second
// read gives 0. The resbuf is zero-initialised, so a read that fills nothing records 0.
void ModifyAndSaveCommand()
{
    acadhost::ModifyDrawing(acDocManagerPtr()->curDocument());
    g_seen.push_back(L"modified");
    resbuf value = {};
    acedGetVar(L"DBMOD", &value);
    g_seen.push_back(L"DBMOD " + std::to_wstring(value.resval.rint));
    // The 0 ends acedCommandS's argument list after the single RTSTR pair.
    acedCommandS(RTSTR, L"_QSAVE", 0);
    acedGetVar(L"DBMOD", &value);
    g_seen.push_back(L"DBMOD after QSAVE " + std::to_wstring(value.resval.rint));
}

// Queues a string from inside a command. The test expects "queued" before the Test_where output,
// so the string runs only once this command has returned.
void QueueCommand()
{
    // The trailing blank enters the command name; the "_Test_where" case without a blank shows
    // that nothing runs then.
    acDocManagerPtr()->sendStringToExecute(acDocManagerPtr()->curDocument(), L"_Test_where ");
    g_seen.push_back(L"queued");
}

// Every test command goes into the TEST_DOCS group under the same global and local name. The flags
// alone decide how the host runs it: modal, session or pickset.
void Register(const wchar_t* name, AcRxFunctionPtr function, int flags)
{
    // The command stack is reached through the registry entry ACAD_REGISTERED_COMMANDS and cast to
    // its interface.
    auto* stack = static_cast<AcEdCommandStack*>(acrxSysRegistry()->at(L"ACAD_REGISTERED_COMMANDS"));
    stack->addCommand(L"TEST_DOCS", name, name, flags, function, nullptr, -1, AcRxResourceInstance::empty(),
                      nullptr);
}

class DocumentsTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        // g_seen is a global that the commands write, so it must be emptied for each test or
        // earlier results would leak into ElementsAre checks.
        g_seen.clear();
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        // Drawings are written into a fixed folder under the temp path. CreateDirectoryW's result
        // is ignored, so a folder already present is reused.
        m_folder = std::wstring(temp) + L"standin_host_docs\\";
        CreateDirectoryW(m_folder.c_str(), nullptr);
        Register(L"Test_where", WhereCommand, ACRX_CMD_MODAL);
        // The same function registered with ACRX_CMD_SESSION runs in application context, and
        // still runs when no drawing is open.
        Register(L"Test_appwhere", WhereCommand, ACRX_CMD_SESSION);
        Register(L"Test_number", NumberCommand, ACRX_CMD_MODAL);
        Register(L"Test_closeme", CloseMeCommand, ACRX_CMD_USEPICKSET);
        Register(L"Test_appclose", AppCloseCommand, ACRX_CMD_MODAL);
        Register(L"Test_modifysave", ModifyAndSaveCommand, ACRX_CMD_MODAL);
        Register(L"Test_queue", QueueCommand, ACRX_CMD_MODAL);
        // Both reactors are attached per test, after the host has started. TearDown detaches the
        // document reactor before HostTest::TearDown runs.
        acDocManagerPtr()->addReactor(&m_reactor);
        static_cast<AcEditor*>(acrxSysRegistry()->at(L"AcEditor"))->addReactor(&m_saves);
    }
    void TearDown() override
    {
        acDocManagerPtr()->removeReactor(&m_reactor);
        HostTest::TearDown();
    }

    // Writes a drawing file in the test folder and returns its path.
    std::wstring Drawing(const std::wstring& name, const std::string& content = "drawing 1\n")
    {
        std::wstring path = m_folder + name;
        // The path is narrowed one wchar_t to one char, which keeps only ASCII names intact.
        // Binary mode writes each "\n" as a single byte.
        std::ofstream(std::string(path.begin(), path.end()).c_str(), std::ios::binary) << content;
        return path;
    }

    std::wstring m_folder;
    RecordingReactor m_reactor;
    SaveReactor m_saves;
};

} // namespace

TEST_F(DocumentsTest, TheHostStartsWithOneDrawingThatWasNeverSaved)
{
    AcApDocManager* manager = acDocManagerPtr();
    ASSERT_EQ(manager->documentCount(), 1);
    AcApDocument* drawing = manager->curDocument();
    ASSERT_NE(drawing, nullptr);
    // A drawing never saved has an empty file name but a default title.
    EXPECT_STREQ(drawing->fileName(), L"");
    EXPECT_STREQ(drawing->docTitle(), L"Drawing1.dwg");
    EXPECT_FALSE(drawing->isReadOnly());
    EXPECT_EQ(manager->mdiActiveDocument(), drawing);
    EXPECT_EQ(acdbHostApplicationServices()->workingDatabase(), drawing->database());
    EXPECT_EQ(manager->document(drawing->database()), drawing);
    AcDbDatabase other(true, true);
    // A database that no document owns maps to null.
    EXPECT_EQ(manager->document(&other), nullptr);
    EXPECT_EQ(acdbHostApplicationServices()->releaseMajorVersion(), 22);
}

TEST_F(DocumentsTest, OpeningAndClosingNotifyInTheHostsOrder)
{
    std::wstring path = Drawing(L"first.dwg");
    AcApDocument* first = acadhost::OpenDrawing(path.c_str());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::wstring(first->fileName()), path);
    // Order of opening: the new document is created first, then the old one is deactivated, the
    // new one activated, and switchedTo comes last.
    EXPECT_THAT(m_reactor.events,
                ElementsAre(L"createStarted first.dwg", L"created first.dwg", L"toBeDeactivated Drawing1.dwg",
                            L"toBeActivated first.dwg", L"switchedTo first.dwg"));
    EXPECT_EQ(acDocManagerPtr()->mdiActiveDocument(), first);

    m_reactor.events.clear();
    ASSERT_TRUE(acadhost::CloseDrawing(first));
    // "closed" carries the full path rather than a title, since the document no longer exists; the
    // remaining drawing is then activated without a deactivate notice.
    EXPECT_THAT(m_reactor.events, ElementsAre(L"closing first.dwg", L"closed " + path,
                                              L"toBeActivated Drawing1.dwg", L"switchedTo Drawing1.dwg"));

    // The iterator walks the open documents; the caller deletes it.
    acadhost::OpenDrawing(path.c_str(), true);
    std::vector<std::wstring> walked;
    AcApDocumentIterator* it = acDocManagerPtr()->newAcApDocumentIterator();
    // The walk follows opening order, with Drawing1 first.
    for (; !it->done(); it->step())
        walked.push_back(Title(it->document()) + (it->document()->isReadOnly() ? L" ro" : L""));
    delete it;
    EXPECT_THAT(walked, ElementsAre(L"Drawing1.dwg", L"first.dwg ro"));

    // A missing file yields null and writes "Cannot open" with the full path to the command line.
    EXPECT_EQ(acadhost::OpenDrawing((m_folder + L"missing.dwg").c_str()), nullptr);
    EXPECT_THAT(acadhost::CommandLineText(), HasSubstr(L"Cannot open " + m_folder + L"missing.dwg"));
}

TEST_F(DocumentsTest, ModulesHearOfEachDrawingLoadedAndUnloaded)
{
    FixtureModule fixture;
    HMODULE module = acadhost::LoadArx(fixture.Path().c_str());
    ASSERT_NE(module, nullptr);
    AcApDocument* second = acadhost::OpenDrawing(Drawing(L"second.dwg").c_str());
    acadhost::CloseDrawing(second);
    // Loading the module brings kInitAppMsg and a kLoadDwgMsg for the Drawing1 already open;
    // opening second.dwg adds another kLoadDwgMsg, and closing it sends kUnloadDwgMsg.
    EXPECT_THAT(fixture.Messages(),
                ElementsAre(AcRx::kInitAppMsg, AcRx::kLoadDwgMsg, AcRx::kLoadDwgMsg, AcRx::kUnloadDwgMsg));
    acadhost::UnloadArx(module);
}

TEST_F(DocumentsTest, CommandsRunInTheCurrentDocumentOrInTheApplicationContext)
{
    AcApDocument* second = acadhost::OpenDrawing(Drawing(L"second.dwg").c_str());
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(acadhost::RunCommandLine(L"Test_where"));
    EXPECT_TRUE(acadhost::RunCommandLine(L"Test_appwhere"));

    // With every drawing closed there is neither a working database nor a current document.
    acadhost::CloseAllDrawings();
    EXPECT_EQ(acdbHostApplicationServices()->workingDatabase(), nullptr);
    EXPECT_EQ(acDocManagerPtr()->curDocument(), nullptr);
    // RunCommandLine reports true because the name is found, but the modal command does not run
    // and records nothing. Only the session command adds "none/none/app".
    EXPECT_TRUE(acadhost::RunCommandLine(L"Test_where"));      // found, but cannot run
    EXPECT_TRUE(acadhost::RunCommandLine(L"Test_appwhere"));   // runs without a document
    EXPECT_THAT(g_seen, ElementsAre(L"second.dwg/second.dwg/doc", L"second.dwg/second.dwg/app", L"none/none/app"));
    EXPECT_THAT(acadhost::CommandLineText(), HasSubstr(L"Command not available with no drawing open: Test_where."));
}

TEST_F(DocumentsTest, QueuedStringsRunLaterInTheirDocumentWithTheirItems)
{
    AcApDocument* drawing1 = acDocManagerPtr()->curDocument();
    AcApDocument* second = acadhost::OpenDrawing(Drawing(L"second.dwg").c_str());
    AcApDocManager* manager = acDocManagerPtr();

    struct Case {
        const wchar_t* text;
        std::vector<std::wstring> seen;
    } cases[] = {
        {L"_Test_number 3 ", {L"3 in Drawing1.dwg"}},
        {L"_Test_number -7\n", {L"-7 in Drawing1.dwg"}},
        {L"_Test_number x 12 ", {L"12 in Drawing1.dwg"}},            // refused item, then the next one
        {L"_Test_number ", {L"no number"}},                          // no item left: cancelled
        {L"_Test_number 5 _Test_where ", {L"5 in Drawing1.dwg", L"Drawing1.dwg/Drawing1.dwg/doc"}},
        {L"\x1B_Test_where ", {L"Drawing1.dwg/Drawing1.dwg/doc"}},    // ESC first cancels, then runs
        {L"_Test_where", {}},                                        // no blank: not entered
    };
    for (const Case& c : cases) {
        // The wide text is narrowed per character for the trace, which suits these ASCII cases.
        SCOPED_TRACE(testing::Message() << std::string(c.text, c.text + wcslen(c.text)));
        acadhost::ActivateDrawing(second);
        g_seen.clear();
        manager->sendStringToExecute(drawing1, c.text, true, false, true);
        // Sending only queues the string; nothing runs until PumpMessages.
        EXPECT_TRUE(g_seen.empty());   // queued, not run inside the caller
        EXPECT_THAT(acadhost::QueuedCommandStrings(), ElementsAre(c.text));
        acadhost::PumpMessages();
        EXPECT_EQ(g_seen, c.seen);
        EXPECT_EQ(manager->mdiActiveDocument(), drawing1);   // activated first
        EXPECT_TRUE(acadhost::QueuedCommandStrings().empty());
    }
    EXPECT_THAT(acadhost::CommandLineText(), HasSubstr(L"Command: _Test_number\nNumber: 3\n"));
    EXPECT_THAT(acadhost::CommandLineText(), HasSubstr(L"*Cancel*\n"));
    // The journal writes the escape character as \e.
    EXPECT_THAT(acadhost::Journal(), testing::Contains(L"sendStringToExecute(Drawing1.dwg, \\e_Test_where , true, "
                                                       L"false, true)"));

    // A string a command queues runs when that command has ended; one for a
    // document that closes before it runs is dropped.
    g_seen.clear();
    // A string queued by a running command is run when that command ends, within RunCommandLine,
    // so no PumpMessages is needed before the check.
    acadhost::RunCommandLine(L"Test_queue");
    EXPECT_THAT(g_seen, ElementsAre(L"queued", L"Drawing1.dwg/Drawing1.dwg/doc"));
    manager->sendStringToExecute(second, L"_Test_where ");
    // Closing the target drawing drops its queued string, so the following pump runs nothing.
    acadhost::CloseDrawing(second);
    g_seen.clear();
    acadhost::PumpMessages();
    EXPECT_TRUE(g_seen.empty());
}

TEST_F(DocumentsTest, ADocumentClosedByItsOwnCommandClosesWhenTheCommandEnds)
{
    AcApDocument* second = acadhost::OpenDrawing(Drawing(L"second.dwg").c_str());
    m_reactor.events.clear();
    acadhost::RunCommandLine(L"Test_closeme");
    // The count of 2 was recorded inside the command, and the drawing is gone once the command has
    // ended.
    EXPECT_THAT(g_seen, ElementsAre(L"open after close request: 2"));
    EXPECT_EQ(acadhost::FindDrawing(L"second.dwg"), nullptr);
    EXPECT_THAT(m_reactor.events, ElementsAre(L"closing second.dwg", L"closed " + m_folder + L"second.dwg",
                                              L"toBeActivated Drawing1.dwg", L"switchedTo Drawing1.dwg"));
    (void)second;

    // The application-context close is refused inside a document command and
    // closes at once outside one.
    acadhost::RunCommandLine(L"Test_appclose");
    EXPECT_EQ(g_seen.back(), L"appContextCloseDocument " + std::to_wstring(Acad::eNotApplicable));
    AcApDocument* drawing1 = acDocManagerPtr()->curDocument();
    // Outside any command the same call closes the document at once, leaving no document open.
    EXPECT_EQ(acDocManagerPtr()->appContextCloseDocument(drawing1), Acad::eOk);
    EXPECT_EQ(acDocManagerPtr()->documentCount(), 0);
    // The file is found under an upper-case spelling of its name, and the opened document keeps
    // the spelling it was given.
    EXPECT_EQ(acDocManagerPtr()->appContextOpenDocument((m_folder + L"SECOND.DWG").c_str()), Acad::eOk);
    EXPECT_STREQ(acDocManagerPtr()->mdiActiveDocument()->fileName(), (m_folder + L"SECOND.DWG").c_str());
}

TEST_F(DocumentsTest, EditsSetDbmodAndNotifySavesClearIt)
{
    AcApDocument* drawing = acadhost::OpenDrawing(Drawing(L"edit.dwg").c_str());
    m_reactor.events.clear();

    // An edit outside a command is notified at once.
    ASSERT_TRUE(acadhost::ModifyDrawing(drawing));
    // An edit outside a command sets DBMOD to 1.
    EXPECT_EQ(acadhost::DrawingDbmod(drawing), 1);
    EXPECT_THAT(m_reactor.events, ElementsAre(L"event edit.dwg"));
    // acdbSetDbmod returns the previous value, 1, and stores 0.
    EXPECT_EQ(acdbSetDbmod(drawing->database(), 0), 1);
    EXPECT_EQ(acadhost::DrawingDbmod(drawing), 0);

    // Inside a command: notified when the command has ended; QSAVE run by the
    // command saves synchronously and clears DBMOD.
    m_reactor.events.clear();
    acadhost::RunCommandLine(L"Test_modifysave");
    EXPECT_THAT(g_seen, ElementsAre(L"modified", L"DBMOD 1", L"DBMOD after QSAVE 0"));
    EXPECT_THAT(m_reactor.events, ElementsAre(L"event edit.dwg"));
    // The save done by QSAVE is reported through saveComplete with the drawing's title and full
    // path.
    EXPECT_THAT(m_saves.saves, ElementsAre(L"edit.dwg " + m_folder + L"edit.dwg"));
    EXPECT_THAT(acadhost::Journal(), testing::Contains(L"acedCommandS(_QSAVE)"));

    // A drawing never saved gets its name when saved under one; a read-only
    // one cannot be saved under its own name.
    AcApDocument* fresh = acadhost::NewDrawing();
    // Without a name, a drawing that was never saved cannot be saved.
    EXPECT_FALSE(acadhost::SaveDrawing(fresh));
    ASSERT_TRUE(acadhost::SaveDrawing(fresh, (m_folder + L"named.dwg").c_str()));
    EXPECT_EQ(std::wstring(fresh->fileName()), m_folder + L"named.dwg");
    EXPECT_STREQ(fresh->docTitle(), L"named.dwg");
    AcApDocument* readOnly = acadhost::OpenDrawing((m_folder + L"named.dwg").c_str(), true);
    // A read-only drawing refuses a save under its own name.
    EXPECT_FALSE(acadhost::SaveDrawing(readOnly));
}
