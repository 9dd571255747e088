// Application layer of the stand-in AutoCAD host: documents, the document
// manager and its reactors.
#pragma once
#include "acdb.h"

class AcApDocument;

namespace AcAp {
enum DocLockMode {
    kNone = 0x00,
    kAutoWrite = 0x01,
    kNotLocked = 0x02,
    kWrite = 0x04,
    kProtectedAutoWrite = 0x14,
    kRead = 0x20,
    kXWrite = 0x40,
};
}

// One open drawing.
class ACADSTANDIN_API AcApDocument : public AcRxObject {
public:
    static AcRxClass* desc();
    AcRxClass* isA() const override;
    // Full path of the drawing file as it was opened or last saved under;
    // empty for a drawing that was never saved.
    virtual const wchar_t* fileName() const = 0;
    // The name shown in the window title: the file name without its folder,
    // or "DrawingN.dwg" for a drawing never saved.
    virtual const wchar_t* docTitle() const = 0;
    virtual AcDbDatabase* database() const = 0;
    // True when the drawing was opened read-only.
    virtual bool isReadOnly() const = 0;
};

// Walks the open documents in the order they were opened. The caller deletes it.
class ACADSTANDIN_API AcApDocumentIterator {
public:
    virtual ~AcApDocumentIterator();
    virtual bool done() const = 0;
    virtual void step() = 0;
    virtual AcApDocument* document() = 0;
};

// Notifications of the document manager. The base versions do nothing.
// The reactor stays the caller's: the host never deletes it.
class ACADSTANDIN_API AcApDocManagerReactor : public AcRxObject {
public:
    static AcRxClass* desc();
    AcRxClass* isA() const override;
#if ACADSTANDIN_RELEASE >= 19
    // Not in the base before acdb19: there every later slot sits one place
    // further to the front.
    virtual void documentCreateStarted(AcApDocument* document);
#endif
    virtual void documentCreated(AcApDocument* document);
    // The document is about to be closed; it is still valid.
    virtual void OnDocumentClosing(AcApDocument* document);
    // The document has been closed; only its file name is left (empty for a
    // drawing never saved).
    virtual void OnDocumentClosed(const wchar_t* fileName);
    virtual void documentCreateCanceled(AcApDocument* document);
    virtual void documentLockModeWillChange(AcApDocument* document);
    virtual void documentLockModeChangeVetoed(AcApDocument* document);
    virtual void documentLockModeChanged(AcApDocument* document);
    virtual void documentBecameCurrent(AcApDocument* document);
    virtual void documentToBeActivated(AcApDocument* document);
    virtual void documentToBeDeactivated(AcApDocument* document);
    virtual void documentActivationModified(bool activation);
    // The document has become the active one; its database is already the
    // working database.
    virtual void OnDocumentSwitchedTo(AcApDocument* document);
    // The document's database was changed: sent after each command that
    // changed it (when the command has ended) and after each edit made
    // outside a command.
    virtual void OnDocumentEvent(AcApDocument* document);
};

typedef void (*AcApApplicationContextFunction)(void* data);

class ACADSTANDIN_API AcApDocManager : public AcRxObject {
public:
    static AcRxClass* desc();
    AcRxClass* isA() const override;

    // The document whose context is current (commands run in it).
    virtual AcApDocument* curDocument() const = 0;
    // The document active in the host's window.
    virtual AcApDocument* mdiActiveDocument() const = 0;
    // The open document whose database it is; null for any other database.
    virtual AcApDocument* document(const AcDbDatabase* database) const = 0;
    virtual int documentCount() const = 0;
    // A new iterator over the open documents; the caller deletes it.
    virtual AcApDocumentIterator* newAcApDocumentIterator() = 0;
    // True while an application-context command or function runs, and when no
    // command runs at all.
    virtual bool isApplicationContext() const = 0;

    // Makes the document current (and active when asked).
    virtual Acad::ErrorStatus setCurDocument(AcApDocument* document, AcAp::DocLockMode mode = AcAp::kNone,
                                             bool activate = false) = 0;
    virtual Acad::ErrorStatus activateDocument(AcApDocument* document, bool passScript = false) = 0;

    // Queues the string for the document. The host runs it later, when it is
    // idle, as typed input of its own: first the document is made active
    // (activate true), then the items run; a leading ESC cancels, a blank or
    // newline ends each item, and items after a command's name answer its
    // prompts. With echo true the string shows on the command line.
    virtual Acad::ErrorStatus sendStringToExecute(AcApDocument* document, const wchar_t* text, bool activate = true,
                                                  bool wrapUpInactiveDoc = false, bool echoString = true) = 0;

    // Closes the document. Asked from a command running in that document, the
    // close happens when the command has ended.
    virtual Acad::ErrorStatus closeDocument(AcApDocument* document) = 0;
    // Close and open from the application context, synchronously. A document
    // command gets eNotApplicable. The opened document becomes the active one.
    virtual Acad::ErrorStatus appContextCloseDocument(AcApDocument* document) = 0;
    virtual Acad::ErrorStatus appContextOpenDocument(const wchar_t* fileName) = 0;
    // Runs the function in the application context before returning.
    virtual void executeInApplicationContext(AcApApplicationContextFunction function, void* data) const = 0;

    virtual void addReactor(AcApDocManagerReactor* reactor) = 0;
    virtual void removeReactor(AcApDocManagerReactor* reactor) = 0;
};

extern "C" {
ACADSTANDIN_API AcApDocManager* acDocManagerPtr();
}

// Locks the document of a database (by default the working one) for as long
// as it lives, and unlocks it when destroyed. lockStatus tells whether the
// lock was taken: eOk, eNoDocument when the database has no open document
// (or there is none), or the status a test asked for (acadhost::FailDocLock).
class ACADSTANDIN_API AcAxDocLock {
public:
    enum DocLockType { kNormal = 0, kCurDocSwitch = 1 };
    AcAxDocLock();
    explicit AcAxDocLock(AcDbDatabase* database, DocLockType type = kNormal);
    ~AcAxDocLock();
    AcAxDocLock(const AcAxDocLock&) = delete;
    AcAxDocLock& operator=(const AcAxDocLock&) = delete;
    Acad::ErrorStatus lockStatus() const;

private:
    void Lock(AcDbDatabase* database, DocLockType type);
    AcApDocument* m_document = nullptr;
    Acad::ErrorStatus m_status = Acad::eNoDocument;
};
