// The shell verb runner against the stand-in vault client's shell folder.
#include <windows.h>
#include <gtest/gtest.h>

#include "ShellVerbFixture.h"
#include "test_support.h"
#include "ui/RunMenuCmd.h"

namespace uitest {
namespace {

using RunMenuCmdTest = ShellVerbTest;

using testsupport::Contains;

TEST_F(RunMenuCmdTest, UnlockChecksTheFileInThroughItsContextMenuWithTheDialogAsOwner)
{
    IShellFolderPtr folder = ShellFolderOf(BetaPath(L"\\Drawings\\Plan.dwg"));
    AnswerCheckIn(true, L"Walls moved");
    {
        RunMenuCmd run(folder, L"Plan.dwg", L"Unlock");
        EXPECT_EQ(1, run.DoModal(MainWindow()));
    }

    // The dialog: the template's frame, owned by the caller's window.
    const auto dialogs = Watcher().WithCaption(L"Dialog");
    ASSERT_EQ(1u, dialogs.size());
    EXPECT_EQ(MainWindow(), dialogs[0].owner);
    EXPECT_EQ(0x80C800C8u, dialogs[0].style & ~static_cast<DWORD>(DS_3DLOOK));   // the system adds DS_3DLOOK
    EXPECT_FALSE(IsWindow(dialogs[0].window));

    // The string verb, with the dialog's window as owner, reached the file.
    EXPECT_EQ(1u, Calls(L"IShellFolder.ParseDisplayName").size());
    const auto invoked = Calls(L"IContextMenu.InvokeCommand");
    ASSERT_EQ(1u, invoked.size());
    EXPECT_EQ(L"IContextMenu.InvokeCommand[Plan.dwg](Unlock, hwnd=" + HandleText(dialogs[0].window) +
                  L", cbSize=56, fMask=0x00000000, nShow=0) checked in as version 3 -> 0x00000000",
              invoked[0]);
    EXPECT_TRUE(Contains(FileState(L"\\Drawings\\Plan.dwg"), L"versions=1,2,3 "));
    EXPECT_TRUE(Contains(FileState(L"\\Drawings\\Plan.dwg"), L"checkedout=no"));
    EXPECT_TRUE(Contains(FileState(L"\\Drawings\\Plan.dwg"), L"comment=Walls moved "));
    // The vault client's check-in window was owned by the verb runner's dialog.
    ASSERT_EQ(2u, Driver().Dialogs().size());
    EXPECT_EQ(L"Check in Plan.dwg", Driver().Dialogs()[1].caption);
    EXPECT_EQ(dialogs[0].window, Driver().Dialogs()[1].owner);
    EXPECT_TRUE(MessageTexts().empty());
}

TEST_F(RunMenuCmdTest, ACheckInCancelledInTheVaultClientsWindowLeavesTheFileCheckedOutSilently)
{
    IShellFolderPtr folder = ShellFolderOf(BetaPath(L"\\Drawings\\Plan.dwg"));
    AnswerCheckIn(false);
    {
        RunMenuCmd run(folder, L"Plan.dwg", L"Unlock");
        EXPECT_EQ(1, run.DoModal(MainWindow()));
    }
    const auto invoked = Calls(L"IContextMenu.InvokeCommand");
    ASSERT_EQ(1u, invoked.size());
    EXPECT_TRUE(Contains(invoked[0], L"cancelled in the check-in dialog -> 0x800704C7")) << testing::PrintToString(invoked[0]);
    EXPECT_TRUE(Contains(FileState(L"\\Drawings\\Plan.dwg"), L"versions=1,2 "));
    EXPECT_TRUE(Contains(FileState(L"\\Drawings\\Plan.dwg"), L"checkedout=yes"));
    EXPECT_TRUE(MessageTexts().empty());
}

TEST_F(RunMenuCmdTest, ASecondRunWithTheSameValuesRunsTheVerbAgain)
{
    IShellFolderPtr folder = ShellFolderOf(BetaPath(L"\\Drawings\\Plan.dwg"));
    _bstr_t name(L"Plan.dwg");
    for (int run = 0; run < 2; ++run) {
        AnswerCheckIn();
        RunMenuCmd dialog(folder, name, L"Unlock");
        EXPECT_EQ(1, dialog.DoModal(MainWindow()));
        if (run == 0)   // check it out again, so that the second check-in can succeed too
            Vault().Apply(L"file \\Drawings\\Plan.dwg\ncheckout\n");
    }
    const auto invoked = Calls(L"IContextMenu.InvokeCommand");
    ASSERT_EQ(2u, invoked.size());
    EXPECT_TRUE(Contains(invoked[1], L"checked in as version 4"));
    EXPECT_EQ(2u, Watcher().WithCaption(L"Dialog").size());
    EXPECT_TRUE(MessageTexts().empty());
}

// Each failure on the way ends the run with 1; all but a cancelled check-in
// are reported with the check-in error and the error's own text.
struct FailureCase {
    const char* name;
    bool withFolder;
    const wchar_t* fileName;
    const wchar_t* fault;          // statements applied before the run
    HRESULT reported;              // S_OK: nothing is shown
    size_t contextMenus;           // GetUIObjectOf calls expected
    size_t invocations;            // InvokeCommand calls expected
};

const FailureCase kFailures[] = {
    {"UnknownName", true, L"Missing.dwg", L"", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), 0, 0},
    {"NullName", true, nullptr, L"", E_INVALIDARG, 0, 0},
    {"EmptyName", true, L"", L"", E_INVALIDARG, 0, 0},
    {"NoFolder", false, L"Plan.dwg", L"", E_POINTER, 0, 0},
    {"NoContextMenu", true, L"Plan.dwg", L"fault IShellFolder.GetUIObjectOf hr=E_NOINTERFACE\n", E_NOINTERFACE, 1, 0},
    {"VerbRefused", true, L"Plan.dwg", L"fault IContextMenu.InvokeCommand hr=0x80040210\n", static_cast<HRESULT>(0x80040210), 1, 1},
    {"CheckInCancelled", true, L"Plan.dwg", L"fault IContextMenu.InvokeCommand hr=0x800704C7\n", S_OK, 1, 1},
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class RunMenuCmdFailureTest : public ShellVerbTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(RunMenuCmdFailureTest, EndsWithOneAndLeavesTheFileCheckedOut)
{
    const FailureCase& c = GetParam();
    IShellFolderPtr folder;
    if (c.withFolder)
        folder = ShellFolderOf(BetaPath(L"\\Drawings\\Plan.dwg"));
    Vault().Apply(c.fault);
    Vault().ClearJournal();
    {
        RunMenuCmd run(folder, c.fileName, L"Unlock");
        EXPECT_EQ(1, run.DoModal(MainWindow()));
    }
    EXPECT_EQ(c.contextMenus, Calls(L"IShellFolder.GetUIObjectOf").size());
    // A shell folder is never handed a null or empty name.
    if (c.fileName == nullptr || c.fileName[0] == L'\0') {
        EXPECT_TRUE(Calls(L"IShellFolder.ParseDisplayName").empty());
    }
    EXPECT_EQ(c.invocations, Calls(L"IContextMenu.InvokeCommand").size());
    EXPECT_TRUE(Contains(FileState(L"\\Drawings\\Plan.dwg"), L"checkedout=yes"));
    const std::vector<std::wstring> texts = MessageTexts();
    if (c.reported == S_OK) {
        EXPECT_TRUE(texts.empty());
    } else {
        ASSERT_EQ(1u, texts.size());
        EXPECT_EQ(CheckInError(c.reported), texts[0]);
    }
}

INSTANTIATE_TEST_SUITE_P(Failures, RunMenuCmdFailureTest, ::testing::ValuesIn(kFailures),
                         [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

} // namespace
} // namespace uitest
