// The add-in's one application object.
#pragma once
#include "framework/ArxMfcApp.h"
#include "framework/FakeWnd.h"
#include "framework/HostRelease.h"
#include "vault/VaultClient.h"
#include "vault/VaultFileState.h"   // vault services: FileLockState, VersionInfo
#include "workflows/XrefList.h"
#include "workflows/ModifiedDatesQuery.h"   // modified-dates query: XrefVaultConnection, ResultCode
#include "workflows/XrefCheck.h"   // XrefCheckResult
#include "workflows/XrefCommands.h"   // PickedXref

#include <map>
#include <memory>
#include <string>

class AcApDocument;
class XRefContext;
class EditorReactor;
class DocManagerReactor;
class FloatWindow;
#if QUARVEL_HAS_APPLICATION_FRAME
class AdApplicationFrame;
#endif
class AcDbDatabase;
class AcDbBlockTableRecord;
class AcDbBlockReference;

// The edit warning's flag per document, keyed by the document's address.
typedef std::map<AcApDocument*, unsigned char> PendingEditWarnings;

class QuarvelAcadApp : public ArxMfcApp {
public:
    QuarvelAcadApp();
    ~QuarvelAcadApp() override;

    QuarvelAcadApp(const QuarvelAcadApp&) = delete;
    QuarvelAcadApp& operator=(const QuarvelAcadApp&) = delete;

    // Application messages and the command frame.
    int OnInitApp(void* appId) override;
    int OnUnloadApp() override;
    // Initialises COM for the command (result ignored); always lets the body run.
    int BeginCommand() override;
    // Uninitialises COM.
    void EndCommand() override;

    // Command bodies; each runs inside the frame of its entry point (Commands.cpp).
    void Install();
    void Uninstall();
    void UpdateDrawingBorder(bool currentOnly);
    void LockXrefs(bool lock);
    void CheckOutCurrentDrawing(bool silent);
    void CheckInCurrentDrawing();
    void ChooseXrefVersion();
    void GetXrefVersionByNumber();
    void EditXref();
    XrefCheckResult CheckLatestXrefs(bool getLatest);
    void EditSettings();
    void ShowProperties();
    void TellLockedElsewhere(AcApDocument* document);
    void AskLock(AcApDocument* document);

    // The current drawing and its document events (defined in workflows/)

    // True when the current document's DBMOD is nonzero; false when it
    // cannot be read.
    bool IsDrawingModified();

    // Handlers of the reactors' notifications (each forwarded unchanged).
    // Warns once per document, through a command string, when a drawing in
    // the vault that is not checked out here is changed.
    void CheckEditWarning(AcApDocument* document);
    // Forgets the edit warning and the edited xrefs of a closing document.
    void ForgetDocument(AcApDocument* document);
    // Starts the check-in that "unlock" left pending once its drawing is gone;
    // on builds that close by the queued "_CLOSE ", first finishes the
    // check-out that "lock" left pending.
    void BeginDeferredCheckIn(const wchar_t* fileName);
    // The check-out and reopen of a drawing whose close was queued, once its
    // document (the one "lock" queued the close for) is gone and `fileName` is
    // its path; false otherwise (the close of another drawing leaves it waiting).
    bool FinishQueuedCheckOut(const wchar_t* fileName);
    // The host's commands as they start and end: the check-out that "lock"
    // left waiting lives until the command after it (its queued close) has
    // run, and is dropped, the drawing's modified flag put back, when that
    // command is another one. When the queued close ends, the hidden window
    // gets CFakeWnd::kQueuedCloseEnded (the host may close the drawing
    // before or after it says the command has ended); without the window the
    // decision is made at once.
    void OnCommandWillStart(const wchar_t* globalName);
    void OnCommandEnded(const wchar_t* globalName);
    // kQueuedCloseEnded delivered, the host idle again: a check-out still
    // waiting for the close that has ended (its drawing was not closed) is
    // dropped.
    void OnQueuedCloseEnded();
    // Drops the waiting check-out; a drawing still open gets its DBMOD back.
    void DropQueuedCheckOut();
    // Checks the drawing at `path` out and opens it again (opened again
    // whether or not the check-out worked); its document is closed already.
    void CheckOutAndReopen(const CString& path, IVaultSessionPtr& session, IVaultItemPtr& folder,
                           IVaultFilePtr& file);
    // Reloads the xrefs edited from `document` whose drawings were closed since.
    void ReloadEditedXrefs(AcApDocument* document);
    void OnDrawingSaved(AcDbDatabase* database, const wchar_t* fileName);
    // Does nothing.
    void OnEditorNotification();

    // True when an open document that is not read-only has this file name
    // (ignoring case).
    bool FindDocumentByFileName(CString name);

    // The add-in's settings: DWORD values under kAddinSettingsKey of the
    // current user. ReadSetting reads four bytes whatever the value's type
    // and writes *value only when that read succeeds; WriteSetting creates
    // the key when it is missing. Both answer whether they succeeded.
    bool ReadSetting(const wchar_t* name, DWORD* value);
    bool WriteSetting(const wchar_t* name, DWORD value);

    // End of the current drawing

    // Xref commands (defined in workflows/)

    // Exactly one xref chosen: the pickfirst selection when there is one
    // (text 52 unless it holds one object), else, unless pickfirstOnly, one
    // object picked at the prompt. True with `out` filled (the path as
    // stored); text 55 when the object is no xref's reference.
    bool PickXref(PickedXref& out, bool pickfirstOnly);
    // Checks the file of the xref at `path` out (lock) and reloads the xref,
    // or checks it in through the vault's own "Unlock" command. True when the
    // check-out or the check-in was attempted.
    bool CheckOutXref(CString path, CString blockName, bool lock);
    // Gets `version` of the xref's file (its path already absolute) and
    // reloads the xref with every xref nested in it.
    void GetXrefVersion(int version, PickedXref& xref);

    // End of xref commands

    // Vault services (defined in vault/)

    // Connection steps shared by every vault lookup. OpenVaultConnection
    // creates a new vault client object, runs it and asks it for the session
    // interface (any session held before is released); when that fails it
    // shows text 3 and returns false. LoginVaultClient logs in to a vault
    // through IVaultClientLogin with the add-in's client id and the main
    // window; a session without that interface needs no login. Its failures
    // raise _com_error.
    bool OpenVaultConnection(IVaultSessionPtr& session);
    bool OpenVaultConnection(IVaultSession2Ptr& session);
    void LoginVaultClient(IUnknown* session, const _bstr_t& vaultName);

    // The vault file and folder of a local path, through a new connection:
    // false (nothing shown but text 3) when there is no vault client, the
    // path lies in no vault, the vault is offline, the login fails or no file
    // the user may see is there. With throwOnError an unexpected HRESULT of
    // the path queries raises _com_error.
    bool GetVaultFile(CString path, IVaultSessionPtr& session, IVaultItemPtr& folder, IVaultFilePtr& file,
                      bool throwOnError);
    // The same through IVaultSession2; a failed login raises _com_error. True
    // when the file-and-folder query succeeded; the document may be empty.
    bool GetVaultDocument(CString path, IVaultSession2Ptr& session, IVaultFolderPtr& folder,
                          IVaultDocumentPtr& document, bool throwOnError);
    // The SQL interface of the vault that holds `path`, authorised for direct
    // SQL. False when the path lies in no vault or the vault is offline; any
    // other failure raises _com_error. The caller owns the reference put into
    // `sqlQuery` (which must be empty).
    bool OpenVaultSqlQuery(const wchar_t* path, IVaultSessionPtr& session, IVaultSqlQuery*& sqlQuery);
    // Fetches `version` of the file `path` into its folder through the
    // folder's shell object; false, without a message, on any failure.
    bool GetVersionThroughShell(unsigned long version, const wchar_t* path, IVaultFolderPtr folder);

    // Show a failed vault call: the context line, a line break and the
    // explanation (the add-in's advice for files held elsewhere, else the
    // session's text, else the system's). Return the error's HRESULT.
    HRESULT ReportVaultError(IVaultSessionPtr& session, const _com_error& error, const wchar_t* context);
    HRESULT ReportVaultError2(IVaultSession2Ptr& session, const _com_error& error, const wchar_t* context);

    // The vault status of a path's file; each output is filled only when its
    // pointer is not null. False when the file is not found (see
    // GetVaultFile) or a vault error was shown.
    bool GetFileStatus(const wchar_t* path, CString* name, CString* stateName, long* localVersion,
                       long* latestVersion, bool* checkedOut, bool* checkedOutHere, CString* checkedOutBy,
                       CString* computer, CString* checkedOutPath);
    // The check-out state of a path's file; with `versions`, its versions are
    // appended to that list (the caller deletes the records).
    FileLockState GetCheckOutState(const wchar_t* path, std::list<VersionInfo*>* versions);
    // True when `file` is checked out on this computer into `folder`. Vault
    // errors raise _com_error.
    bool IsCheckedOutHere(IVaultFilePtr file, IVaultItemPtr folder);

    // End of vault services

    // Modified-dates query (defined in workflows/)

    // The vault connection of an xref check for the drawing folder `folder`:
    // the logged-in session, its SQL interface, the session item's id and
    // the vault's root folder. Throws ResultCode 2 when no vault serves the
    // folder (text 3 shown first when the vault client cannot be created),
    // ResultCode 3 when the session lacks IVaultSessionInfo, and _com_error
    // for a failed vault call.
    std::unique_ptr<XrefVaultConnection> OpenXrefVaultConnection(const wchar_t* folder);
    // The batch that asks the vault below `rootFolder` for the modification
    // dates of `files` (never empty), with `id` the session item's id.
    static std::wstring BuildModifiedDatesSql(const wchar_t* rootFolder, int id, const VaultRelativePathSet& files);

    // End of modified-dates query

    // Drawing border update (defined in workflows/DrawingBorder.cpp)

    // The vault file, folder and session of the current drawing, with its
    // working database and full path, for a vault client of at least the
    // given version. Whatever is to be shown has been shown when the result
    // is negative.
    HRESULT GetBorderVaultDocument(IVaultDocumentPtr& document, IVaultFolderPtr& folder, IVaultSession2Ptr& session,
                                   AcDbDatabase*& database, _bstr_t& fileName, int minimumMajor, int minimumMinor);
    // Writes the card's values into the attributes of every mapped block's
    // references; one vault error ends the walk with one report.
    void UpdateBorderBlocks(IVaultSession2Ptr& session, AcDbDatabase* database, IVaultVariableMap** maps, long count,
                            bool currentOnly);
    void UpdateBlockReferences(AcDbBlockTableRecord* record, _bstr_t attributeName, IVaultVariableMap* map,
                               bool currentOnly, AcDbDatabase* database);
    void WriteBlockAttribute(AcDbBlockReference* reference, _bstr_t attributeName, _bstr_t value,
                             AcDbDatabase* database);

    // End of drawing border update

    // Fields, in this order: the destructor relies on members going in
    // reverse order (hidden window first, kept session last).

    // A vault session kept from initialisation until the application object is
    // destroyed; it only keeps one vault client object alive. Null when the
    // vault client could not be created.
    IVaultSessionPtr m_session;
    XRefContext* m_xrefContext = nullptr;
    EditorReactor* m_editorReactor = nullptr;
    DocManagerReactor* m_docManagerReactor = nullptr;
    // The xrefs opened for editing, with the drawings that attach them.
    XrefList m_xrefList;
    FloatWindow* m_floatWindow = nullptr;
    // True while a check-in waits for its drawing to be closed.
    bool m_checkInPending = false;
    // Full path of the drawing whose check-in waits.
    CString m_checkInFile;
    // Builds that close by the queued "_CLOSE ": true while "lock" waits for
    // its drawing to be closed before checking it out and opening it again.
    bool m_checkOutPending = false;
    // Full path of the drawing whose check-out waits.
    CString m_checkOutFile;
    // Its document, the DBMOD that "lock" cleared (0: the drawing was not
    // modified), and whether the command after "lock", its queued close, has
    // started and whether it has ended.
    AcApDocument* m_checkOutDocument = nullptr;
    short m_checkOutDbmod = 0;
    bool m_checkOutCloseStarted = false;
    bool m_checkOutCloseEnded = false;
    // The documents the edit warning has seen: true = warn at the next
    // change. An entry lives from the document's first notification until it
    // closes.
    PendingEditWarnings m_pendingEditWarnings;
#if QUARVEL_HAS_APPLICATION_FRAME
    // The host main window's application frame, as created (may be null); never released.
    AdApplicationFrame* m_appFrame = nullptr;
#endif
    // The hidden child of the host main window that runs the deferred
    // check-in and hears the queued close's end; its window lives from
    // OnInitApp to OnUnloadApp.
    CFakeWnd m_fakeWnd;

private:
    // Creates the kept vault session (any session held before is released first).
    void OpenKeptSession();
};

// The module's static application object.
extern QuarvelAcadApp theApp;

// Registers the add-in's 17 commands in the table's order (Commands.cpp).
void RegisterCommands(ArxMfcApp& app);
