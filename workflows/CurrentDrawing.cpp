// Check-out and check-in of the current drawing ("lock", "locksilent",
// "unlock") and the two prompts that the edit warning sends as commands of
// their own ("telllockedelsewhere", "asklock").
#include <windows.h>
#include <comdef.h>

#include "arxheaders.h"
#include "framework/AppMessageBox.h"
#include "framework/Commands.h"
#include "framework/ExceptionBarrier.h"
#include "framework/HostRelease.h"
#include "framework/QuarvelAcadApp.h"
#include "framework/TranslatedTexts.h"

namespace {

// The translated text `entry` with its one "%s" filled.
CString FormatText(const TextEntry& entry, const wchar_t* argument)
{
    CString text;
    text.Format(static_cast<const wchar_t*>(TranslateFormat(entry)), argument);
    return text;
}

bool AskYes(const CString& question) { return AppMessageBox(question, MB_YESNO | MB_ICONQUESTION) == IDYES; }

// The main window as the vault client takes it: the low 32 bits of the handle.
long WindowAsLong(HWND window) { return static_cast<long>(reinterpret_cast<INT_PTR>(window)); }

} // namespace

bool QuarvelAcadApp::IsDrawingModified()
{
    resbuf value{};
    value.restype = RTSHORT;
    if (acedGetVar(L"DBMOD", &value) != RTNORM)
        return false;
    return value.resval.rint != 0;
}

void QuarvelAcadApp::CheckOutCurrentDrawing(bool silent)
{
    AcDbDatabase* database = acdbHostApplicationServices()->workingDatabase();
    if (database == nullptr) {
        AppMessageBox(TranslateText(Txt::NoDrawingOpen), MB_OK | MB_ICONINFORMATION);
        return;
    }
    AcApDocument* document = acDocManagerPtr()->document(database);
    // Kept: the document is gone when the drawing is opened again.
    const CString path(document->fileName());

    IVaultSessionPtr session;
    IVaultItemPtr folder;
    IVaultFilePtr file;
    if (!GetVaultFile(path, session, folder, file, false))
        return;

    bool modified = false;
    try {
        // Checked out by anybody, here or elsewhere: nothing to do.
        if (file->IsCheckedOut())
            return;
        modified = IsDrawingModified();
        if (!silent) {
            const _bstr_t name = file->GetName();
            const CString question =
                FormatText(modified ? Txt::CheckOutModifiedQuestion : Txt::CheckOutQuestion, name);
            if (!AskYes(question))
                return;
        }
    } catch (const _com_error& error) {
        // Nothing has been closed or changed yet.
        ReportVaultError(session, error, TranslateText(Txt::CheckOutError));
        return;
    }

    // The changes of a modified drawing are dropped: the close asks nothing.
    const short dbmod = modified ? acdbSetDbmod(database, 0) : 0;
    if constexpr (kClosesByCommandString) {
        // The queued close runs only once this command has ended: the
        // check-out and the reopen wait for the document-closed notification,
        // so that neither happens while the drawing is still open. They wait
        // for this document's close by the command after this one; any other
        // outcome drops them and gives the drawing its DBMOD back (see
        // OnCommandEnded for when a close that closed nothing is known).
        // A close the host refuses to queue leaves the drawing as it was,
        // with no check-out waiting for a later close of it. One still
        // waiting from an earlier "lock" is dropped first.
        DropQueuedCheckOut();
        if (SendCommandString(document, L"_CLOSE ") != Acad::eOk) {
            if (modified)
                acdbSetDbmod(database, dbmod);
            return;
        }
        m_checkOutFile = path;
        m_checkOutDocument = document;
        m_checkOutDbmod = dbmod;
        m_checkOutCloseStarted = false;
        m_checkOutCloseEnded = false;
        m_checkOutPending = true;
        return;
    }
    // A drawing the host could not close (it has said why) stays open as it
    // was, its changes still marked, and is not checked out: opening it again
    // beside the open copy would give two documents of one file, the older
    // one able to overwrite what the check-out fetched.
    if (acDocManagerPtr()->appContextCloseDocument(document) != Acad::eOk) {
        if (modified)
            acdbSetDbmod(database, dbmod);
        return;
    }
    CheckOutAndReopen(path, session, folder, file);
}

void QuarvelAcadApp::CheckOutAndReopen(const CString& path, IVaultSessionPtr& session, IVaultItemPtr& folder,
                                       IVaultFilePtr& file)
{
    try {
        file->CheckOut(folder->GetId(), WindowAsLong(m_mainWnd), 0);
    } catch (const _com_error& error) {
        ReportVaultError(session, error, TranslateText(Txt::CheckOutError));
    }
    // Opened again whether or not the check-out worked.
    acDocManagerPtr()->appContextOpenDocument(path);
}

namespace {

struct QueuedCheckOut {
    QuarvelAcadApp* app;
    CString path;
};

// Runs in the application context: the closed notification comes while the
// close command is still running, where no drawing can be opened. The host
// calls it, so nothing may leave it: a COM error is shown, anything else is
// dropped.
void RunQueuedCheckOut(void* data)
{
    QueuedCheckOut* queued = static_cast<QueuedCheckOut*>(data);
    RunBehindBarrier([queued] {
        IVaultSessionPtr session;
        IVaultItemPtr folder;
        IVaultFilePtr file;
        if (queued->app->GetVaultFile(queued->path, session, folder, file, false))
            queued->app->CheckOutAndReopen(queued->path, session, folder, file);
        else
            acDocManagerPtr()->appContextOpenDocument(queued->path);
    });
}

// True while `document` is one of the host's open documents.
bool IsOpen(AcApDocument* document)
{
    bool open = false;
    AcApDocumentIterator* documents = acDocManagerPtr()->newAcApDocumentIterator();
    for (; documents != nullptr && !documents->done() && !open; documents->step())
        open = documents->document() == document;
    delete documents;
    return open;
}

} // namespace

bool QuarvelAcadApp::FinishQueuedCheckOut(const wchar_t* fileName)
{
    // Whether the queued close has ended already or not (hosts differ in
    // that order), the document gone settles the check-out.
    // Another drawing closed: the one "lock" closes is still open and its
    // check-out still waits.
    if (!m_checkOutPending || IsOpen(m_checkOutDocument))
        return false;
    m_checkOutPending = false;
    if (fileName == nullptr || _wcsicmp(m_checkOutFile, fileName) != 0)
        return false;
    QueuedCheckOut queued{this, m_checkOutFile};
    acDocManagerPtr()->executeInApplicationContext(RunQueuedCheckOut, &queued);
    return true;
}

void QuarvelAcadApp::OnCommandWillStart(const wchar_t* globalName)
{
    if (!m_checkOutPending)
        return;
    // The first command after "lock" is its queued close when it is CLOSE in
    // that drawing; whatever else starts means the close did not run.
    const bool queuedClose = !m_checkOutCloseStarted && globalName != nullptr &&
                             _wcsicmp(globalName, L"CLOSE") == 0 &&
                             acDocManagerPtr()->curDocument() == m_checkOutDocument;
    if (queuedClose)
        m_checkOutCloseStarted = true;
    else
        DropQueuedCheckOut();
}

void QuarvelAcadApp::OnCommandEnded(const wchar_t*)
{
    // The queued close has ended. Its drawing may still be open: the host
    // may close it before or after it says so (a close before this has
    // settled the check-out already). The decision waits until the host is
    // idle again, when the hidden window gets kQueuedCloseEnded: by then the
    // close has happened (the closed notification has done the check-out and
    // the reopen) or will not. Without the window it is made now.
    if (!m_checkOutPending || !m_checkOutCloseStarted || m_checkOutCloseEnded)
        return;
    m_checkOutCloseEnded = true;
    if (!m_fakeWnd.IsWindow() || !::PostMessageW(m_fakeWnd, CFakeWnd::kQueuedCloseEnded, 0, 0))
        OnQueuedCloseEnded();
}

void QuarvelAcadApp::OnQueuedCloseEnded()
{
    // Still waiting once its close has ended and the host is idle: the
    // drawing was not closed (the host refused or the user cancelled), and
    // nothing is checked out. A check-out that a later "lock" left waiting
    // belongs to a close that has not ended yet, and stays.
    if (m_checkOutPending && m_checkOutCloseEnded)
        DropQueuedCheckOut();
}

void QuarvelAcadApp::DropQueuedCheckOut()
{
    if (!m_checkOutPending)
        return;
    m_checkOutPending = false;
    // The changes "lock" was to drop stay marked: the host asks about them
    // when the drawing is closed.
    if (m_checkOutDbmod != 0 && IsOpen(m_checkOutDocument))
        acdbSetDbmod(m_checkOutDocument->database(), m_checkOutDbmod);
}

void QuarvelAcadApp::CheckInCurrentDrawing()
{
    AcDbDatabase* database = acdbHostApplicationServices()->workingDatabase();
    if (database == nullptr) {
        AppMessageBox(TranslateText(Txt::NoDrawingOpen), MB_OK | MB_ICONINFORMATION);
        return;
    }
    AcApDocument* document = acDocManagerPtr()->document(database);

    bool checkedOut = false;
    _bstr_t name;
    {
        IVaultSessionPtr session;
        IVaultItemPtr folder;
        IVaultFilePtr file;
        if (!GetVaultFile(CString(document->fileName()), session, folder, file, false))
            return;
        try {
            checkedOut = file->IsCheckedOut() != VARIANT_FALSE;
            name = file->GetName();
        } catch (const _com_error& error) {
            ReportVaultError(session, error, TranslateText(Txt::CheckInError));
            return;
        }
    }
    if (!checkedOut)
        return;

    if (!AskYes(FormatText(Txt::SaveAndCheckInQuestion, name)))
        return;

    m_checkInFile = document->fileName();
    m_checkInPending = true;

    if (IsDrawingModified()) {
        if constexpr (kSavesByAcedCommand)
            acedCommand(RTSTR, L"_QSAVE", 0);
        else
            acedCommandS(RTSTR, L"_QSAVE", 0);
        // The host has said why the save failed (a read-only drawing, say);
        // the drawing stays open and nothing is checked in.
        if (IsDrawingModified()) {
            m_checkInPending = false;
            return;
        }
    }
    // The close runs once this command has ended; the document-closed
    // notification then starts the check-in.
    SendCommandString(document, L"_CLOSE ");
}

void QuarvelAcadApp::TellLockedElsewhere(AcApDocument* document)
{
    if (document == nullptr)
        return;
    const CString path(document->fileName());
    if (path.IsEmpty())
        return;
    AppMessageBox(FormatText(Txt::CheckedOutElsewhereWarning, path), MB_OK | MB_ICONWARNING);
}

void QuarvelAcadApp::AskLock(AcApDocument* document)
{
    if (document == nullptr)
        return;
    const CString path(document->fileName());
    if (path.IsEmpty())
        return;
    if (!AskYes(FormatText(Txt::CheckOutNowQuestion, path)))
        return;
    // ESC ends whatever command the user is in; "locksilent" then checks the
    // drawing out and opens it again, dropping the changes made so far as it
    // does for every modified drawing. The modified flag is left to it: a
    // drawing that is not closed in the end (the command string or the close
    // refused) keeps its changes marked, and the host still asks to save them.
    SendCommandString(document, OwnCommandString(L"locksilent", true));
}
