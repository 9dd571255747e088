// QuarvelAcad.arx in the stand-in host with the stand-in vault client: the
// current drawing's check-out and check-in, the edit warning on document
// events, the deferred check-in and the check-out offer on file open. Every
// test ends with the module unloaded, no reactor or callback left with the
// host and no vault object alive.
#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "arxheaders.h"
#include "standin/host_control.h"
#include "test_support_host.h"
#include "ui_driver.h"
#include "vault_standin_control.h"

namespace {

using testsupport::Contains;
using testsupport::DeleteSetting;
using testsupport::WriteSetting;

const wchar_t kRoot[] = L"C:\\quarvel-current-drawing-test\\Delta";
// A drawing path outside the vault root, which SetUp writes and TearDown deletes.
const wchar_t kOutside[] = L"C:\\quarvel-current-drawing-test\\Outside.dwg";

// Free.dwg: nobody holds it. Held.dwg: bob holds it elsewhere. Mine.dwg:
// checked out here.
const wchar_t kVault[] = LR"(client checkincomment="Checked in by the test"
vault Delta root='C:\quarvel-current-drawing-test\Delta'
folder \ id=1
file \Free.dwg id=10
  version 1 content=<<END
drawing 1
line 1A in layout Model
END
file \Held.dwg id=20
  version 1 content=<<END
drawing 1
END
  checkout user=bob computer=FARAWAY
file \Mine.dwg id=30
  version 1 content=<<END
drawing 1
END
  checkout
)";

// InVault(L"Free.dwg") gives C:\quarvel-current-drawing-test\Delta\Free.dwg, the local path of the
// vault file \Free.dwg declared in kVault.
std::wstring InVault(const wchar_t* name) { return std::wstring(kRoot) + L"\\" + name; }

class CurrentDrawingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::ClearLeftovers();
        // Requiring S_OK also fails when COM was already initialised on this thread, since that
        // returns S_FALSE; the CoUninitialize in TearDown balances this call.
        ASSERT_EQ(S_OK, CoInitialize(nullptr));
        // Deleting both settings starts each test from their missing-value behaviour; tests that
        // need a value write it themselves.
        DeleteSetting(L"EditWarning");
        DeleteSetting(L"Autolock");
        // The status window stays closed: its own vault work is not under test.
        WriteSetting(L"StatusWnd", 0);
        m_vault = std::make_unique<vaultstandin::Control>();
        m_vault->Load(kVault);
        // The folder must exist before kOutside can be created in it; the ten bytes written are
        // the text "drawing 1" and its newline.
        CreateDirectoryW(L"C:\\quarvel-current-drawing-test", nullptr);
        HANDLE file = CreateFileW(kOutside, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        WriteFile(file, "drawing 1\n", 10, &written, nullptr);
        CloseHandle(file);

        acadhost::Start();
        m_driver = std::make_unique<uidriver::ModalDriver>(3000);
        ASSERT_TRUE(testsupport::LoadModule(testsupport::ModuleFile(), m_module));
        // Both journals are cleared after the module load, so what initialisation recorded is
        // never counted by a test; the life-cycle test reads the callback list instead.
        m_vault->ClearJournal();
        acadhost::ClearJournal();
    }

    void TearDown() override
    {
        // m_module is null when a test unloaded the module itself, and then these unload checks
        // are skipped.
        if (m_module) {
            EXPECT_EQ(0, acadhost::UnloadArx(m_module));
            // Unload took back everything initialisation gave the host.
            EXPECT_TRUE(acadhost::SelectFileCallbacks().empty());
            EXPECT_EQ(Count(L"AcEditor.addReactor"), Count(L"AcEditor.removeReactor"));
        }
        // Every scripted answer must have been used; an answer left pending means an expected box
        // or dialog never appeared.
        testsupport::ExpectMessageBoxesAnswered(*m_driver);
        testsupport::ExpectDialogsAnswered(*m_driver);
        EXPECT_EQ(0u, m_driver->PendingAnswers());
        acadhost::Stop();
        m_driver.reset();
        testsupport::EndVault(m_vault);
        DeleteFileW(kOutside);
        // The settings are deleted again so a value written by one test cannot reach the next.
        DeleteSetting(L"EditWarning");
        DeleteSetting(L"Autolock");
        DeleteSetting(L"StatusWnd");
        CoUninitialize();
    }

    // Host journal entries since the test's start that begin with `call`.
    size_t Count(const std::wstring& call) const { return testsupport::BeginningWith(m_hostJournal, call).size(); }
    // Keeps the host journal (Stop clears it) and answers it.
    const std::vector<std::wstring>& HostJournal()
    {
        // Each call moves the host's entries into m_hostJournal and clears the host's copy, so
        // entries survive acadhost::Stop and are never added twice.
        for (const std::wstring& entry : acadhost::Journal())
            m_hostJournal.push_back(entry);
        acadhost::ClearJournal();
        return m_hostJournal;
    }
    // Index of the first host entry after `from` that begins with `call`; -1 when none.
    int HostIndex(const std::wstring& call, int from = -1)
    {
        // The journal is refreshed first; from is a position in the accumulated journal, so a
        // later search can start after an earlier hit.
        return testsupport::IndexBeginningWith(HostJournal(), call, from);
    }

    std::vector<std::wstring> VaultCalls(const std::wstring& call)
    {
        // Reads the vault's own journal directly, which SetUp and some tests clear; nothing is
        // accumulated here.
        return testsupport::BeginningWith(m_vault->Journal(), call);
    }
    // Asks the vault for the file's state by its local path; tests look for fragments such as
    // checkedout=yes.
    std::wstring FileState(const wchar_t* name) { return m_vault->Query(L"file " + InVault(name)); }

    AcApDocument* Open(const std::wstring& path)
    {
        AcApDocument* document = acadhost::OpenDrawing(path.c_str());
        // A failed open is reported without ending the test, and the caller gets null back.
        EXPECT_NE(nullptr, document) << testing::PrintToString(path);
        return document;
    }
    // Runs a command line and the command strings it queued.
    void Run(const wchar_t* line)
    {
        EXPECT_TRUE(acadhost::RunCommandLine(line)) << testing::PrintToString(line);
        // Pumping lets the command strings the line queued run before the test checks the results.
        acadhost::PumpMessages();
    }
    const std::vector<uidriver::MessageBoxSeen>& Boxes() const { return m_driver->MessageBoxes(); }
    // Answers the stand-in vault client's check-in dialog, which the verb
    // runner's own invisible dialog precedes.
    void AnswerCheckIn(bool ok, const wchar_t* comment) { testsupport::AnswerCheckIn(*m_driver, ok, comment); }

    std::unique_ptr<vaultstandin::Control> m_vault;
    std::unique_ptr<uidriver::ModalDriver> m_driver;
    HMODULE m_module = nullptr;
    // Host entries accumulated by HostJournal since SetUp's journal clear.
    std::vector<std::wstring> m_hostJournal;
};

// ---------------------------------------------------------------- life cycle

TEST_F(CurrentDrawingTest, UnloadRemovesTheCallbackAndBothReactorsThatInitialisationRegistered)
{
    // What this test's SetUp load registered.
    std::vector<std::wstring> callbacks = acadhost::SelectFileCallbacks();
    // SetUp's journal clear hid the registration call, so the host's callback list is what shows
    // it happened.
    ASSERT_EQ(1u, callbacks.size());
    EXPECT_EQ(L"Quarvel", callbacks[0]);

    ASSERT_EQ(0, acadhost::UnloadArx(m_module));
    m_module = nullptr;
    // The order is checked: the callback is dropped first, then the editor's reactor, then the
    // document manager's.
    const int unregister = HostIndex(L"registerSelectFileCallback(Quarvel, fn, true, false)");
    const int editor = HostIndex(L"AcEditor.removeReactor(ptr)");
    const int documents = HostIndex(L"AcApDocManager.removeReactor(ptr)");
    EXPECT_GE(unregister, 0);
    EXPECT_GT(editor, unregister);
    EXPECT_GT(documents, editor);
    EXPECT_TRUE(acadhost::SelectFileCallbacks().empty());

    // Nothing of the add-in hears the host any more.
    AcApDocument* document = Open(InVault(L"Free.dwg"));
    acadhost::ModifyDrawing(document);
    acadhost::PumpMessages();
    EXPECT_TRUE(acadhost::QueuedCommandStrings().empty());
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(CurrentDrawingTest, AFailureDuringInitialisationIsAnErrorCodeAndUndoesWhatWasRegistered)
{
    ASSERT_EQ(0, acadhost::UnloadArx(m_module));
    m_module = nullptr;
    // The document manager's next addReactor is made to throw. The load must then fail, leaving no
    // commands of the group, no callback, and as many editor reactor removals as additions.
    acadhost::ThrowFromNextCall(L"AcApDocManager.addReactor", S_OK);
    int initResult = -1;
    EXPECT_EQ(nullptr, acadhost::LoadArx(testsupport::ModuleFile().c_str(), &initResult));
    EXPECT_EQ(3, initResult);
    EXPECT_TRUE(acadhost::CommandsOfGroup(L"Quarvel_QuarvelAcad").empty());
    EXPECT_TRUE(acadhost::SelectFileCallbacks().empty());
    EXPECT_EQ(Count(L"AcEditor.addReactor"), Count(L"AcEditor.removeReactor"));
}

// ---------------------------------------------------------------- lock

TEST_F(CurrentDrawingTest, LockAsksClosesChecksOutAndOpensTheDrawingAgain)
{
    AcApDocument* document = Open(InVault(L"Free.dwg"));
    // The yes is queued before the command so the driver can answer the question box as soon as it
    // appears.
    m_driver->AnswerMessageBox(IDYES);
    // CallSequence gathers host and vault calls in order until Stop, prefixed "host" and "vault",
    // so InOrder can check the order across both.
    testsupport::CallSequence calls(*m_vault);
    Run(L"_Quarvel_lock");
    const std::vector<std::wstring> steps = calls.Stop();

    ASSERT_EQ(1u, Boxes().size());
    EXPECT_EQ(L"Are you sure you want to check out the file 'Free.dwg'?", Boxes()[0].text);
    EXPECT_EQ(static_cast<UINT>(MB_YESNO), Boxes()[0].buttons);
    EXPECT_EQ(static_cast<UINT>(MB_ICONQUESTION), Boxes()[0].icon);
    EXPECT_EQ(adsw_acadMainWnd(), Boxes()[0].owner);

    // Closed, then checked out, then opened again.
    EXPECT_TRUE(testsupport::InOrder(steps, {L"host appContextCloseDocument(Free.dwg)", L"vault IVaultFile.CheckOut",
                                             L"host appContextOpenDocument(" + InVault(L"Free.dwg") + L")"}));
    ASSERT_EQ(1u, VaultCalls(L"IVaultFile.CheckOut").size());
    // Only a fragment of the check-out entry is matched, so its later arguments may vary.
    EXPECT_TRUE(Contains(VaultCalls(L"IVaultFile.CheckOut")[0], L"[Free.dwg](1, ")) << testing::PrintToString(VaultCalls(L"IVaultFile.CheckOut")[0]);
    EXPECT_TRUE(Contains(FileState(L"Free.dwg"), L"checkedout=yes"));
    // The drawing is found again by path; the pointer from before the close is not compared with
    // it.
    EXPECT_NE(nullptr, acadhost::FindDrawing(InVault(L"Free.dwg").c_str()));
    (void)document;
}

TEST_F(CurrentDrawingTest, LockOfAModifiedDrawingWarnsAndDropsTheChangesOnYes)
{
    AcApDocument* document = Open(InVault(L"Free.dwg"));
    // EditWarning 0 keeps the edit warning from queuing its own question on the change, so the
    // only box is lock's.
    WriteSetting(L"EditWarning", 0);
    acadhost::ModifyDrawing(document);
    m_driver->AnswerMessageBox(IDYES);
    Run(L"_Quarvel_lock");
    ASSERT_EQ(1u, Boxes().size());
    EXPECT_EQ(L"The file 'Free.dwg' has been modified since opened. If you check out the file now any changes you "
              L"have made will be lost. Do you want to continue?",
              Boxes()[0].text);
    // Clearing the modification flag before the close is how the changes are dropped, so the
    // reopened drawing reports 0.
    EXPECT_GE(HostIndex(L"acdbSetDbmod(Free.dwg, 0)"), 0);
    EXPECT_TRUE(Contains(FileState(L"Free.dwg"), L"checkedout=yes"));
    AcApDocument* reopened = acadhost::FindDrawing(InVault(L"Free.dwg").c_str());
    ASSERT_NE(nullptr, reopened);
    EXPECT_EQ(0, acadhost::DrawingDbmod(reopened));
}

TEST_F(CurrentDrawingTest, LockAnsweredNoLeavesTheDrawingAsItWas)
{
    AcApDocument* document = Open(InVault(L"Free.dwg"));
    WriteSetting(L"EditWarning", 0);
    acadhost::ModifyDrawing(document);
    // The flag is taken before the command and must be unchanged after a no. No close is recorded
    // and the vault file stays free.
    const int dbmod = acadhost::DrawingDbmod(document);
    m_driver->AnswerMessageBox(IDNO);
    Run(L"_Quarvel_lock");
    EXPECT_EQ(1u, Boxes().size());
    EXPECT_EQ(document, acadhost::FindDrawing(InVault(L"Free.dwg").c_str()));
    EXPECT_EQ(dbmod, acadhost::DrawingDbmod(document));
    EXPECT_EQ(-1, HostIndex(L"appContextCloseDocument"));
    EXPECT_TRUE(Contains(FileState(L"Free.dwg"), L"checkedout=no"));
}

TEST_F(CurrentDrawingTest, LocksilentChecksOutWithoutAQuestion)
{
    Open(InVault(L"Free.dwg"));
    // No answer is scripted here, so the test also relies on no box appearing.
    Run(L"_Quarvel_locksilent");
    EXPECT_TRUE(Boxes().empty());
    EXPECT_TRUE(Contains(FileState(L"Free.dwg"), L"checkedout=yes"));
    EXPECT_NE(nullptr, acadhost::FindDrawing(InVault(L"Free.dwg").c_str()));
}

// Lock ends silently for a drawing checked out by anybody or outside every vault.
TEST_F(CurrentDrawingTest, LockOfAFileHeldByAnybodyOrOutsideTheVaultDoesNothing)
{
    // Held.dwg is checked out by bob, Mine.dwg here, and kOutside lies outside every vault.
    // HostIndex searches the whole accumulated journal, so each round also shows that no earlier
    // round closed a drawing.
    for (const std::wstring& path : {InVault(L"Held.dwg"), InVault(L"Mine.dwg"), std::wstring(kOutside)}) {
        SCOPED_TRACE(testing::PrintToString(path));
        Open(path);
        Run(L"_Quarvel_lock");
        EXPECT_EQ(-1, HostIndex(L"appContextCloseDocument"));
    }
    EXPECT_TRUE(Boxes().empty());
    EXPECT_TRUE(VaultCalls(L"IVaultFile.CheckOut").empty());
}

TEST_F(CurrentDrawingTest, AFailedCheckOutIsReportedAndTheDrawingIsOpenedAgain)
{
    Open(InVault(L"Free.dwg"));
    // CheckOut is made to fail with that code and error text. The error box shows the generic
    // message, a newline and that text.
    m_vault->Apply(L"fault IVaultFile.CheckOut hr=0x80040212\nerrortext 0x80040212 \"Bob has it.\"\n");
    // Two answers, used in order: yes for the question, OK for the error box.
    m_driver->AnswerMessageBox(IDYES);
    m_driver->AnswerMessageBox(IDOK);
    Run(L"_Quarvel_lock");
    ASSERT_EQ(2u, Boxes().size());
    EXPECT_EQ(L"Error checking out file.\nBob has it.", Boxes()[1].text);
    EXPECT_NE(nullptr, acadhost::FindDrawing(InVault(L"Free.dwg").c_str()));
    EXPECT_TRUE(Contains(FileState(L"Free.dwg"), L"checkedout=no"));
}

TEST_F(CurrentDrawingTest, AVaultErrorBeforeTheQuestionIsReportedAndNothingIsClosed)
{
    AcApDocument* document = Open(InVault(L"Free.dwg"));
    // IsCheckedOut fails before any question, so each command shows only its error box,
    // check-out's text for lock and check-in's for unlock. The drawing is neither closed nor
    // replaced.
    m_vault->Apply(L"fault IVaultFile.IsCheckedOut hr=E_FAIL\nerrortext E_FAIL \"Vault hiccup.\"\n");
    m_driver->AnswerMessageBox(IDOK);
    m_driver->AnswerMessageBox(IDOK);
    Run(L"_Quarvel_lock");
    Run(L"_Quarvel_unlock");
    ASSERT_EQ(2u, Boxes().size());
    EXPECT_EQ(L"Error checking out file.\nVault hiccup.", Boxes()[0].text);
    EXPECT_EQ(L"Error checking in file.\nVault hiccup.", Boxes()[1].text);
    EXPECT_EQ(document, acadhost::FindDrawing(InVault(L"Free.dwg").c_str()));
    EXPECT_EQ(-1, HostIndex(L"appContextCloseDocument"));
}

TEST_F(CurrentDrawingTest, LockAndUnlockWithoutADrawingSayOneIsNeeded)
{
    // Only lock is run here; one OK answers its single information box.
    acadhost::CloseAllDrawings();
    m_driver->AnswerMessageBox(IDOK);
    Run(L"_Quarvel_lock");
    ASSERT_EQ(1u, Boxes().size());
    EXPECT_EQ(L"This command is only available if you have a drawing open.", Boxes()[0].text);
    EXPECT_EQ(static_cast<UINT>(MB_ICONINFORMATION), Boxes()[0].icon);
}

// ---------------------------------------------------------------- unlock and the deferred check-in

TEST_F(CurrentDrawingTest, UnlockSavesClosesAndChecksInOnceTheDrawingIsGone)
{
    AcApDocument* document = Open(InVault(L"Mine.dwg"));
    acadhost::ModifyDrawing(document);
    // The yes answers the save-and-close question. AnswerCheckIn scripts the vault client's
    // dialog, whose comment becomes the comment of version 2.
    m_driver->AnswerMessageBox(IDYES);
    AnswerCheckIn(true, L"Doors added");
    testsupport::CallSequence calls(*m_vault);
    Run(L"_Quarvel_unlock");
    const std::vector<std::wstring> steps = calls.Stop();

    ASSERT_EQ(1u, Boxes().size());
    EXPECT_EQ(L"This will save  your changes to the file 'Mine.dwg' and close it before checking in. Are you sure "
              L"you want to continue?",
              Boxes()[0].text);
    // Saved first, then closed, and the check-in ran after the close.
    EXPECT_TRUE(testsupport::InOrder(steps, {L"host acedCommandS(_QSAVE)", L"host sendStringToExecute(Mine.dwg, _CLOSE ,",
                                             L"host closeDocument(Mine.dwg)", L"vault IContextMenu.InvokeCommand[Mine.dwg](Unlock,"}));
    EXPECT_EQ(nullptr, acadhost::FindDrawing(InVault(L"Mine.dwg").c_str()));
    // Each fragment ends with a blank, so a longer version list such as versions=1,2,3 would not
    // match.
    EXPECT_TRUE(Contains(FileState(L"Mine.dwg"), L"versions=1,2 "));
    EXPECT_TRUE(Contains(FileState(L"Mine.dwg"), L"comment=Doors added "));
    EXPECT_TRUE(Contains(FileState(L"Mine.dwg"), L"checkedout=no"));
    // The vault client's window was owned by the verb runner, itself over the main window.
    ASSERT_EQ(2u, m_driver->Dialogs().size());
    // The first dialog is the verb runner's invisible one, owned by the main window; the second is
    // the vault client's, whose owner only has to be set.
    EXPECT_EQ(adsw_acadMainWnd(), m_driver->Dialogs()[0].owner);
    EXPECT_EQ(L"Check in Mine.dwg", m_driver->Dialogs()[1].caption);
    EXPECT_NE(nullptr, m_driver->Dialogs()[1].owner);
    // Not release 19: the quick-access toolbar is left alone.
    EXPECT_EQ(-1, HostIndex(L"AdApplicationFrame.ShowQuickAccessToolBar"));
}

TEST_F(CurrentDrawingTest, UnlockOfAnUnmodifiedDrawingOnlyClosesAndACancelledCheckInLeavesItCheckedOut)
{
    Open(InVault(L"Mine.dwg"));
    m_driver->AnswerMessageBox(IDYES);
    AnswerCheckIn(false, L"");
    Run(L"_Quarvel_unlock");
    // An unmodified drawing gets no _QSAVE. Cancelling the check-in leaves a single version and
    // the check-out in place.
    EXPECT_EQ(-1, HostIndex(L"acedCommandS(_QSAVE)"));
    EXPECT_EQ(nullptr, acadhost::FindDrawing(InVault(L"Mine.dwg").c_str()));
    // The trailing blank keeps versions=1 from also matching versions=1,2.
    EXPECT_TRUE(Contains(FileState(L"Mine.dwg"), L"versions=1 "));
    EXPECT_TRUE(Contains(FileState(L"Mine.dwg"), L"checkedout=yes"));
    // The user cancelled the check-in: nothing more to tell.
    EXPECT_EQ(1u, Boxes().size());
}

TEST_F(CurrentDrawingTest, UnlockAnsweredNoOrOfAFileNotCheckedOutKeepsTheDrawingOpen)
{
    AcApDocument* mine = Open(InVault(L"Mine.dwg"));
    // Only the first unlock asks. For Free.dwg, which is not checked out, unlock ends without a
    // box, so there is one box in all and no close string is ever sent.
    m_driver->AnswerMessageBox(IDNO);
    Run(L"_Quarvel_unlock");
    EXPECT_EQ(mine, acadhost::FindDrawing(InVault(L"Mine.dwg").c_str()));

    AcApDocument* free = Open(InVault(L"Free.dwg"));
    Run(L"_Quarvel_unlock");
    EXPECT_EQ(free, acadhost::FindDrawing(InVault(L"Free.dwg").c_str()));
    EXPECT_EQ(1u, Boxes().size());
    EXPECT_EQ(-1, HostIndex(L"sendStringToExecute"));
}

// The check-in waits for the drawing that "unlock" closes: another drawing
// closed first abandons it with a message, and nothing is checked in.
TEST_F(CurrentDrawingTest, AnotherDrawingClosedFirstAbandonsThePendingCheckIn)
{
    AcApDocument* other = Open(InVault(L"Free.dwg"));
    AcApDocument* mine = Open(InVault(L"Mine.dwg"));
    m_driver->AnswerMessageBox(IDYES);
    m_driver->AnswerMessageBox(IDOK);
    // The close request never reaches the host.
    acadhost::ThrowFromNextCall(L"sendStringToExecute", S_OK);
    Run(L"_Quarvel_unlock");
    EXPECT_EQ(mine, acadhost::FindDrawing(InVault(L"Mine.dwg").c_str()));

    // The pending check-in expects Mine.dwg. Closing Free.dwg instead shows the mismatch box,
    // answered by the scripted OK, and drops the check-in, so Mine.dwg's later close checks
    // nothing in.
    acadhost::CloseDrawing(other);
    acadhost::PumpMessages();
    ASSERT_EQ(2u, Boxes().size());
    EXPECT_EQ(L"File name mismatch when checking in document. Aborting.", Boxes()[1].text);
    acadhost::CloseDrawing(mine);
    acadhost::PumpMessages();
    EXPECT_TRUE(VaultCalls(L"IContextMenu.InvokeCommand").empty());
    EXPECT_TRUE(Contains(FileState(L"Mine.dwg"), L"checkedout=yes"));
}

// The drawing's path no longer leads to the vault when the drawing is gone:
// nothing is posted and nothing is checked in, and the user is told so.
TEST_F(CurrentDrawingTest, ADeferredCheckInWhosePathNoLongerResolvesChecksNothingIn)
{
    Open(InVault(L"Mine.dwg"));
    // Clearing here makes the lookup count start at the unlock, so the fault from the second
    // lookup on hits only the one after the close.
    m_vault->ClearJournal();
    // The unlock's own lookup finds the file; the one after the close does not.
    m_vault->Apply(L"fault IVaultSession.GetFileAndFolder hr=0x80040213 arg=Mine.dwg from=2\n");
    m_driver->AnswerMessageBox(IDYES);
    m_driver->AnswerMessageBox(IDOK);
    Run(L"_Quarvel_unlock");
    EXPECT_EQ(nullptr, acadhost::FindDrawing(InVault(L"Mine.dwg").c_str()));
    // Two lookups, the unlock's and the deferred check-in's; the second failed, so nothing was
    // invoked and a plain error box followed the question.
    EXPECT_EQ(2u, VaultCalls(L"IVaultSession.GetFileAndFolder").size());
    EXPECT_TRUE(VaultCalls(L"IContextMenu.InvokeCommand").empty());
    EXPECT_TRUE(Contains(FileState(L"Mine.dwg"), L"checkedout=yes"));
    ASSERT_EQ(2u, Boxes().size());
    EXPECT_EQ(L"Error checking in file.", Boxes()[1].text);
}

// On host release 19 the application frame's quick-access toolbar is switched
// off and on again after the check-in is posted; it ends as it was.
TEST_F(CurrentDrawingTest, OnRelease19TheQuickAccessToolbarIsFlippedBack)
{
    // Release 19 makes the unlock read the toolbar's visibility, then turn it off and back on, in
    // that journal order.
    acadhost::SetReleaseMajorVersion(19);
    Open(InVault(L"Mine.dwg"));
    m_driver->AnswerMessageBox(IDYES);
    AnswerCheckIn(true, L"Flip");
    Run(L"_Quarvel_unlock");
    const int visible = HostIndex(L"AdApplicationFrame.IsQuickAccessToolBarVisible() -> true");
    const int off = HostIndex(L"AdApplicationFrame.ShowQuickAccessToolBar(false)");
    const int on = HostIndex(L"AdApplicationFrame.ShowQuickAccessToolBar(true)");
    EXPECT_GE(visible, 0);
    EXPECT_GT(off, visible);
    EXPECT_GT(on, off);
    EXPECT_TRUE(acadhost::QuickAccessToolBarVisible());
    EXPECT_TRUE(Contains(FileState(L"Mine.dwg"), L"checkedout=no"));
}

// ---------------------------------------------------------------- edit warning

TEST_F(CurrentDrawingTest, TheFirstChangeOfAFreeDrawingOffersACheckOutOnce)
{
    AcApDocument* document = Open(InVault(L"Free.dwg"));
    m_vault->ClearJournal();   // what opening the drawing asked is not the warning's
    // A document event without a change shows nothing.
    acadhost::SendDocumentEvent(document);
    acadhost::PumpMessages();
    EXPECT_TRUE(Boxes().empty());

    // The warning is not shown at once: the change queues _Quarvel_asklock as a command string,
    // and its box appears only when messages are pumped.
    m_driver->AnswerMessageBox(IDNO);
    acadhost::ModifyDrawing(document);
    EXPECT_EQ(std::vector<std::wstring>{L"_Quarvel_asklock "}, acadhost::QueuedCommandStrings());
    acadhost::PumpMessages();
    ASSERT_EQ(1u, Boxes().size());
    EXPECT_EQ(L"You are trying to modify this drawing without having it checked out in Quarvel.\nDo you want to "
              L"check out the file '" + InVault(L"Free.dwg") + L"' now?",
              Boxes()[0].text);

    // Later changes send nothing; the vault was asked twice for this document.
    acadhost::ModifyDrawing(document);
    acadhost::ModifyDrawing(document);
    acadhost::PumpMessages();
    EXPECT_EQ(1u, Boxes().size());
    EXPECT_EQ(2u, VaultCalls(L"IVaultSession.GetFileAndFolder").size());
    EXPECT_TRUE(Contains(FileState(L"Free.dwg"), L"checkedout=no"));
}

TEST_F(CurrentDrawingTest, AskLockAnsweredYesChecksTheDrawingOutAndDropsTheChange)
{
    AcApDocument* document = Open(InVault(L"Free.dwg"));
    // No EditWarning value is written, so the warning is on. Yes sends _Quarvel_locksilent with a
    // leading escape (journalled as \e), which checks out without a second box and drops the
    // change.
    m_driver->AnswerMessageBox(IDYES);
    acadhost::ModifyDrawing(document);
    acadhost::PumpMessages();
    EXPECT_EQ(1u, Boxes().size());
    EXPECT_GE(HostIndex(L"sendStringToExecute(Free.dwg, \\e_Quarvel_locksilent , true, false, true)"), 0);
    EXPECT_TRUE(Contains(FileState(L"Free.dwg"), L"checkedout=yes"));
    AcApDocument* reopened = acadhost::FindDrawing(InVault(L"Free.dwg").c_str());
    ASSERT_NE(nullptr, reopened);
    EXPECT_EQ(0, acadhost::DrawingDbmod(reopened));
}

TEST_F(CurrentDrawingTest, AChangeOfADrawingHeldElsewhereWarnsThatItCannotBeSaved)
{
    AcApDocument* document = Open(InVault(L"Held.dwg"));
    // A drawing held elsewhere gets a warning box answered with OK, and no check-out is offered.
    m_driver->AnswerMessageBox(IDOK);
    acadhost::ModifyDrawing(document);
    acadhost::PumpMessages();
    ASSERT_EQ(1u, Boxes().size());
    EXPECT_EQ(L"The drawing '" + InVault(L"Held.dwg") +
                  L"' is checked out somewhere else.\nYou will not be able to save this file after making changes.",
              Boxes()[0].text);
    EXPECT_EQ(static_cast<UINT>(MB_ICONWARNING), Boxes()[0].icon);
}

TEST_F(CurrentDrawingTest, DrawingsCheckedOutHereOrOutsideTheVaultOrNeverSavedGetNoWarning)
{
    // Mine.dwg is checked out here, kOutside lies outside the vault and the new drawing was never
    // saved; two changes to each give no warning.
    for (AcApDocument* document : {Open(InVault(L"Mine.dwg")), Open(kOutside), acadhost::NewDrawing()}) {
        acadhost::ModifyDrawing(document);
        acadhost::ModifyDrawing(document);
    }
    // Mine.dwg checked in meanwhile still gets nothing until it is opened anew.
    m_vault->Apply(L"file \\Mine.dwg\ncheckout none\n");
    acadhost::ModifyDrawing(acadhost::FindDrawing(InVault(L"Mine.dwg").c_str()));
    acadhost::PumpMessages();
    EXPECT_TRUE(acadhost::QueuedCommandStrings().empty());
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(CurrentDrawingTest, AWarningQueuedForADocumentClosedMeanwhileIsDropped)
{
    AcApDocument* document = Open(InVault(L"Free.dwg"));
    acadhost::ModifyDrawing(document);
    // The change has queued asklock; closing the drawing before pumping must drop that string and
    // show no box.
    EXPECT_EQ(1u, acadhost::QueuedCommandStrings().size());
    acadhost::CloseDrawing(document);
    acadhost::PumpMessages();
    EXPECT_TRUE(Boxes().empty());
    EXPECT_TRUE(acadhost::QueuedCommandStrings().empty());
}

TEST_F(CurrentDrawingTest, ClosingADocumentForgetsItsWarning)
{
    // One no for each round: the same file opened again after its close is warned afresh.
    m_driver->AnswerMessageBox(IDNO);
    m_driver->AnswerMessageBox(IDNO);
    for (int round = 0; round < 2; ++round) {
        AcApDocument* document = Open(InVault(L"Free.dwg"));
        acadhost::ModifyDrawing(document);
        acadhost::PumpMessages();
        acadhost::CloseDrawing(document);
    }
    EXPECT_EQ(2u, Boxes().size());
}

// The setting EditWarning reads four bytes whatever the value's type: only a
// value that reads as 0 turns the warning off; a missing or longer value
// leaves it on.
TEST_F(CurrentDrawingTest, OnlyAnEditWarningValueThatReadsAsZeroTurnsTheWarningOff)
{
    const DWORD zero = 0, one = 1;
    const unsigned long long longZero = 0;
    // The literal holds an explicit zero and its terminator, two two-byte wide characters, four
    // bytes in all.
    const wchar_t zeroText[] = L"\0";   // four bytes of zeros as REG_SZ
    const struct {
        const char* name;
        DWORD type;
        const void* bytes;
        DWORD size;   // 0xFFFFFFFF: value missing
        bool warns;
    } cases[] = {
        {"missing", REG_DWORD, nullptr, 0xFFFFFFFF, true},
        {"dword 0", REG_DWORD, &zero, 4, false},
        {"dword 1", REG_DWORD, &one, 4, true},
        {"four zero bytes as text", REG_SZ, zeroText, 4, false},
        {"eight zero bytes", REG_QWORD, &longZero, 8, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeleteSetting(L"EditWarning");
        // A missing value stays deleted; every other case writes exactly size bytes of the given
        // type.
        if (c.size != 0xFFFFFFFF)
            testsupport::WriteSettingBytes(L"EditWarning", c.type, c.bytes, c.size);
        // A no is scripted only where a box is expected, so an unexpected box finds no answer
        // waiting.
        if (c.warns)
            m_driver->AnswerMessageBox(IDNO);
        const size_t before = Boxes().size();
        AcApDocument* document = Open(InVault(L"Free.dwg"));
        m_vault->ClearJournal();
        acadhost::ModifyDrawing(document);
        acadhost::PumpMessages();
        EXPECT_EQ(before + (c.warns ? 1 : 0), Boxes().size());
        // With the warning off the vault is never connected to, so no Create.VaultConnection call
        // appears.
        if (!c.warns) {
            EXPECT_TRUE(VaultCalls(L"Create.VaultConnection").empty());
        }
        // Closing each round forgets the document's warning state, so the next case starts fresh.
        acadhost::CloseDrawing(document);
    }
}

TEST_F(CurrentDrawingTest, AVaultErrorDuringTheCheckEndsItWithoutAWarning)
{
    AcApDocument* held = Open(InVault(L"Held.dwg"));
    // GetCheckedOutOnComputer fails for the held drawing; the check then ends silently, with
    // nothing queued and no box.
    m_vault->Apply(L"fault IVaultFile.GetCheckedOutOnComputer hr=E_FAIL\n");
    acadhost::ModifyDrawing(held);
    acadhost::PumpMessages();
    EXPECT_TRUE(acadhost::QueuedCommandStrings().empty());
    EXPECT_TRUE(Boxes().empty());
}

// ---------------------------------------------------------------- check-out offer on file open

TEST_F(CurrentDrawingTest, WithAutolockAFreeVaultFileChosenInTheOpenDialogIsOfferedForCheckOut)
{
    // Autolock 1 turns the offer on, EditWarning 0 keeps the edit warning out of the way, and the
    // yes answers the offer.
    WriteSetting(L"Autolock", 1);
    WriteSetting(L"EditWarning", 0);
    m_driver->AnswerMessageBox(IDYES);
    // The host's own selection, then its opening of the chosen file; at the
    // first opening, what the vault says of the file and whether its local
    // copy is writable.
    const std::wstring path = InVault(L"Free.dwg");
    std::vector<std::wstring> steps;
    std::wstring stateAtOpen;
    size_t checkOutsAtOpen = 0;
    DWORD attributesAtOpen = INVALID_FILE_ATTRIBUTES;
    // The listener keeps the host's selectFile call cut at its first comma, plus each opening. At
    // the first opening it also keeps the vault state, the check-out count and the file's
    // attributes. The 11 and 16 are the lengths of the prefixes "selectFile(" and "drawing opened:
    // ".
    acadhost::SetEventListener([&](acadhost::EventKind kind, const std::wstring& text) {
        if (kind == acadhost::EventKind::HostCall && text.compare(0, 11, L"selectFile(") == 0)
            steps.push_back(text.substr(0, text.find(L',')) + L")");
        // The first opening counts: one before the check-out fails these
        // checks even when a second opening follows it.
        if (kind == acadhost::EventKind::Info && text.compare(0, 16, L"drawing opened: ") == 0) {
            const bool first = testsupport::BeginningWith(steps, L"opened ").empty();
            steps.push_back(L"opened " + text.substr(16));
            if (!first)
                return;
            stateAtOpen = FileState(L"Free.dwg");
            checkOutsAtOpen = VaultCalls(L"IVaultFile.CheckOut").size();
            attributesAtOpen = GetFileAttributesW(path.c_str());
        }
    });
    acadhost::ChooseFileInNextDialog(path.c_str());
    acadhost::FileDialogResult result;
    AcApDocument* opened = acadhost::OpenWithFileDialog(&result);
    acadhost::SetEventListener(nullptr);
    ASSERT_NE(nullptr, opened);
    EXPECT_EQ(0, result.status);
    // Quarvel as answeredBy means the add-in's callback answered the dialog rather than the host.
    EXPECT_EQ(L"Quarvel", result.answeredBy);
    ASSERT_EQ(1u, Boxes().size());
    EXPECT_EQ(L"This file is not checked out in Quarvel. Do you want to check out it before opening?",
              Boxes()[0].text);
    // One selection with flags 0x41102 and one opening of the chosen path; any second opening
    // would show up in this list.
    EXPECT_EQ((std::vector<std::wstring>{L"selectFile(0x41102)", L"opened " + path}), steps);
    // Checked out before the host opened it: the opened copy is writable.
    EXPECT_EQ(1u, checkOutsAtOpen);
    EXPECT_TRUE(Contains(stateAtOpen, L"checkedout=yes user=" + m_vault->Query(L"user"))) << stateAtOpen;
    ASSERT_NE(INVALID_FILE_ATTRIBUTES, attributesAtOpen);
    // A clear read-only bit means the check-out made the local copy writable before the host
    // opened it.
    EXPECT_EQ(0u, attributesAtOpen & FILE_ATTRIBUTE_READONLY);
}

// One file-dialog case: the host release and dialog flags, the Autolock value, the chosen file,
// the scripted answer, whether the file should end checked out by this user, and who should answer
// the dialog.
struct OfferCase {
    const char* name;
    int release;
    int flags;
    DWORD autolock;     // 0xFFFFFFFF: missing
    const wchar_t* chosen;   // null: cancelled
    int answer;         // 0: no question expected
    bool checkedOut;
    const wchar_t* answeredBy;
};

// Flags 0x1 on release 18 leave the dialog to the host (answeredBy empty), while on release 19
// Quarvel answers and offers the check-out. A cancelled dialog, a missing or zero Autolock, or a
// held file get no question.
const OfferCase kOffers[] = {
    {"AnsweredNo", 22, 0x41102, 1, L"Free.dwg", IDNO, false, L"Quarvel"},
    {"OtherFlagsOnRelease18", 18, 0x1, 1, L"Free.dwg", 0, false, L""},
    {"OtherFlagsOnRelease19", 19, 0x1, 1, L"Free.dwg", IDYES, true, L"Quarvel"},
    {"Cancelled", 22, 0x41102, 1, nullptr, 0, false, L"Quarvel"},
    {"AutolockMissing", 22, 0x41102, 0xFFFFFFFF, L"Free.dwg", 0, false, L"Quarvel"},
    {"AutolockOff", 22, 0x41102, 0, L"Free.dwg", 0, false, L"Quarvel"},
    {"HeldElsewhere", 22, 0x41102, 1, L"Held.dwg", 0, false, L"Quarvel"},
};

TEST_F(CurrentDrawingTest, TheOfferIsMadeOnlyForAFreeVaultFileWithAutolockOn)
{
    for (const OfferCase& c : kOffers) {
        SCOPED_TRACE(c.name);
        acadhost::SetReleaseMajorVersion(c.release);
        DeleteSetting(L"Autolock");
        if (c.autolock != 0xFFFFFFFF)
            WriteSetting(L"Autolock", c.autolock);
        if (c.chosen)
            acadhost::ChooseFileInNextDialog(InVault(c.chosen).c_str());
        else
            acadhost::CancelNextFileDialog();
        if (c.answer)
            m_driver->AnswerMessageBox(c.answer);
        const size_t before = Boxes().size();
        // The flags go to the host's file selection, which the registered callback may answer.
        const acadhost::FileDialogResult result = acadhost::RunFileDialog(c.flags);
        EXPECT_EQ(c.answeredBy, result.answeredBy);
        EXPECT_EQ(before + (c.answer ? 1 : 0), Boxes().size());
        if (c.chosen) {
            // The file counts as checked out when its state names this vault's user.
            EXPECT_EQ(c.checkedOut, Contains(FileState(c.chosen), L"user=" + m_vault->Query(L"user")))
                << testing::PrintToString(FileState(c.chosen));
        }
        // The check-out made on yes is undone so later cases find Free.dwg free again.
        if (c.checkedOut)
            m_vault->Apply(L"file \\Free.dwg\ncheckout none\n");
    }
    // The free file was checked out once, in the case that said yes.
    EXPECT_EQ(1u, VaultCalls(L"IVaultFile.CheckOut").size());
}

TEST_F(CurrentDrawingTest, ANestedFileRequestIsLeftToTheHost)
{
    WriteSetting(L"Autolock", 1);
    std::vector<std::wstring> notices;
    acadhost::SetEventListener([&notices](acadhost::EventKind kind, const std::wstring& text) {
        if (kind == acadhost::EventKind::Info)
            notices.push_back(text);
    });
    acadhost::RequestNestedFileDialog(0x41102);
    // Held.dwg is chosen, so the outer request raises no check-out question and no box appears.
    acadhost::ChooseFileInNextDialog(InVault(L"Held.dwg").c_str());
    const acadhost::FileDialogResult result = acadhost::RunFileDialog(0x41102);
    acadhost::SetEventListener(nullptr);
    EXPECT_EQ(L"Quarvel", result.answeredBy);
    // The nested request reached the callback, which declined it: the host
    // answered it alone, while the outer request stayed the callback's.
    EXPECT_NE(std::find_if(notices.begin(), notices.end(),
                           [](const std::wstring& text) {
                               return Contains(text, L"nested file dialog answered") && Contains(text, L"by the host");
                           }),
              notices.end())
        << testing::PrintToString(notices);
    EXPECT_TRUE(Boxes().empty());
}

} // namespace
