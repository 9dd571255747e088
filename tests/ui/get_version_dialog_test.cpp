// The get-version dialog over the stand-in vault client: the rows it lists,
// its translated texts, and the version it keeps for each way of closing it.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ShellVerbFixture.h"
#include "test_support.h"
#include "ui/GetVersionDialog.h"

namespace uitest {
namespace {

// One row of the version list as the list view holds it.
struct Row {
    std::wstring number;
    std::wstring comment;
    LPARAM data = 0;
    bool operator==(const Row& other) const
    {
        return number == other.number && comment == other.comment && data == other.data;
    }
};

void PrintTo(const Row& row, std::ostream* out)
{
    *out << testing::PrintToString(row.number) << "/" << testing::PrintToString(row.comment) << "/" << row.data;
}

HWND ListOf(HWND dialog) { return GetDlgItem(dialog, IDC_GETVERSION_LIST); }

std::wstring ItemText(HWND list, int row, int column)
{
    wchar_t text[256] = {};
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = 256;
    SendMessageW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
    return text;
}

std::vector<Row> Rows(HWND dialog)
{
    HWND list = ListOf(dialog);
    std::vector<Row> rows;
    const int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        LVITEMW item{};
        item.mask = LVIF_PARAM;
        item.iItem = i;
        SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
        rows.push_back({ItemText(list, i, 0), ItemText(list, i, 1), item.lParam});
    }
    return rows;
}

std::wstring ColumnText(HWND list, int column)
{
    wchar_t text[64] = {};
    LVCOLUMNW info{};
    info.mask = LVCF_TEXT;
    info.pszText = text;
    info.cchTextMax = 64;
    SendMessageW(list, LVM_GETCOLUMNW, column, reinterpret_cast<LPARAM>(&info));
    return text;
}

using testsupport::WindowText;

// Selects `row` as a click on it would.
void SelectRow(HWND dialog, int row)
{
    LVITEMW state{};
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(ListOf(dialog), LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&state));
    SendMessageW(ListOf(dialog), LVM_SETSELECTIONMARK, 0, row);
}

class GetVersionDialogTest : public ShellVerbTest {
protected:
    // Shows the dialog for `path` over the host main window, runs `action`
    // inside it and returns the dialog's result. Message boxes are answered
    // with OK and kept in m_boxes.
    INT_PTR Show(GetVersionDialog& dialog, std::function<void(HWND)> action)
    {
        uidriver::ModalDriver driver(3000);
        driver.AnswerMessageBox(IDOK);
        driver.AnswerMessageBox(IDOK);
        driver.HandleDialog([&](HWND window) {
            EXPECT_EQ(MainWindow(), GetWindow(window, GW_OWNER));
            action(window);
        });
        const INT_PTR result = dialog.DoModal(MainWindow());
        EXPECT_EQ(1u, driver.Dialogs().size());
        for (const uidriver::DialogSeen& seen : driver.Dialogs())
            EXPECT_FALSE(seen.answeredByTimeout) << "the dialog stayed open";
        m_boxes = driver.MessageBoxes();
        return result;
    }

    // The same for a dialog that shows a message box while it opens: the
    // box's end enables the host window under the dialog for a moment (the
    // dialog disables it again), so the driver may not take the dialog for a
    // modal one. The action then runs
    // from a thread timer of the dialog's modal loop, once the dialog is
    // visible; a dialog still open after three seconds is cancelled.
    INT_PTR ShowWithBox(GetVersionDialog& dialog, std::function<void(HWND)> action)
    {
        uidriver::ModalDriver driver(3000);
        driver.AnswerMessageBox(IDOK);
        s_action = std::move(action);
        s_ticks = 0;
        s_timedOut = false;
        const UINT_PTR timer = SetTimer(nullptr, 0, 100, OnTimer);
        const INT_PTR result = dialog.DoModal(MainWindow());
        KillTimer(nullptr, timer);
        EXPECT_FALSE(s_timedOut) << "the dialog stayed open";
        EXPECT_FALSE(s_action) << "the dialog was never seen";
        s_action = nullptr;
        m_boxes = driver.MessageBoxes();
        return result;
    }

    std::vector<uidriver::MessageBoxSeen> m_boxes;

private:
    static BOOL CALLBACK FindDialog(HWND window, LPARAM found)
    {
        wchar_t className[16] = {};
        GetClassNameW(window, className, 16);
        if (lstrcmpW(className, L"#32770") == 0 && IsWindowVisible(window) &&
            GetDlgItem(window, IDC_GETVERSION_LIST) != nullptr) {
            *reinterpret_cast<HWND*>(found) = window;
            return FALSE;
        }
        return TRUE;
    }
    static void CALLBACK OnTimer(HWND, UINT, UINT_PTR, DWORD)
    {
        HWND dialog = nullptr;
        EnumThreadWindows(GetCurrentThreadId(), FindDialog, reinterpret_cast<LPARAM>(&dialog));
        if (dialog == nullptr)
            return;
        if (s_action) {
            auto action = std::move(s_action);
            s_action = nullptr;
            action(dialog);
        } else if (++s_ticks > 30) {
            s_timedOut = true;
            EndDialog(dialog, IDCANCEL);
        }
    }
    static inline std::function<void(HWND)> s_action;
    static inline int s_ticks = 0;
    static inline bool s_timedOut = false;
};

// The vault's versions of Sheet.dwg, in its order: 1 with an import comment,
// 2 with a comment, 3 with none.
const wchar_t kSheet[] =
    L"file \\Drawings\\Sheet.dwg\n"
    L"version 1 comment=\"Imported from the old archive\"\n"
    L"version 2 comment=\"Title block revised\"\n"
    L"version 3 comment=(null)\n";

TEST_F(GetVersionDialogTest, ListsVersionsWithTranslatedTexts)
{
    Vault().Apply(kSheet);
    // Every text of the dialog comes from this program's string table.
    const std::wstring module = testsupport::ProgramName();
    Vault().Apply(L"text " + module + L" 200 \"Version holen\"\n" + L"text " + module +
                  L" 201 \"Version von %s holen\"\n" + L"text " + module + L" 180 \"Gut\"\n" + L"text " + module +
                  L" 181 \"Abbrechen\"\n" + L"text " + module + L" 202 \"Nr.\"\n" + L"text " + module +
                  L" 203 \"Kommentar\"\n" + L"text " + module + L" 204 \"<Angelegt>\"\n" + L"text " + module +
                  L" 205 \"<Kein Kommentar>\"\n");

    GetVersionDialog dialog(BetaPath(L"\\Drawings\\Sheet.dwg").c_str());
    EXPECT_EQ(0, dialog.m_version);
    const INT_PTR result = Show(dialog, [](HWND window) {
        EXPECT_EQ(L"Version holen", WindowText(window));
        EXPECT_EQ(L"Version von Sheet.dwg holen", uidriver::ControlText(window, IDC_GETVERSION_LABEL));
        EXPECT_EQ(L"Gut", uidriver::ControlText(window, IDOK));
        EXPECT_EQ(L"Abbrechen", uidriver::ControlText(window, IDCANCEL));

        HWND list = ListOf(window);
        EXPECT_EQ(L"Nr.", ColumnText(list, 0));
        EXPECT_EQ(L"Kommentar", ColumnText(list, 1));
        EXPECT_EQ(55, SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0));
        EXPECT_EQ(250, SendMessageW(list, LVM_GETCOLUMNWIDTH, 1, 0));
        EXPECT_TRUE(SendMessageW(list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0) & LVS_EX_FULLROWSELECT);
        const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(list, GWL_STYLE));
        EXPECT_EQ(static_cast<DWORD>(LVS_REPORT), style & LVS_TYPEMASK);
        EXPECT_TRUE(style & LVS_SINGLESEL);
        EXPECT_FALSE(style & (LVS_SORTASCENDING | LVS_SORTDESCENDING));

        // Version 1 is always "created", whatever the vault's comment.
        const std::vector<Row> expected = {
            {L"1", L"<Angelegt>", 1}, {L"2", L"Title block revised", 2}, {L"3", L"<Kein Kommentar>", 3}};
        EXPECT_EQ(expected, Rows(window));
        // Nothing is chosen when the dialog opens.
        EXPECT_EQ(0, SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0));
        EXPECT_EQ(-1, SendMessageW(list, LVM_GETSELECTIONMARK, 0, 0));
        uidriver::ClickButton(window, IDOK);
    });
    // OK with no row chosen: no version.
    EXPECT_EQ(IDOK, result);
    EXPECT_EQ(0, dialog.m_version);
    EXPECT_TRUE(m_boxes.empty());
}

// How a test ends the dialog after choosing a row (or none).
enum class Close { Ok, Cancel, CloseBox, DoubleClick, Enter };

struct CloseCase {
    const char* name;
    int row;                  // row selected first, -1 for none
    bool deselectAfterwards;  // the selection cleared again before closing
    Close how;
    INT_PTR result;
    int version;
};

void PrintTo(const CloseCase& c, std::ostream* out) { *out << c.name; }

class GetVersionCloseTest : public GetVersionDialogTest, public ::testing::WithParamInterface<CloseCase> {};

// Versions listed newest first, with gaps: rows 0, 1, 2 hold 9, 4, 1.
const wchar_t kNewestFirst[] =
    L"file \\Drawings\\Newest.dwg\n"
    L"version 9 comment=\"Ninth\"\n"
    L"version 4 comment=\"\"\n"
    L"version 1 comment=(null)\n";

TEST_P(GetVersionCloseTest, KeepsTheLastSelectedRowsVersion)
{
    const CloseCase& c = GetParam();
    Vault().Apply(kNewestFirst);
    GetVersionDialog dialog(BetaPath(L"\\Drawings\\Newest.dwg").c_str());
    const INT_PTR result = Show(dialog, [&](HWND window) {
        // Rows keep the vault's order and the English texts.
        const std::vector<Row> expected = {{L"9", L"Ninth", 9}, {L"4", L"<No comment>", 4}, {L"1", L"<Created>", 1}};
        EXPECT_EQ(expected, Rows(window));
        HWND list = ListOf(window);
        if (c.row >= 0)
            SelectRow(window, c.row);
        if (c.deselectAfterwards) {
            LVITEMW state{};
            state.stateMask = LVIS_SELECTED;
            SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&state));
            EXPECT_EQ(0, SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0));
        }
        switch (c.how) {
        case Close::Ok:
            uidriver::ClickButton(window, IDOK);
            break;
        case Close::Cancel:
            uidriver::ClickButton(window, IDCANCEL);
            break;
        case Close::CloseBox:
            SendMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
            break;
        case Close::DoubleClick: {
            RECT bounds{};
            bounds.left = LVIR_BOUNDS;
            SendMessageW(list, LVM_GETITEMRECT, c.row, reinterpret_cast<LPARAM>(&bounds));
            const LPARAM at = MAKELPARAM(bounds.left + 5, (bounds.top + bounds.bottom) / 2);
            SendMessageW(list, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
            break;
        }
        case Close::Enter:
            SendMessageW(list, WM_KEYDOWN, VK_RETURN, 0);
            break;
        }
        // An action that did not close the dialog leaves it to the timeout,
        // which the helper reports.
    });
    EXPECT_EQ(c.result, result);
    EXPECT_EQ(c.version, dialog.m_version);
}

INSTANTIATE_TEST_SUITE_P(
    Closing, GetVersionCloseTest,
    ::testing::Values(CloseCase{"OkWithRow", 1, false, Close::Ok, IDOK, 4},
                      // The caller tells OK from Cancel by the result alone.
                      CloseCase{"CancelWithRow", 0, false, Close::Cancel, IDCANCEL, 9},
                      CloseCase{"CloseBoxWithRow", 2, false, Close::CloseBox, IDCANCEL, 1},
                      CloseCase{"CancelWithoutRow", -1, false, Close::Cancel, IDCANCEL, 0},
                      CloseCase{"DoubleClickedRow", 2, false, Close::DoubleClick, IDOK, 1},
                      // Enter on the list brings no usable row; the selection mark holds it.
                      CloseCase{"EnterOnRow", 1, false, Close::Enter, IDOK, 4},
                      // The row last selected counts even when it is no longer selected.
                      CloseCase{"OkAfterDeselecting", 0, true, Close::Ok, IDOK, 9}),
    [](const ::testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.name); });

TEST_F(GetVersionDialogTest, PathWithoutBackslashIsNamedWhole)
{
    // A path in no vault: nothing to list, and no message.
    GetVersionDialog dialog(L"Sheet.dwg");
    const INT_PTR result = Show(dialog, [](HWND window) {
        EXPECT_EQ(L"Select version of Sheet.dwg to get", uidriver::ControlText(window, IDC_GETVERSION_LABEL));
        EXPECT_TRUE(Rows(window).empty());
        uidriver::ClickButton(window, IDCANCEL);
    });
    EXPECT_EQ(IDCANCEL, result);
    EXPECT_EQ(0, dialog.m_version);
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(GetVersionDialogTest, VaultErrorShownAndVersionsReadBeforeItListed)
{
    Vault().Apply(kSheet);
    Vault().Apply(L"fault IVaultVersionList.GetNext from=3 hr=0x80040224 once\n"
                  L"errortext 0x80040224 \"Bad revision\"");
    GetVersionDialog dialog(BetaPath(L"\\Drawings\\Sheet.dwg").c_str());
    const INT_PTR result = ShowWithBox(dialog, [this](HWND window) {
        // The box's owner stays disabled while the dialog is modal over it.
        EXPECT_FALSE(IsWindowEnabled(MainWindow()));
        const std::vector<Row> expected = {{L"1", L"<Created>", 1}, {L"2", L"Title block revised", 2}};
        EXPECT_EQ(expected, Rows(window));
        SelectRow(window, 1);
        uidriver::ClickButton(window, IDOK);
    });
    EXPECT_EQ(IDOK, result);
    EXPECT_EQ(2, dialog.m_version);
    ASSERT_EQ(1u, m_boxes.size());
    EXPECT_EQ(L"Error getting file status.\nBad revision", m_boxes[0].text);
    EXPECT_EQ(MainWindow(), m_boxes[0].owner);
}

} // namespace
} // namespace uitest
