// The settings command and dialog: the four settings as the dialog shows
// them, what OK writes and hands to the status window, and that any other
// ending writes nothing.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "AddinUiFixture.h"
#include "ui/FloatWindow.h"
#include "ui/SettingsDialog.h"
#include "ui/resource.h"

namespace uitest {
namespace {

// Every test starts from a vault holding the single file \Plans\Free.dwg at version 1, loaded
// after the base fixture's own setup.
class SettingsTest : public AddinUiTest {
protected:
    void SetUp() override
    {
        AddinUiTest::SetUp();
        LoadVault(L"file \\Plans\\Free.dwg\n  version 1 " + DrawingContent(L""));
    }

    // Runs the command body with `action` acting on the dialog.
    void RunSettings(std::function<void(HWND)> action)
    {
        // The dialog is modal and EditSettings returns only once it is closed, so the handler must
        // be registered first; it also checks that the main window owns the dialog.
        Driver().HandleDialog([&](HWND dialog) {
            EXPECT_EQ(MainWindow(), GetWindow(dialog, GW_OWNER));
            action(dialog);
        });
        App().EditSettings();
        // No answer left over proves the dialog really opened and the handler ran.
        EXPECT_EQ(0u, Driver().PendingAnswers());
    }
    FloatWindow& CreateStatusWindow()
    {
        // Installed as the application's status window, so that OK has a window to hand the new
        // options to; tests without one check only the stored settings.
        App().m_floatWindow = new FloatWindow(GetModuleHandleW(nullptr), MainWindow());
        return *App().m_floatWindow;
    }
    // An indeterminate mark counts as not checked here.
    static bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }
    static void SetChecked(HWND dialog, int id, bool on) { CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED); }
};

// With nothing stored, the dialog shows auto-lock off, the status window and the edit warning on,
// and 5 minutes.
TEST_F(SettingsTest, FirstUseShowsTheDefaultsAndCancelWritesNothing)
{
    RunSettings([](HWND dialog) {
        EXPECT_EQ(L"Quarvel add-in settings", TextOf(dialog));
        EXPECT_FALSE(Checked(dialog, IDC_SETTINGS_AUTOLOCK));
        EXPECT_TRUE(Checked(dialog, IDC_SETTINGS_STATUSWND));
        EXPECT_TRUE(Checked(dialog, IDC_SETTINGS_EDITWARNING));
        EXPECT_EQ(L"5", TextOf(GetDlgItem(dialog, IDC_SETTINGS_MINUTES)));
        EXPECT_EQ(L"Add-in version : 34.1.1.12", TextOf(GetDlgItem(dialog, IDC_SETTINGS_VERSION)));
        EXPECT_EQ(L"Time between checks that all xrefs are up-to-date:",
                  TextOf(GetDlgItem(dialog, IDC_SETTINGS_INTERVAL_LABEL)));
        EXPECT_EQ(L"minutes", TextOf(GetDlgItem(dialog, IDC_SETTINGS_MINUTES_LABEL)));
        // Changed, then cancelled.
        SetChecked(dialog, IDC_SETTINGS_AUTOLOCK, true);
        // The minutes field takes any text; nothing is checked until OK.
        SetDlgItemTextW(dialog, IDC_SETTINGS_MINUTES, L"12");
        uidriver::ClickButton(dialog, IDCANCEL);
    });
    // A value of -1 means the setting is absent, so Cancel stored none of the four, even after the
    // changes above.
    for (const wchar_t* name : {L"Autolock", L"EditWarning", L"StatusWnd", L"XrefMonitoringInterval"})
        EXPECT_EQ(-1, ReadAddinSetting(name)) << testing::PrintToString(name);
}

TEST_F(SettingsTest, EveryTextComesFromTheLanguageService)
{
    // The dialog looks up its texts by these ids; text 226 is only the prefix of the version line.
    LoadTexts({{220, L"Einstellungen"}, {221, L"Auschecken anbieten"}, {225, L"Warnen"}, {222, L"Statusfenster"},
               {223, L"Abstand:"}, {224, L"Minuten"}, {180, L"Gut"}, {181, L"Abbrechen"}, {226, L"Version: "}});
    RunSettings([](HWND dialog) {
        EXPECT_EQ(L"Einstellungen", TextOf(dialog));
        const std::pair<int, const wchar_t*> controls[] = {
            {IDC_SETTINGS_AUTOLOCK, L"Auschecken anbieten"}, {IDC_SETTINGS_EDITWARNING, L"Warnen"},
            {IDC_SETTINGS_STATUSWND, L"Statusfenster"},      {IDC_SETTINGS_INTERVAL_LABEL, L"Abstand:"},
            {IDC_SETTINGS_MINUTES_LABEL, L"Minuten"},        {IDOK, L"Gut"},
            {IDCANCEL, L"Abbrechen"},                        {IDC_SETTINGS_VERSION, L"Version: 34.1.1.12"}};
        for (const auto& control : controls)
            EXPECT_EQ(control.second, TextOf(GetDlgItem(dialog, control.first))) << control.first;
        uidriver::ClickButton(dialog, IDCANCEL);
    });
}

TEST_F(SettingsTest, StoredValuesAreShownAndOkWritesWhatTheControlsHold)
{
    // Each stored value is the opposite of its default, so that the dialog is seen to read the
    // stored values rather than fall back on the defaults.
    WriteAddinSetting(L"Autolock", 1);
    WriteAddinSetting(L"EditWarning", 0);
    WriteAddinSetting(L"StatusWnd", 0);
    WriteAddinSetting(L"XrefMonitoringInterval", 12);
    RunSettings([](HWND dialog) {
        EXPECT_TRUE(Checked(dialog, IDC_SETTINGS_AUTOLOCK));
        EXPECT_FALSE(Checked(dialog, IDC_SETTINGS_STATUSWND));
        EXPECT_FALSE(Checked(dialog, IDC_SETTINGS_EDITWARNING));
        EXPECT_EQ(L"12", TextOf(GetDlgItem(dialog, IDC_SETTINGS_MINUTES)));
        SetChecked(dialog, IDC_SETTINGS_AUTOLOCK, false);
        SetChecked(dialog, IDC_SETTINGS_EDITWARNING, true);
        SetDlgItemTextW(dialog, IDC_SETTINGS_MINUTES, L"30");
        uidriver::ClickButton(dialog, IDOK);
    });
    // OK writes all four values, including StatusWnd, which was left unchanged at 0.
    EXPECT_EQ(0, ReadAddinSetting(L"Autolock"));
    EXPECT_EQ(1, ReadAddinSetting(L"EditWarning"));
    EXPECT_EQ(0, ReadAddinSetting(L"StatusWnd"));
    EXPECT_EQ(30, ReadAddinSetting(L"XrefMonitoringInterval"));
}

// Pairs the text typed into the minutes field with the value that OK should store.
struct MinutesCase {
    const char* name;
    const wchar_t* typed;
    long long written;
};

// Names the case in failure messages instead of dumping its bytes.
void PrintTo(const MinutesCase& c, std::ostream* out) { *out << c.name; }

class SettingsMinutesTest : public SettingsTest, public ::testing::WithParamInterface<MinutesCase> {};

TEST_P(SettingsMinutesTest, MinutesReadBackOnOk)
{
    const MinutesCase& c = GetParam();
    FloatWindow& window = CreateStatusWindow();
    // The new window starts out shown, so any hiding would be caused by the dialog.
    ASSERT_TRUE(IsWindowVisible(window.m_hWnd));
    RunSettings([&](HWND dialog) {
        SetDlgItemTextW(dialog, IDC_SETTINGS_MINUTES, c.typed);
        uidriver::ClickButton(dialog, IDOK);
    });
    EXPECT_EQ(c.written, ReadAddinSetting(L"XrefMonitoringInterval"));
    // The window gets the same minutes as the stored setting.
    EXPECT_EQ(static_cast<unsigned int>(c.written), window.m_interval);
    // The window stays shown; zero minutes switch the monitoring off.
    EXPECT_TRUE(IsWindowVisible(window.m_hWnd));
    // KillTimer returns nonzero only if the timer was running, so this checks the timer and stops
    // it in one call.
    EXPECT_EQ(c.written != 0, KillTimer(window.m_hWnd, kMonitoringTimer) != FALSE);
}

// Empty, out-of-range and non-numeric text all store 0, which turns monitoring off while the
// window stays shown.
INSTANTIATE_TEST_SUITE_P(Typed, SettingsMinutesTest,
                         ::testing::Values(MinutesCase{"Number", L"15", 15}, MinutesCase{"Empty", L"", 0},
                                           MinutesCase{"TooLarge", L"99999999999", 0},
                                           MinutesCase{"NotANumber", L"ten", 0}),
                         [](const ::testing::TestParamInfo<MinutesCase>& info) { return std::string(info.param.name); });

TEST_F(SettingsTest, ClearingTheDisplayFlagHidesTheWindowWhateverTheMinutes)
{
    FloatWindow& window = CreateStatusWindow();
    RunSettings([](HWND dialog) {
        SetChecked(dialog, IDC_SETTINGS_STATUSWND, false);
        uidriver::ClickButton(dialog, IDOK);
    });
    EXPECT_EQ(0, ReadAddinSetting(L"StatusWnd"));
    // The stored interval keeps the 5 the dialog showed; only the window drops its own interval to
    // 0.
    EXPECT_EQ(5, ReadAddinSetting(L"XrefMonitoringInterval"));
    EXPECT_FALSE(IsWindowVisible(window.m_hWnd));
    EXPECT_EQ(0u, window.m_interval);
    EXPECT_FALSE(KillTimer(window.m_hWnd, kMonitoringTimer));

    // Shown again by the next confirmation.
    RunSettings([](HWND dialog) {
        SetChecked(dialog, IDC_SETTINGS_STATUSWND, true);
        uidriver::ClickButton(dialog, IDOK);
    });
    EXPECT_TRUE(IsWindowVisible(window.m_hWnd));
    // The interval comes back from the dialog's minutes field, which still shows 5.
    EXPECT_EQ(5u, window.m_interval);
}

TEST_F(SettingsTest, CloseBoxWritesNothingAndLeavesTheWindow)
{
    FloatWindow& window = CreateStatusWindow();
    RunSettings([](HWND dialog) {
        SetChecked(dialog, IDC_SETTINGS_STATUSWND, false);
        // Closing from the system menu counts as a cancel, even after a box was changed.
        SendMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    });
    // The unchecked box was never stored, and the window keeps both its visibility and its
    // interval.
    EXPECT_EQ(-1, ReadAddinSetting(L"StatusWnd"));
    EXPECT_TRUE(IsWindowVisible(window.m_hWnd));
    EXPECT_EQ(5u, window.m_interval);
}

} // namespace
} // namespace uitest
