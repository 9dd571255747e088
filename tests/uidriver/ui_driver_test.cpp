/*
 * Exercises ModalDriver, which, while it lives on a thread, answers message boxes and modal
 * dialogs from queues and records each one it saw. Answers queued with AnswerMessageBox are used
 * in order, one per box. A box with no usable answer, or a dialog nothing ends, is closed once the
 * timeout given to the constructor runs out: No for Yes/No, OK for OK alone, Cancel where the box
 * has one. Handlers queued with HandleDialog run inside the dialog's own modal loop, so they can
 * click controls that open further boxes. The fixture's owner window lets each test check the
 * owner that was recorded.
 */
#include "ui_driver.h"
#include <gtest/gtest.h>

using uidriver::ModalDriver;

namespace {

// A plain STATIC window is the owner, so tests can compare it with the owner recorded for each box
// or dialog; it is destroyed after each test.
class ModalDriverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_owner = CreateWindowExW(0, L"STATIC", L"owner", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(m_owner, nullptr);
    }
    void TearDown() override { DestroyWindow(m_owner); }
    HWND m_owner = nullptr;
};

TEST_F(ModalDriverTest, RecordsAndAnswersMessageBoxes)
{
    // Each row gives the flags passed to MessageBoxW, the answer queued for that box, and the
    // button and icon parts the flags should be split into; the last row has no icon bits, so 0 is
    // expected.
    struct Case {
        UINT flags;
        int answer;
        UINT buttons;
        UINT icon;
    } cases[] = {
        {MB_OK | MB_ICONINFORMATION, IDOK, MB_OK, MB_ICONINFORMATION},
        {MB_YESNO | MB_ICONQUESTION, IDNO, MB_YESNO, MB_ICONQUESTION},
        {MB_YESNO | MB_ICONQUESTION, IDYES, MB_YESNO, MB_ICONQUESTION},
        {MB_OK | MB_ICONWARNING, IDOK, MB_OK, MB_ICONWARNING},
        {MB_YESNOCANCEL | MB_ICONERROR, IDCANCEL, MB_YESNOCANCEL, MB_ICONERROR},
        {MB_OKCANCEL, IDOK, MB_OKCANCEL, 0},
    };
    ModalDriver driver;
    // All answers are queued before any box is shown and are then used first in, first out, so box
    // i gets cases[i].answer.
    for (const Case& c : cases)
        driver.AnswerMessageBox(c.answer);
    for (const Case& c : cases)
        EXPECT_EQ(MessageBoxW(m_owner, L"Are you sure?", L"MIRABOND VANTRY", c.flags), c.answer) << c.flags;
    // Six answers for six boxes leave none pending.
    EXPECT_EQ(driver.PendingAnswers(), 0u);

    ASSERT_EQ(driver.MessageBoxes().size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const uidriver::MessageBoxSeen& seen = driver.MessageBoxes()[i];
        EXPECT_EQ(seen.caption, L"MIRABOND VANTRY");
        EXPECT_EQ(seen.text, L"Are you sure?");
        EXPECT_EQ(seen.owner, m_owner);
        EXPECT_EQ(seen.buttons, cases[i].buttons) << i;
        EXPECT_EQ(seen.icon, cases[i].icon) << i;
        EXPECT_EQ(seen.answer, cases[i].answer) << i;
        EXPECT_FALSE(seen.answeredByTimeout);
    }
}

TEST_F(ModalDriverTest, ClosesUnexpectedMessageBoxesWithTheirSafeButton)
{
    // With a 300 ms timeout and no answers queued, each of the first three boxes is closed by the
    // timeout; checking for at least 250 ms allows for GetTickCount's coarse steps.
    ModalDriver driver(300);
    DWORD start = GetTickCount();
    EXPECT_EQ(MessageBoxW(nullptr, L"line one\nline two", L"", MB_YESNO), IDNO);
    EXPECT_GE(GetTickCount() - start, 250u);
    EXPECT_EQ(MessageBoxW(nullptr, L"x", L"c", MB_OK), IDOK);
    EXPECT_EQ(MessageBoxW(nullptr, L"x", L"c", MB_YESNOCANCEL), IDCANCEL);
    // An answer that is not one of the box's buttons is not pressed.
    driver.AnswerMessageBox(IDYES);
    EXPECT_EQ(MessageBoxW(nullptr, L"x", L"c", MB_OKCANCEL), IDCANCEL);

    const auto& boxes = driver.MessageBoxes();
    // Four boxes are recorded: three closed by timeout, and the last, which had an answer queued
    // for it, ended with Cancel and is not counted as a timeout.
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_EQ(boxes[0].text, L"line one\nline two");
    EXPECT_EQ(boxes[0].caption, L"");
    EXPECT_EQ(boxes[0].owner, nullptr);
    EXPECT_TRUE(boxes[0].answeredByTimeout);
    EXPECT_EQ(boxes[0].answer, IDNO);
    EXPECT_TRUE(boxes[1].answeredByTimeout);
    EXPECT_TRUE(boxes[2].answeredByTimeout);
    EXPECT_FALSE(boxes[3].answeredByTimeout);
    EXPECT_EQ(boxes[3].answer, IDCANCEL);
}

// A plain dialog: "Ask" shows a question and writes its answer into the edit.
INT_PTR CALLBACK DrivenDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    // Resource 200 has an edit 1002 and an Ask button 1001; the initial text lets the test see the
    // edit before the click.
    if (message == WM_INITDIALOG) {
        SetDlgItemTextW(dialog, 1002, L"initial");
        return TRUE;
    }
    if (message == WM_COMMAND && LOWORD(wParam) == 1001) {
        // The box is owned by the dialog, so the driver records the dialog as its owner.
        int answer = MessageBoxW(dialog, L"Inner question", L"Inner", MB_YESNO | MB_ICONQUESTION);
        SetDlgItemTextW(dialog, 1002, answer == IDYES ? L"yes" : L"no");
        return TRUE;
    }
    // OK and Cancel end the dialog with their own id, which DialogBoxParamW then returns.
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        EndDialog(dialog, LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

INT_PTR RunDialog(HWND owner)
{
    // Resource 200 is taken from the test executable; the dialog is modal, so this call returns
    // only when something ends it.
    return DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(200), owner, DrivenDialogProc, 0);
}

TEST_F(ModalDriverTest, RunsQueuedActionsInsideTheDialogsModalLoop)
{
    ModalDriver driver;
    std::wstring before, after;
    HWND driven = nullptr;
    // The handler runs on this thread inside the dialog's modal loop; the click on 1001 returns
    // only after the nested box is answered with the queued IDYES, so after reads "yes".
    driver.HandleDialog([&](HWND dialog) {
        driven = dialog;
        before = uidriver::ControlText(dialog, 1002);
        uidriver::ClickButton(dialog, 1001);  // opens a message box inside the dialog
        after = uidriver::ControlText(dialog, 1002);
        uidriver::ClickButton(dialog, IDOK);
    });
    driver.AnswerMessageBox(IDYES);
    EXPECT_EQ(RunDialog(m_owner), IDOK);
    EXPECT_EQ(before, L"initial");
    EXPECT_EQ(after, L"yes");
    EXPECT_EQ(driver.PendingAnswers(), 0u);

    // One dialog and one box are recorded, each with a sequence number that gives the order in
    // which they appeared.
    ASSERT_EQ(driver.Dialogs().size(), 1u);
    EXPECT_EQ(driver.Dialogs()[0].caption, L"Driven dialog");
    EXPECT_EQ(driver.Dialogs()[0].owner, m_owner);
    EXPECT_FALSE(driver.Dialogs()[0].answeredByTimeout);
    ASSERT_EQ(driver.MessageBoxes().size(), 1u);
    EXPECT_EQ(driver.MessageBoxes()[0].caption, L"Inner");
    EXPECT_EQ(driver.MessageBoxes()[0].owner, driven);  // owned by the dialog
    EXPECT_EQ(driver.MessageBoxes()[0].answer, IDYES);
    EXPECT_TRUE(driver.MessageBoxes()[0].closed);
    // The dialog came up before the box it showed.
    EXPECT_LT(driver.Dialogs()[0].sequence, driver.MessageBoxes()[0].sequence);
}

// Ends at once; with lParam 1 it first adds a control that no template has.
INT_PTR CALLBACK EndingDialogProc(HWND dialog, UINT message, WPARAM, LPARAM lParam)
{
    // With lParam 1 a child with id 77 is added, so the dialog's controls no longer match any
    // template; the dialog itself is ended by the handler the test queued.
    if (message == WM_INITDIALOG && lParam == 1)
        CreateWindowExW(0, L"STATIC", L"added", WS_CHILD, 0, 0, 10, 10, dialog, reinterpret_cast<HMENU>(77),
                        GetModuleHandleW(nullptr), nullptr);
    return FALSE;
}

TEST_F(ModalDriverTest, NamesTheDialogResourceADialogWasMadeFrom)
{
    ModalDriver driver;
    // One handler for each of the four dialogs below; each ends its dialog at once with IDOK.
    for (int i = 0; i < 4; ++i)
        driver.HandleDialog([](HWND dialog) { EndDialog(dialog, IDOK); });
    const struct {
        int resource;
        LPARAM addControl;
        int expected;
    } cases[] = {
        {200, 0, 200},   // DIALOGEX with controls
        {201, 0, 201},   // DIALOGEX without controls (and no caption of its own)
        {202, 0, 202},   // DIALOG
        {200, 1, 0},     // its controls are no longer those of any template
    };
    for (const auto& c : cases)
        EXPECT_EQ(DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(c.resource), m_owner, EndingDialogProc,
                                  c.addControl),
                  IDOK);
    ASSERT_EQ(driver.Dialogs().size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(driver.Dialogs()[i].templateId, cases[i].expected) << i;
        // When a template matched, the module it came from is recorded; with no match the id is 0
        // and the module is empty.
        EXPECT_EQ(driver.Dialogs()[i].templateModule, cases[i].expected ? L"uidriver_tests.exe" : L"") << i;
    }
    // Template 201 has no caption of its own, yet it is recorded with the caption "Dialog".
    EXPECT_EQ(driver.Dialogs()[1].caption, L"Dialog");
}

TEST_F(ModalDriverTest, EndsADialogThatNothingEndsAfterTheTimeout)
{
    // Only one handler is queued: the first dialog gets it but stays open, and the second gets
    // none, so both end with IDCANCEL after the 300 ms timeout, with or without an owner.
    ModalDriver driver(300);
    driver.HandleDialog([](HWND dialog) { SetDlgItemTextW(dialog, 1002, L"left open"); });
    EXPECT_EQ(RunDialog(m_owner), IDCANCEL);
    EXPECT_EQ(RunDialog(nullptr), IDCANCEL);
    ASSERT_EQ(driver.Dialogs().size(), 2u);
    EXPECT_TRUE(driver.Dialogs()[0].answeredByTimeout);
    EXPECT_TRUE(driver.Dialogs()[1].answeredByTimeout);
    EXPECT_EQ(driver.Dialogs()[1].owner, nullptr);
}

TEST_F(ModalDriverTest, LeavesModelessDialogsAlone)
{
    // A modeless dialog is pumped for 300 ms, three times the timeout, and must stay open and
    // unrecorded.
    ModalDriver driver(100);
    HWND modeless = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(200), m_owner, DrivenDialogProc, 0);
    ASSERT_NE(modeless, nullptr);
    ShowWindow(modeless, SW_SHOW);
    DWORD start = GetTickCount();
    while (GetTickCount() - start < 300) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(5);
    }
    EXPECT_TRUE(IsWindow(modeless));
    EXPECT_TRUE(IsWindowVisible(modeless));
    EXPECT_TRUE(driver.Dialogs().empty());
    DestroyWindow(modeless);
}

TEST_F(ModalDriverTest, TheNewestDriverOnAThreadTakesOver)
{
    // While inner lives it takes over the thread; once inner is destroyed, outer answers boxes
    // again with the IDYES it still has queued.
    ModalDriver outer;
    outer.AnswerMessageBox(IDYES);
    {
        ModalDriver inner;
        inner.AnswerMessageBox(IDNO);
        EXPECT_EQ(MessageBoxW(nullptr, L"x", L"c", MB_YESNO), IDNO);
        EXPECT_EQ(inner.MessageBoxes().size(), 1u);
    }
    EXPECT_EQ(MessageBoxW(nullptr, L"x", L"c", MB_YESNO), IDYES);
    EXPECT_EQ(outer.MessageBoxes().size(), 1u);
}

} // namespace
