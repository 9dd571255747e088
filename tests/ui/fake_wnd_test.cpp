// The hidden window of a test application object: the deferred check-in
// message runs "Unlock" on the kept file once the host's loop delivers it.
#include <windows.h>
#include <gtest/gtest.h>

#include "ShellVerbFixture.h"
#include "standin/host_control.h"
#include "test_support.h"

namespace uitest {
namespace {

// This is the message id that the hidden window's handler acts on; the last test shows that the
// ids one below and one above are not handled.
constexpr UINT kDeferredCheckIn = 0x2B75;

using testsupport::Contains;

class FakeWndTest : public ShellVerbTest {
protected:
    void SetUp() override
    {
        ShellVerbTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so stop here before
        // App() is used.
        if (HasFatalFailure())
            return;
        // As the application's initialisation makes it.
        ASSERT_NE(nullptr, App().m_fakeWnd.Create(MainWindow()));
        ::ShowWindow(App().m_fakeWnd, SW_HIDE);
    }

    // What the document-closed notification keeps before it posts.
    void Keep(const wchar_t* fileName)
    {
        CFakeWnd& window = App().m_fakeWnd;
        // This is the folder holding Plan.dwg, where the handler looks the kept name up;
        // ShellFolderOf also clears the journal, so later Calls see only the handler's work.
        window.m_folder = ShellFolderOf(BetaPath(L"\\Drawings\\Plan.dwg"));
        window.m_fileName = fileName;
        // The window that owns the check-in dialog the handler shows.
        window.m_parent = MainWindow();
    }

    void PostAndPump()
    {
        ASSERT_TRUE(PostMessageW(App().m_fakeWnd, kDeferredCheckIn, 0, 0));
        // Posting alone runs nothing; the handler runs when this pump delivers the message.
        acadhost::PumpMessages();
    }
};

TEST_F(FakeWndTest, PostedMessageChecksTheKeptFileInOnceDelivered)
{
    Keep(L"Plan.dwg");
    AnswerCheckIn();
    ASSERT_TRUE(PostMessageW(App().m_fakeWnd, kDeferredCheckIn, 0, 0));
    EXPECT_TRUE(Calls(L"IContextMenu.InvokeCommand").empty()) << "ran before the message was delivered";

    acadhost::PumpMessages();
    const auto invoked = Calls(L"IContextMenu.InvokeCommand");
    ASSERT_EQ(1u, invoked.size());
    EXPECT_TRUE(Contains(invoked[0], L"[Plan.dwg](Unlock, ")) << testing::PrintToString(invoked[0]);
    // Plan.dwg holds versions 1 and 2, so the check-in makes version 3.
    EXPECT_TRUE(Contains(invoked[0], L"checked in as version 3"));
    const auto dialogs = Watcher().WithCaption(L"Dialog");
    ASSERT_EQ(1u, dialogs.size());
    EXPECT_EQ(MainWindow(), dialogs[0].owner);
    EXPECT_TRUE(MessageTexts().empty());
}

TEST_F(FakeWndTest, KeptValuesStayAndASecondMessageRunsTheCheckInAgain)
{
    Keep(L"Plan.dwg");
    AnswerCheckIn();
    AnswerCheckIn();
    // Compared after the run: handling leaves the kept folder, name and parent as they were.
    IShellFolder* kept = App().m_fakeWnd.m_folder;
    PostAndPump();
    EXPECT_EQ(kept, static_cast<IShellFolder*>(App().m_fakeWnd.m_folder));
    EXPECT_EQ(_bstr_t(L"Plan.dwg"), App().m_fakeWnd.m_fileName);
    EXPECT_EQ(MainWindow(), App().m_fakeWnd.m_parent);

    // The first run checked Plan.dwg in, so it is checked out again; the second check-in then
    // makes version 4.
    Vault().Apply(L"file \\Drawings\\Plan.dwg\ncheckout\n");
    // Sent this time: the handler's result is the message's.
    EXPECT_EQ(0, SendMessageW(App().m_fakeWnd, kDeferredCheckIn, 0, 0));
    const auto invoked = Calls(L"IContextMenu.InvokeCommand");
    ASSERT_EQ(2u, invoked.size());
    EXPECT_TRUE(Contains(invoked[1], L"[Plan.dwg](Unlock, "));
    EXPECT_TRUE(Contains(invoked[1], L"checked in as version 4"));
    EXPECT_TRUE(MessageTexts().empty());
}

TEST_F(FakeWndTest, AnUnknownKeptNameChecksNothingInAndIsReported)
{
    Keep(L"Gone.dwg");
    PostAndPump();
    EXPECT_TRUE(Calls(L"IContextMenu.InvokeCommand").empty());
    EXPECT_TRUE(Contains(FileState(L"\\Drawings\\Plan.dwg"), L"checkedout=yes"));
    const auto texts = MessageTexts();
    ASSERT_EQ(1u, texts.size());
    // Expects the check-in error line followed by the text for a file that cannot be found.
    EXPECT_EQ(CheckInError(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)), texts[0]);
}

TEST_F(FakeWndTest, NothingKeptShowsTheCheckInErrorWithoutAVerbRunner)
{
    // With no Keep call there is no folder or name: the expected result is the bare first line of
    // the error, with no dialog and no name parsing.
    PostAndPump();
    EXPECT_TRUE(Watcher().WithCaption(L"Dialog").empty());
    EXPECT_TRUE(Calls(L"IShellFolder.ParseDisplayName").empty());
    const auto texts = MessageTexts();
    ASSERT_EQ(1u, texts.size());
    EXPECT_EQ(L"Error checking in file.", texts[0]);
}

// Without a name to hand the shell folder, and when the verb runner's dialog
// cannot be made, nothing is checked in and the user is told.
TEST_F(FakeWndTest, ACheckInThatCannotRunIsReported)
{
    Keep(L"");
    // An empty name gives no parsing and one error box.
    PostAndPump();
    EXPECT_TRUE(Calls(L"IShellFolder.ParseDisplayName").empty());

    // Resources looked for where the dialog's template is not: the dialog
    // cannot be created.
    const HINSTANCE resources = atlwtl::Module().resourceInstance;
    atlwtl::Module().resourceInstance = GetModuleHandleW(L"kernel32.dll");
    Keep(L"Plan.dwg");
    PostAndPump();
    // Restored right after the pump, before any expectation can fail, so TearDown finds the real
    // resources.
    atlwtl::Module().resourceInstance = resources;
    EXPECT_TRUE(Calls(L"IContextMenu.InvokeCommand").empty());
    EXPECT_TRUE(Contains(FileState(L"\\Drawings\\Plan.dwg"), L"checkedout=yes"));
    const auto texts = MessageTexts();
    // One box comes from each of the two runs above.
    ASSERT_EQ(2u, texts.size());
    EXPECT_EQ(L"Error checking in file.", texts[0]);
    EXPECT_EQ(L"Error checking in file.", texts[1]);
}

TEST_F(FakeWndTest, OtherMessagesAndOtherMapsAreLeftToTheDefaultProcedure)
{
    Keep(L"Plan.dwg");
    CFakeWnd& window = App().m_fakeWnd;
    LRESULT result = -1;
    // Map id 1 leaves even the handled message alone, and map 0 leaves the ids on either side
    // alone.
    EXPECT_FALSE(window.ProcessWindowMessage(window, kDeferredCheckIn, 0, 0, result, 1));
    EXPECT_FALSE(window.ProcessWindowMessage(window, kDeferredCheckIn - 1, 0, 0, result, 0));
    EXPECT_FALSE(window.ProcessWindowMessage(window, kDeferredCheckIn + 1, 0, 0, result, 0));
    // The neighbouring id, posted and delivered, must lead to no check-in and no dialog.
    PostMessageW(window, kDeferredCheckIn + 1, 0, 0);
    acadhost::PumpMessages();
    EXPECT_TRUE(Calls(L"IContextMenu.InvokeCommand").empty());
    EXPECT_TRUE(Watcher().WithCaption(L"Dialog").empty());
}

TEST_F(FakeWndTest, DestroyingTheApplicationDestroysAWindowThatUnloadLeft)
{
    const HWND window = App().m_fakeWnd;
    ASSERT_TRUE(IsWindow(window));
    // GetParent reports the main window that Create was given in SetUp.
    EXPECT_EQ(MainWindow(), GetParent(window));
    Keep(L"Plan.dwg");
    ResetApp();
    EXPECT_FALSE(IsWindow(window));
    // A message for the window now goes nowhere.
    EXPECT_FALSE(PostMessageW(window, kDeferredCheckIn, 0, 0));
    acadhost::PumpMessages();
    EXPECT_TRUE(Calls(L"IContextMenu.InvokeCommand").empty());
}

} // namespace
} // namespace uitest
