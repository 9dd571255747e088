// The status window over the stand-in host and vault client: what it shows
// for the current drawing, how the settings start and stop its monitoring,
// what its controls do, how it follows documents, where it is placed, and how
// a vault failure during a timed refresh is reported.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "AddinUiFixture.h"
#include "test_support.h"
#include "arxheaders.h"
#include "standin/host_control.h"
#include "ui/FloatWindow.h"
#include "ui/resource.h"

namespace uitest {
namespace {

// Sheet.dwg: checked out here, local copy version 2, latest 3.
// Held.dwg: checked out by anna on PC7. Early.dwg: local version 0, latest 3.
// Free.dwg: not checked out, version 1 local and latest.
// None of them attaches an xref.
std::wstring StatusVault()
{
    return L"file \\Plans\\Sheet.dwg local=2\n"
           L"  version 1\n"
           L"  version 2 " + DrawingContent(L"line 1A in layout Model\n") +
           L"  version 3\n"
           L"  checkout\n"
           L"file \\Plans\\Held.dwg\n"
           L"  version 1 " + DrawingContent(L"") +
           L"  checkout user=anna computer=PC7\n"
           L"file \\Plans\\Early.dwg localversion=0\n"
           L"  version 1\n"
           L"  version 2\n"
           L"  version 3 " + DrawingContent(L"") +
           L"file \\Plans\\Free.dwg\n"
           L"  version 1 " + DrawingContent(L"");
}

// A drawing file that lies in no vault.
const wchar_t kLooseDrawing[] = L"C:\\quarvel-addin-ui-test\\Loose.dwg";

class StatusWindowTest : public AddinUiTest {
protected:
    void SetUp() override
    {
        AddinUiTest::SetUp();
        LoadVault(StatusVault());
        CreateDirectoryW(L"C:\\quarvel-addin-ui-test", nullptr);
        std::ofstream(kLooseDrawing) << "drawing 1\n";
    }
    void TearDown() override
    {
        AddinUiTest::TearDown();
        DeleteFileW(kLooseDrawing);
    }

    // The application's status window, built as initialisation builds it.
    FloatWindow& Create()
    {
        App().m_floatWindow = new FloatWindow(GetModuleHandleW(nullptr), MainWindow());
        EXPECT_NE(nullptr, App().m_floatWindow->m_hWnd);
        return *App().m_floatWindow;
    }
    HWND Window() const { return const_cast<StatusWindowTest*>(this)->App().m_floatWindow->m_hWnd; }
    UINT Mark(int id) const { return IsDlgButtonChecked(Window(), id); }
    bool Enabled(int id) const { return IsWindowEnabled(GetDlgItem(Window(), id)) != FALSE; }
    std::wstring VersionLine() const { return TextOf(GetDlgItem(Window(), IDC_STATUS_VERSION)); }
    // True when the monitoring timer was running (it is stopped by the test).
    bool TimerWasRunning() const { return KillTimer(Window(), kMonitoringTimer) != FALSE; }
    size_t StatusQueries() { return Calls(L"IVaultSession.GetFileAndFolder").size(); }
    void Click(int id)
    {
        SendMessageW(Window(), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(Window(), id)));
    }
};

TEST_F(StatusWindowTest, FirstStartShowsTheCurrentDrawing)
{
    Open(L"\\Plans\\Sheet.dwg");
    Create();

    HWND window = Window();
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_EQ(MainWindow(), GetWindow(window, GW_OWNER));
    EXPECT_TRUE(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
    EXPECT_EQ(L"Quarvel Status", TextOf(window));
    EXPECT_EQ(L"Has latest xrefs", TextOf(GetDlgItem(window, IDC_STATUS_HASLATEST)));
    EXPECT_EQ(L"Is checked out here", TextOf(GetDlgItem(window, IDC_STATUS_CHECKEDOUT)));
    EXPECT_NE(0, SendDlgItemMessageW(window, IDC_STATUS_REFRESH, BM_GETIMAGE, IMAGE_BITMAP, 0));

    // The refresh ran at once: checked out here, versions 2 of 3; the drawing
    // attaches no xref, so the xref box is off.
    EXPECT_GE(StatusQueries(), 1u);
    EXPECT_EQ(static_cast<UINT>(BST_CHECKED), Mark(IDC_STATUS_CHECKEDOUT));
    EXPECT_EQ(L"Version: 2/3", VersionLine());
    EXPECT_TRUE(Enabled(IDC_STATUS_CHECKEDOUT));
    EXPECT_TRUE(Enabled(IDC_STATUS_REFRESH));
    EXPECT_EQ(static_cast<UINT>(BST_UNCHECKED), Mark(IDC_STATUS_HASLATEST));
    EXPECT_FALSE(Enabled(IDC_STATUS_HASLATEST));
    EXPECT_EQ(5u, App().m_floatWindow->m_interval);
    EXPECT_TRUE(TimerWasRunning());
    EXPECT_TRUE(MessageTexts().empty());
}

TEST_F(StatusWindowTest, EveryTextComesFromTheLanguageService)
{
    LoadTexts({{300, L"Status"}, {301, L"Neueste Xrefs"}, {302, L"Hier ausgecheckt"}, {303, L"Stand %s von %s"}});
    Open(L"\\Plans\\Sheet.dwg");
    Create();
    EXPECT_EQ(L"Status", TextOf(Window()));
    EXPECT_EQ(L"Neueste Xrefs", TextOf(GetDlgItem(Window(), IDC_STATUS_HASLATEST)));
    EXPECT_EQ(L"Hier ausgecheckt", TextOf(GetDlgItem(Window(), IDC_STATUS_CHECKEDOUT)));
    EXPECT_EQ(L"Stand 2 von 3", VersionLine());
}

TEST_F(StatusWindowTest, WithoutADrawingTheBoxStartsUnknownAndNothingIsAsked)
{
    // The host's first drawing was never saved: nothing to look up.
    Create();
    EXPECT_TRUE(IsWindowVisible(Window()));
    EXPECT_EQ(static_cast<UINT>(BST_INDETERMINATE), Mark(IDC_STATUS_HASLATEST));
    EXPECT_TRUE(Enabled(IDC_STATUS_HASLATEST));
    EXPECT_EQ(L"Version -/-", VersionLine());
    EXPECT_EQ(0u, StatusQueries());
    EXPECT_TRUE(TimerWasRunning());
}

struct StartCase {
    const char* name;
    long long statusWnd;   // -1: not set
    long long minutes;     // -1: not set
    bool visible;
    bool timer;
    bool queried;
};

void PrintTo(const StartCase& c, std::ostream* out) { *out << c.name; }

class StatusWindowStartTest : public StatusWindowTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StatusWindowStartTest, SettingsDecideVisibilityAndMonitoring)
{
    const StartCase& c = GetParam();
    if (c.statusWnd >= 0)
        WriteAddinSetting(L"StatusWnd", static_cast<DWORD>(c.statusWnd));
    if (c.minutes >= 0)
        WriteAddinSetting(L"XrefMonitoringInterval", static_cast<DWORD>(c.minutes));
    Open(L"\\Plans\\Free.dwg");
    Create();
    EXPECT_EQ(c.visible, IsWindowVisible(Window()) != FALSE);
    EXPECT_EQ(c.queried, StatusQueries() > 0);
    if (!c.timer) {
        EXPECT_EQ(0u, App().m_floatWindow->m_interval);
        // Monitoring off: the xref box is unchecked and disabled.
        EXPECT_EQ(static_cast<UINT>(BST_UNCHECKED), Mark(IDC_STATUS_HASLATEST));
        EXPECT_FALSE(Enabled(IDC_STATUS_HASLATEST));
    }
    EXPECT_EQ(c.timer, TimerWasRunning());
}

INSTANTIATE_TEST_SUITE_P(
    Settings, StatusWindowStartTest,
    ::testing::Values(StartCase{"Defaults", -1, -1, true, true, true},
                      StartCase{"IntervalZero", 1, 0, true, false, false},
                      StartCase{"Hidden", 0, 5, false, false, false},
                      StartCase{"HiddenWithoutInterval", 0, -1, false, false, false},
                      // An interval whose milliseconds overflow 32 bits still runs a timer.
                      StartCase{"HugeInterval", 1, 0xFFFFFFFF, true, true, true}),
    [](const ::testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

TEST(StatusWindowTimer, PeriodIsMinutesInMillisecondsClampedToTheLongestTimer)
{
    EXPECT_EQ(300000u, FloatWindow::TimerPeriod(5));
    EXPECT_EQ(60000u, FloatWindow::TimerPeriod(1));
    EXPECT_EQ(35791u * 60000u, FloatWindow::TimerPeriod(35791));
    EXPECT_EQ(static_cast<UINT>(USER_TIMER_MAXIMUM), FloatWindow::TimerPeriod(35792));
    EXPECT_EQ(static_cast<UINT>(USER_TIMER_MAXIMUM), FloatWindow::TimerPeriod(71583));
    EXPECT_EQ(static_cast<UINT>(USER_TIMER_MAXIMUM), FloatWindow::TimerPeriod(0xFFFFFFFFu));
}

struct ShownCase {
    const char* name;
    const wchar_t* drawing;
    UINT checkOutMark;
    bool enabled;
    const wchar_t* line;
};

void PrintTo(const ShownCase& c, std::ostream* out) { *out << c.name; }

class StatusWindowShowsTest : public StatusWindowTest, public ::testing::WithParamInterface<ShownCase> {};

TEST_P(StatusWindowShowsTest, CheckOutBoxAndVersionLine)
{
    const ShownCase& c = GetParam();
    if (acadhost::OpenDrawing(c.drawing[0] == L'\\' ? GammaPath(c.drawing).c_str() : c.drawing) == nullptr)
        FAIL() << "cannot open the drawing";
    Create();
    EXPECT_EQ(c.checkOutMark, Mark(IDC_STATUS_CHECKEDOUT));
    EXPECT_EQ(c.enabled, Enabled(IDC_STATUS_CHECKEDOUT));
    EXPECT_EQ(c.enabled, Enabled(IDC_STATUS_VERSION));
    EXPECT_EQ(c.enabled, Enabled(IDC_STATUS_REFRESH));
    EXPECT_EQ(c.line, VersionLine());
    if (!c.enabled) {
        EXPECT_EQ(static_cast<UINT>(BST_UNCHECKED), Mark(IDC_STATUS_HASLATEST));
        EXPECT_FALSE(Enabled(IDC_STATUS_HASLATEST));
    }
    EXPECT_TRUE(MessageTexts().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Drawings, StatusWindowShowsTest,
    ::testing::Values(ShownCase{"CheckedOutHere", L"\\Plans\\Sheet.dwg", BST_CHECKED, true, L"Version: 2/3"},
                      ShownCase{"CheckedOutElsewhere", L"\\Plans\\Held.dwg", BST_INDETERMINATE, true,
                                L"Version: 1/1"},
                      ShownCase{"NotCheckedOut", L"\\Plans\\Free.dwg", BST_UNCHECKED, true, L"Version: 1/1"},
                      ShownCase{"LocalVersionZero", L"\\Plans\\Early.dwg", BST_UNCHECKED, true, L"Version: -/3"},
                      ShownCase{"InNoVault", kLooseDrawing, BST_UNCHECKED, false, L"Version: -/-"}),
    [](const ::testing::TestParamInfo<ShownCase>& info) { return std::string(info.param.name); });

TEST_F(StatusWindowTest, CheckOutBoxSendsTheCommandForItsState)
{
    struct Case {
        const wchar_t* drawing;
        std::vector<std::wstring> sent;
    };
    const Case cases[] = {{L"\\Plans\\Sheet.dwg", {L"_Quarvel_unlock "}},
                          {L"\\Plans\\Free.dwg", {L"_Quarvel_lock "}},
                          {L"\\Plans\\Held.dwg", {}}};
    Create();
    for (const Case& c : cases) {
        AcApDocument* document = Open(c.drawing);
        App().m_floatWindow->OnDocumentActivated(document);
        const UINT before = Mark(IDC_STATUS_CHECKEDOUT);
        // What the click queued, after anything a drawing of an earlier case left queued.
        const std::vector<std::wstring> queuedBefore = acadhost::QueuedCommandStrings();
        Click(IDC_STATUS_CHECKEDOUT);
        std::vector<std::wstring> queued = acadhost::QueuedCommandStrings();
        ASSERT_GE(queued.size(), queuedBefore.size());
        queued.erase(queued.begin(), queued.begin() + static_cast<std::ptrdiff_t>(queuedBefore.size()));
        EXPECT_EQ(c.sent, queued) << testing::PrintToString(c.drawing);
        // The window sets the mark itself; a click does not change it.
        EXPECT_EQ(before, Mark(IDC_STATUS_CHECKEDOUT));
        // As the module's reactor does: the window forgets the drawing before
        // it goes, so that a later drawing at the same address is read anew.
        App().m_floatWindow->OnDocumentDestroyed(document);
        acadhost::CloseDrawing(document);
    }
}

TEST_F(StatusWindowTest, CloseBoxHidesStopsMonitoringAndRemembersIt)
{
    Open(L"\\Plans\\Free.dwg");
    FloatWindow& window = Create();
    SendMessageW(Window(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(Window()));
    EXPECT_FALSE(IsWindowVisible(Window()));
    EXPECT_EQ(0, ReadAddinSetting(L"StatusWnd"));
    EXPECT_EQ(0u, window.m_interval);
    EXPECT_FALSE(Enabled(IDC_STATUS_HASLATEST));
    EXPECT_FALSE(TimerWasRunning());

    // The settings command shows it again and restarts the monitoring.
    window.SetOptions(true, 7);
    EXPECT_TRUE(IsWindowVisible(Window()));
    EXPECT_EQ(7u, window.m_interval);
    EXPECT_TRUE(TimerWasRunning());
}

TEST_F(StatusWindowTest, OptionsShowHideAndRestartMonitoring)
{
    Open(L"\\Plans\\Free.dwg");
    FloatWindow& window = Create();
    Vault().ClearJournal();

    // Minutes 0 with the window shown: monitoring stops, the window stays.
    window.SetOptions(true, 0);
    EXPECT_TRUE(IsWindowVisible(Window()));
    EXPECT_EQ(0u, window.m_interval);
    EXPECT_FALSE(TimerWasRunning());

    // Hidden: no monitoring whatever the minutes.
    window.SetOptions(false, 9);
    EXPECT_FALSE(IsWindowVisible(Window()));
    EXPECT_EQ(0u, window.m_interval);
    EXPECT_FALSE(TimerWasRunning());
    EXPECT_EQ(0u, StatusQueries());

    // Switched on again: one refresh first, then the timer.
    window.SetOptions(true, 2);
    EXPECT_TRUE(IsWindowVisible(Window()));
    const size_t queries = StatusQueries();
    EXPECT_GE(queries, 1u);
    EXPECT_TRUE(TimerWasRunning());
    // Changing only the minutes while monitoring asks nothing.
    window.SetOptions(true, 3);
    EXPECT_EQ(queries, StatusQueries());
    EXPECT_EQ(3u, window.m_interval);
}

TEST_F(StatusWindowTest, TimerTickAndRefreshButtonReadTheStatusAgain)
{
    Open(L"\\Plans\\Free.dwg");
    Create();
    Vault().ClearJournal();
    Vault().Apply(L"file \\Plans\\Free.dwg\n  version 2\n  checkout\n");

    SendMessageW(Window(), WM_TIMER, kMonitoringTimer, 0);
    const size_t afterTick = StatusQueries();
    EXPECT_GE(afterTick, 1u);
    EXPECT_EQ(static_cast<UINT>(BST_CHECKED), Mark(IDC_STATUS_CHECKEDOUT));
    EXPECT_EQ(L"Version: 1/2", VersionLine());
    EXPECT_TRUE(TimerWasRunning());

    Vault().Apply(L"file \\Plans\\Free.dwg\n  checkout none\n");
    Click(IDC_STATUS_REFRESH);
    EXPECT_GT(StatusQueries(), afterTick);
    EXPECT_EQ(static_cast<UINT>(BST_UNCHECKED), Mark(IDC_STATUS_CHECKEDOUT));
    // The refresh keeps the monitoring running.
    EXPECT_TRUE(TimerWasRunning());
}

TEST_F(StatusWindowTest, VaultFailureDuringTimedRefreshIsReportedOnce)
{
    Open(L"\\Plans\\Free.dwg");
    Create();
    Vault().Apply(L"fault IVaultSession.GetFileAndFolder hr=0x80040200\n"
                  L"errortext 0x80040200 \"The vault server does not answer.\"\n");
    Driver().AnswerMessageBox(IDOK);
    // Ticks that arrive while the report is open are dropped rather than
    // opening one report inside the other.
    PostMessageW(Window(), WM_TIMER, kMonitoringTimer, 0);
    PostMessageW(Window(), WM_TIMER, kMonitoringTimer, 0);
    SendMessageW(Window(), WM_TIMER, kMonitoringTimer, 0);
    acadhost::PumpMessages();
    EXPECT_EQ(1u, MessageTexts().size());
    // The drawing now shows as not in the vault.
    EXPECT_FALSE(Enabled(IDC_STATUS_CHECKEDOUT));
    EXPECT_EQ(L"Version: -/-", VersionLine());
}

// Sheet.dwg attaches Base.dwg of its folder; both lie in the vault and the
// local copies carry the vault's dates.
std::wstring XrefVault()
{
    return L"file \\Plans\\Sheet.dwg\n"
           L"  version 1 " + DrawingContent(L"xref BASE Base.dwg\ninsert 1A BASE in layout Model\n") +
           L"file \\Plans\\Base.dwg\n"
           L"  version 1 " + DrawingContent(L"line 2A in layout Model\n");
}

TEST_F(StatusWindowTest, VaultErrorOfTheXrefCheckStopsTheTimerUntilTheNextRefresh)
{
    LoadVault(XrefVault());
    Open(L"\\Plans\\Sheet.dwg");
    FloatWindow& window = Create();
    // The xref file is the vault's latest.
    EXPECT_EQ(static_cast<UINT>(BST_CHECKED), Mark(IDC_STATUS_HASLATEST));
    EXPECT_TRUE(Enabled(IDC_STATUS_HASLATEST));

    Vault().Apply(L"fault IVaultSqlQuery.ExecuteSql hr=0x80040200\n");
    Driver().AnswerMessageBox(IDOK);
    SendMessageW(Window(), WM_TIMER, kMonitoringTimer, 0);
    EXPECT_EQ(1u, MessageTexts().size());
    // The timer stays stopped while the interval is kept; the box is unchanged.
    EXPECT_FALSE(TimerWasRunning());
    EXPECT_EQ(5u, window.m_interval);
    EXPECT_EQ(static_cast<UINT>(BST_CHECKED), Mark(IDC_STATUS_HASLATEST));

    // The next refresh that gets through starts it again.
    Vault().ClearFaults();
    Click(IDC_STATUS_REFRESH);
    EXPECT_TRUE(TimerWasRunning());
    EXPECT_EQ(1u, MessageTexts().size());
}

TEST_F(StatusWindowTest, XrefBoxGetsTheLatestXrefsAndThenShowsThem)
{
    // The local copy of Base.dwg is version 1; the vault has version 2.
    LoadVault(L"file \\Plans\\Sheet.dwg\n"
              L"  version 1 " + DrawingContent(L"xref BASE Base.dwg\ninsert 1A BASE in layout Model\n") +
              L"file \\Plans\\Base.dwg local=1\n"
              L"  version 1 " + DrawingContent(L"line 2A in layout Model\n") +
              L"  version 2 " + DrawingContent(L"line 2A in layout Model\nline 2B in layout Model\n"));
    AcApDocument* sheet = Open(L"\\Plans\\Sheet.dwg");
    FloatWindow& window = Create();
    EXPECT_EQ(static_cast<UINT>(BST_UNCHECKED), Mark(IDC_STATUS_HASLATEST));
    EXPECT_TRUE(Enabled(IDC_STATUS_HASLATEST));
    EXPECT_EQ(1, window.m_documents[sheet].xrefState);

    Click(IDC_STATUS_HASLATEST);
    EXPECT_EQ(static_cast<UINT>(BST_CHECKED), Mark(IDC_STATUS_HASLATEST));
    EXPECT_EQ(0, window.m_documents[sheet].xrefState);
    EXPECT_NE(std::wstring::npos, Vault().Query(L"file " + GammaPath(L"\\Plans\\Base.dwg")).find(L"local=2"));
    EXPECT_TRUE(MessageTexts().empty());
}

TEST_F(StatusWindowTest, NoCheckStartsWhileAnotherWaitsInItsVaultErrorReport)
{
    // Base.dwg is stale.
    LoadVault(L"file \\Plans\\Sheet.dwg\n"
              L"  version 1 " + DrawingContent(L"xref BASE Base.dwg\ninsert 1A BASE in layout Model\n") +
              L"file \\Plans\\Base.dwg local=1\n"
              L"  version 1 " + DrawingContent(L"line 2A in layout Model\n") +
              L"  version 2 " + DrawingContent(L"line 2B in layout Model\n"));
    AcApDocument* sheet = Open(L"\\Plans\\Sheet.dwg");
    Create();
    const WPARAM xrefBoxClick = MAKEWPARAM(IDC_STATUS_HASLATEST, BN_CLICKED);
    const LPARAM xrefBox = reinterpret_cast<LPARAM>(GetDlgItem(Window(), IDC_STATUS_HASLATEST));

    struct Case {
        const char* name;
        const wchar_t* fault;   // the vault call that fails once, so that its report is shown
        UINT message;           // what starts the check
        WPARAM wParam;
        size_t fetches;
    } cases[] = {
        // The xref box's get-latest: its fetch fails after the unload.
        {"xref box", L"fault IVaultFile.GetFileCopy hr=0x80040200 once\n", WM_COMMAND, xrefBoxClick, 1},
        // A timed refresh: its batch fails.
        {"timer", L"fault IVaultSqlQuery.ExecuteSql hr=0x80040200 once\n", WM_TIMER, kMonitoringTimer, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t reports = MessageTexts().size();
        Vault().Apply(c.fault);
        Vault().ClearJournal();
        acadhost::ClearJournal();
        // A tick and a click on the xref box arrive while the report is open.
        Driver().AnswerMessageBox(IDOK);
        PostMessageW(Window(), WM_TIMER, kMonitoringTimer, 0);
        PostMessageW(Window(), WM_COMMAND, xrefBoxClick, xrefBox);
        SendMessageW(Window(), c.message, c.wParam, c.message == WM_COMMAND ? xrefBox : 0);
        acadhost::PumpMessages();

        // One check: one lock, one batch, one report; an xref unloaded is
        // loaded again.
        ASSERT_EQ(reports + 1, MessageTexts().size());
        EXPECT_EQ(0u, MessageTexts().back().find(L"Error reading xref information from database.\nCause: "));
        EXPECT_EQ(1u, testsupport::BeginningWith(acadhost::Journal(), L"AcAxDocLock(").size());
        EXPECT_EQ(1u, Calls(L"IVaultSqlQuery.ExecuteSql").size());
        EXPECT_EQ(c.fetches, Calls(L"IVaultFile.GetFileCopy").size());
        EXPECT_EQ(c.fetches, testsupport::BeginningWith(acadhost::Journal(), L"acedXrefUnload(").size());
        EXPECT_EQ(c.fetches, testsupport::BeginningWith(acadhost::Journal(), L"acedXrefReload(").size());
        const std::vector<acadhost::XrefInfo> xrefs = acadhost::Xrefs(sheet);
        ASSERT_EQ(1u, xrefs.size());
        EXPECT_TRUE(xrefs[0].loaded);
    }

    // Once the checks have ended the xref box gets the latest again.
    Click(IDC_STATUS_HASLATEST);
    EXPECT_EQ(1u, Calls(L"IVaultFile.GetFileCopy").size());
    EXPECT_EQ(static_cast<UINT>(BST_CHECKED), Mark(IDC_STATUS_HASLATEST));
}

TEST_F(StatusWindowTest, SwitchingBackShowsTheStoredStatusWithoutAsking)
{
    FloatWindow& window = Create();
    AcApDocument* sheet = Open(L"\\Plans\\Sheet.dwg");
    window.OnDocumentActivated(sheet);
    AcApDocument* held = Open(L"\\Plans\\Held.dwg");
    window.OnDocumentActivated(held);
    EXPECT_EQ(static_cast<UINT>(BST_INDETERMINATE), Mark(IDC_STATUS_CHECKEDOUT));
    ASSERT_EQ(2u, window.m_documents.size());

    Vault().ClearJournal();
    acadhost::ActivateDrawing(sheet);
    window.OnDocumentActivated(sheet);
    EXPECT_EQ(0u, StatusQueries());
    EXPECT_EQ(static_cast<UINT>(BST_CHECKED), Mark(IDC_STATUS_CHECKEDOUT));
    EXPECT_EQ(L"Version: 2/3", VersionLine());

    // A closed document is forgotten and the window cleared.
    window.OnDocumentDestroyed(held);
    EXPECT_EQ(1u, window.m_documents.count(sheet));
    EXPECT_EQ(0u, window.m_documents.count(held));
    EXPECT_FALSE(Enabled(IDC_STATUS_CHECKEDOUT));
    EXPECT_FALSE(Enabled(IDC_STATUS_HASLATEST));
    EXPECT_EQ(L"Version: -/-", VersionLine());
}

TEST_F(StatusWindowTest, SavedDrawingThatIsNotCurrentGetsAFreshEntryOnly)
{
    FloatWindow& window = Create();
    AcApDocument* free = Open(L"\\Plans\\Free.dwg");
    window.OnDocumentActivated(free);
    AcApDocument* sheet = Open(L"\\Plans\\Sheet.dwg");
    window.OnDocumentActivated(sheet);
    ASSERT_EQ(sheet, acDocManagerPtr()->curDocument());

    Vault().Apply(L"file \\Plans\\Free.dwg\n  version 2\n  checkout\n");
    window.OnDrawingSaved(free->database(), free->fileName());
    // The window still shows Sheet.dwg; Free.dwg's entry is fresh.
    EXPECT_EQ(L"Version: 2/3", VersionLine());
    EXPECT_EQ(0, window.m_status.checkOutState);
    EXPECT_EQ(2, window.m_documents[free].latestVersion);
    EXPECT_EQ(0, window.m_documents[free].checkOutState);

    // The current drawing saved: the window shows the new reading.
    Vault().Apply(L"file \\Plans\\Sheet.dwg\n  checkout none\n");
    window.OnDrawingSaved(sheet->database(), sheet->fileName());
    EXPECT_EQ(static_cast<UINT>(BST_UNCHECKED), Mark(IDC_STATUS_CHECKEDOUT));
    EXPECT_EQ(2, window.m_documents[sheet].checkOutState);
}

TEST_F(StatusWindowTest, HooksMarkTheXrefsOnlyWhileMonitoring)
{
    AcApDocument* sheet = Open(L"\\Plans\\Sheet.dwg");
    FloatWindow& window = Create();
    window.SetHasLatest();
    EXPECT_EQ(static_cast<UINT>(BST_CHECKED), Mark(IDC_STATUS_HASLATEST));
    EXPECT_TRUE(Enabled(IDC_STATUS_HASLATEST));
    EXPECT_EQ(0, window.m_documents[sheet].xrefState);
    window.SetLatestUnknown();
    EXPECT_EQ(static_cast<UINT>(BST_INDETERMINATE), Mark(IDC_STATUS_HASLATEST));
    EXPECT_EQ(2, window.m_documents[sheet].xrefState);

    window.SetOptions(true, 0);
    window.SetHasLatest();
    EXPECT_EQ(static_cast<UINT>(BST_UNCHECKED), Mark(IDC_STATUS_HASLATEST));
    EXPECT_FALSE(Enabled(IDC_STATUS_HASLATEST));
    // Stopping marks every stored document's xrefs as unknown.
    EXPECT_EQ(2, window.m_documents[sheet].xrefState);
}

TEST_F(StatusWindowTest, PositionIsSavedAndRestored)
{
    Create();
    SetWindowPos(Window(), nullptr, 140, 90, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    delete App().m_floatWindow;
    App().m_floatWindow = nullptr;
    EXPECT_EQ(140, ReadAddinSetting(L"WndPosX"));
    EXPECT_EQ(90, ReadAddinSetting(L"WndPosY"));

    Create();
    RECT rect{};
    GetWindowRect(Window(), &rect);
    EXPECT_EQ(140, rect.left);
    EXPECT_EQ(90, rect.top);
}

TEST_F(StatusWindowTest, PositionOffEveryScreenIsNotUsed)
{
    struct Case {
        long x, y;
        bool used;
    };
    // Negative coordinates are fine while part of the window stays on a screen.
    const Case cases[] = {{-20, 30, true}, {-30000, 40, false}, {50, 30000, false}, {-5000, -5000, false}};
    for (const Case& c : cases) {
        WriteAddinSetting(L"WndPosX", static_cast<DWORD>(c.x));
        WriteAddinSetting(L"WndPosY", static_cast<DWORD>(c.y));
        Create();
        RECT rect{};
        GetWindowRect(Window(), &rect);
        EXPECT_EQ(c.used, rect.left == c.x && rect.top == c.y) << c.x << "," << c.y;
        // Its middle is on a screen wherever it ended up.
        POINT middle{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
        EXPECT_NE(nullptr, MonitorFromPoint(middle, MONITOR_DEFAULTTONULL)) << c.x << "," << c.y;
        delete App().m_floatWindow;
        App().m_floatWindow = nullptr;
    }
}

} // namespace
} // namespace uitest
