/*
 * Exercises the ATL/WTL window layer: CWindowImpl message maps dispatching posted and sent
 * messages to the right object, default processing of unmapped messages, unbinding when the window
 * is destroyed or its object goes away, a modal CSimpleDialog with a chained map, window-class
 * removal by CComModule::Term, and CComPtr reference counts. The fixture creates a top-level
 * STATIC window in SetUp as the parent and destroys it in TearDown. No message loop runs in a
 * test, so posted messages reach their handlers only through PumpUntil, which dispatches this
 * thread's queue.
 */
#include <atlwtl.h>
#include <gtest/gtest.h>
#include <vector>
#include "atlwtl_test_resource.h"

namespace {

const UINT kPing = WM_USER + 10101;

// Pumps this thread's messages until `done` or about two seconds have passed.
template <class Done>
bool PumpUntil(Done done)
{
    DWORD start = GetTickCount();
    while (!done()) {
        // Unsigned subtraction keeps the elapsed time correct across a GetTickCount wraparound.
        if (GetTickCount() - start > 2000)
            return false;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        // Yields between passes so the wait does not spin the processor.
        Sleep(1);
    }
    return true;
}

// Records what its handlers see, so tests can check dispatch after the messages have been pumped.
class PingWindow : public CWindowImpl<PingWindow> {
public:
    BEGIN_MSG_MAP(PingWindow)
        MESSAGE_HANDLER(kPing, OnPing)
        COMMAND_ID_HANDLER(42, OnCommand42)
    END_MSG_MAP()

    LRESULT OnPing(UINT, WPARAM wParam, LPARAM, BOOL&)
    {
        pings.push_back(static_cast<int>(wParam));
        // GetCurrentMessage gives the message being dispatched; its hwnd shows the binding routed
        // the message to this object's own window.
        seenOn = GetCurrentMessage() ? GetCurrentMessage()->hwnd : nullptr;
        // A distinctive result that SendMessageW must pass back to the sender.
        return 7;
    }
    LRESULT OnCommand42(WORD, WORD id, HWND, BOOL& handled)
    {
        commands.push_back(id);
        // Clearing handled makes the map treat the command as unhandled so it falls through to the
        // default processing; the id is recorded either way.
        handled = passCommandOn ? FALSE : TRUE;
        return 0;
    }
    // Called after the window's last message, with the handle the object held.
    void OnFinalMessage(HWND wnd) override { finalFor = wnd; }

    std::vector<int> pings;
    std::vector<int> commands;
    bool passCommandOn = false;
    HWND seenOn = nullptr;
    HWND finalFor = nullptr;
};

class WindowImplTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_main = CreateWindowExW(0, L"STATIC", L"main", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(m_main, nullptr);
    }
    void TearDown() override { DestroyWindow(m_main); }
    HWND m_main = nullptr;
};

TEST_F(WindowImplTest, ChildWindowsReceiveTheirOwnPostedMessages)
{
    PingWindow first, second;
    ASSERT_NE(first.Create(m_main), nullptr);
    ASSERT_NE(second.Create(m_main), nullptr);
    EXPECT_EQ(first.m_hWnd, first.operator HWND());
    EXPECT_NE(first.m_hWnd, second.m_hWnd);
    // The traits' style, a child of the given parent.
    EXPECT_EQ(first.GetStyle() & 0xFFFF0000u, 0x56000000u);
    EXPECT_EQ(GetParent(first), m_main);
    first.ShowWindow(SW_HIDE);
    EXPECT_FALSE(first.IsWindowVisible());

    ASSERT_TRUE(PostMessageW(first, kPing, 1, 0));
    ASSERT_TRUE(PostMessageW(second, kPing, 2, 0));
    ASSERT_TRUE(PostMessageW(first, kPing, 3, 0));
    // Fails if the counts are not reached within about two seconds.
    ASSERT_TRUE(PumpUntil([&] { return first.pings.size() == 2 && second.pings.size() == 1; }));
    // Each window gets only its own messages, in the order they were posted.
    EXPECT_EQ(first.pings, (std::vector<int>{1, 3}));
    EXPECT_EQ(second.pings, (std::vector<int>{2}));
    EXPECT_EQ(first.seenOn, first.m_hWnd);
    // The handler's result is the message's result.
    EXPECT_EQ(SendMessageW(second, kPing, 9, 0), 7);
}

TEST_F(WindowImplTest, UnhandledMessagesGetTheDefaultProcessing)
{
    PingWindow window;
    RECT rect{10, 20, 110, 70};
    // Creates with a rectangle, a title, WS_CHILD without WS_VISIBLE, and control id 5.
    ASSERT_NE(window.Create(m_main, rect, L"title", WS_CHILD, 0, 5), nullptr);
    EXPECT_EQ(window.GetStyle() & (WS_CHILD | WS_VISIBLE), static_cast<DWORD>(WS_CHILD));
    EXPECT_EQ(GetDlgCtrlID(window), 5);
    RECT client{};
    window.GetClientRect(&client);
    // With no border style the client area equals the 100 by 50 rectangle.
    EXPECT_EQ(client.right, 100);
    EXPECT_EQ(client.bottom, 50);
    // WM_SETTEXT/WM_GETTEXT are not in the map: DefWindowProcW keeps the text.
    CString text;
    window.GetWindowText(text);
    EXPECT_STREQ(text, L"title");
    window.SetWindowText(L"renamed");
    window.GetWindowText(text);
    EXPECT_STREQ(text, L"renamed");

    // A command handler that clears bHandled lets the message go on.
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(42, 0), 0);
    window.passCommandOn = true;
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(42, 0), 0);
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(43, 0), 0);
    // Both id 42 commands reached the handler, including the one passed on; id 43 is not in the
    // map and is not recorded.
    EXPECT_EQ(window.commands, (std::vector<int>{42, 42}));
}

TEST_F(WindowImplTest, DestroyingTheWindowEndsTheBinding)
{
    PingWindow window;
    HWND wnd = window.Create(m_main);
    ASSERT_NE(wnd, nullptr);
    // Destroying through the object clears m_hWnd and calls OnFinalMessage with the old handle.
    EXPECT_TRUE(window.DestroyWindow());
    EXPECT_EQ(window.m_hWnd, nullptr);
    EXPECT_EQ(window.finalFor, wnd);
    EXPECT_FALSE(IsWindow(wnd));

    // A window that outlives its object gets the default processing only.
    HWND orphan = nullptr;
    {
        PingWindow shortLived;
        orphan = shortLived.Create(m_main);
        ASSERT_NE(orphan, nullptr);
    }
    // No handler runs, so the result is the default 0 rather than the handler's 7.
    EXPECT_EQ(SendMessageW(orphan, kPing, 1, 0), 0);
    PostMessageW(orphan, kPing, 2, 0);
    // Drains the queue so the posted ping is dispatched while no object is bound to the window.
    EXPECT_TRUE(PumpUntil([] { MSG m; return !PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE); }));
    EXPECT_TRUE(DestroyWindow(orphan));
}

// OnInitDialog posts command 1000 so the dialog reads its label and presses a button by itself
// once the modal loop runs, with no user input.
class TestDialog : public CSimpleDialog<IDD_TEST_DIALOG> {
public:
    BEGIN_MSG_MAP(TestDialog)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        COMMAND_ID_HANDLER(1000, OnAutoClose)
        CHAIN_MSG_MAP(CSimpleDialog<IDD_TEST_DIALOG>)
    END_MSG_MAP()

    LRESULT OnInitDialog(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled)
    {
        // The base handler runs first, so the rectangle recorded next is where the base placed the
        // dialog.
        CSimpleDialog<IDD_TEST_DIALOG>::OnInitDialog(msg, wParam, lParam, handled);
        GetWindowRect(&placed);
        SetDlgItemText(IDC_TEST_LABEL, label);
        // Posted, not sent, so it is handled by DoModal's loop after initialisation has finished.
        PostMessage(WM_COMMAND, 1000);
        return TRUE;
    }
    LRESULT OnAutoClose(WORD, WORD, HWND, BOOL&)
    {
        GetDlgItemText(IDC_TEST_LABEL, labelRead);
        // A button click goes through the chained base map and ends the dialog.
        SendMessage(WM_COMMAND, MAKEWPARAM(pressed, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(pressed)));
        return 0;
    }

    // label is written to the dialog's label, pressed is the button the dialog clicks, and placed
    // and labelRead record what the dialog showed.
    const wchar_t* label = L"";
    int pressed = IDYES;
    RECT placed{};
    CString labelRead;
};

TEST_F(WindowImplTest, SimpleDialogRunsModallyCentredAndEndsWithTheButtonId)
{
    // A 600 by 400 window at (100, 100) has its centre at (400, 300), which the dialog's centre
    // must match within rounding.
    MoveWindow(m_main, 100, 100, 600, 400, FALSE);
    ShowWindow(m_main, SW_SHOWNOACTIVATE);
    TestDialog dialog;
    dialog.label = L"checked in";
    EXPECT_EQ(dialog.DoModal(m_main), IDYES);
    EXPECT_STREQ(dialog.labelRead, L"checked in");
    // After DoModal returns, the object no longer holds the dialog's handle.
    EXPECT_EQ(dialog.m_hWnd, nullptr);
    int centreX = (dialog.placed.left + dialog.placed.right) / 2;
    int centreY = (dialog.placed.top + dialog.placed.bottom) / 2;
    EXPECT_NEAR(centreX, 400, 2);
    EXPECT_NEAR(centreY, 300, 2);

    TestDialog cancelled;
    cancelled.pressed = IDCANCEL;
    EXPECT_EQ(cancelled.DoModal(m_main), IDCANCEL);
}

TEST(ComModule, TermUnregistersTheWindowClassesOfTheModule)
{
    CComModule module;
    ASSERT_EQ(module.Init(nullptr, GetModuleHandleW(nullptr)), S_OK);
    EXPECT_EQ(module.GetResourceInstance(), GetModuleHandleW(nullptr));

    class Probe : public CWindowImpl<Probe> {
    public:
        DECLARE_WND_CLASS(L"AtlStandinProbe")
        BEGIN_MSG_MAP(Probe)
        END_MSG_MAP()
    } probe;
    HWND parent = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    // Creating the first window of the class registers the class named by DECLARE_WND_CLASS.
    ASSERT_NE(probe.Create(parent), nullptr);
    WNDCLASSEXW info{};
    info.cbSize = sizeof(info);
    EXPECT_TRUE(GetClassInfoExW(GetModuleHandleW(nullptr), L"AtlStandinProbe", &info));
    probe.DestroyWindow();
    // Both windows go before Term, since a class cannot be unregistered while windows of it exist.
    DestroyWindow(parent);

    module.Term();
    EXPECT_FALSE(GetClassInfoExW(GetModuleHandleW(nullptr), L"AtlStandinProbe", &info));
}

// A stack object that starts with one reference for its owner and never deletes itself, so the
// count stays readable as pointers come and go.
class Counted : public IUnknown {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (iid == IID_IUnknown) {
            *out = this;
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    ULONG refs = 1;
};

TEST(ComPtr, HoldsOneReferencePerPointer)
{
    Counted object;
    {
        CComPtr<IUnknown> a(&object);
        EXPECT_EQ(object.refs, 2u);
        CComPtr<IUnknown> b = a;
        EXPECT_EQ(object.refs, 3u);
        CComPtr<IUnknown> c;
        EXPECT_EQ(a.QueryInterface(&c), S_OK);
        EXPECT_EQ(object.refs, 4u);
        // Assigning the same object adds one reference and releases one, leaving the count
        // unchanged.
        c = a;  // same object: no change
        EXPECT_EQ(object.refs, 4u);
        b.Release();
        EXPECT_EQ(object.refs, 3u);
        IUnknown* raw = nullptr;
        // CopyTo adds a reference that the caller owns and releases below.
        a.CopyTo(&raw);
        EXPECT_EQ(object.refs, 4u);
        raw->Release();
        // The move releases c's old reference (3 to 2) and takes a's without adding one, leaving a
        // empty.
        c = std::move(a);
        EXPECT_EQ(object.refs, 2u);
        EXPECT_FALSE(a);
    }
    // Leaving the scope released every pointer's reference, back to the owner's one.
    EXPECT_EQ(object.refs, 1u);
}

} // namespace
