// The two reactors through which the add-in hears of the host's documents.
// Both only forward: each notification they override goes, with its
// arguments unchanged, to one handler of the application object.
#pragma once
#include "arxheaders.h"

class QuarvelAcadApp;

class DocManagerReactor : public AcApDocManagerReactor {
public:
    explicit DocManagerReactor(QuarvelAcadApp* app) : m_app(app) {}
    // Does not remove the reactor from the host: the owner does that first.
    ~DocManagerReactor() override = default;

    DocManagerReactor(const DocManagerReactor&) = delete;
    DocManagerReactor& operator=(const DocManagerReactor&) = delete;

    void OnDocumentClosing(AcApDocument* document) override;     // -> ForgetDocument
    void OnDocumentClosed(const wchar_t* fileName) override;     // -> BeginDeferredCheckIn
    void OnDocumentSwitchedTo(AcApDocument* document) override;  // -> ReloadEditedXrefs
    void OnDocumentEvent(AcApDocument* document) override;       // -> CheckEditWarning

    QuarvelAcadApp* m_app;   // not owned
};

class EditorReactor : public AcEditorReactor {
public:
    explicit EditorReactor(QuarvelAcadApp* app) : m_app(app) {}
    ~EditorReactor() override = default;

    EditorReactor(const EditorReactor&) = delete;
    EditorReactor& operator=(const EditorReactor&) = delete;

    void saveComplete(AcDbDatabase* database, const wchar_t* fileName) override;   // -> OnDrawingSaved
    void commandWillStart(const wchar_t* globalName) override;                      // -> OnCommandWillStart
    void commandEnded(const wchar_t* globalName) override;                          // -> OnCommandEnded
    // Forwards to OnEditorNotification; nobody calls it.
    virtual void OnEditorNotification();

    QuarvelAcadApp* m_app;   // not owned
};

// The host's editor object, registered as "AcEditor" in the system registry;
// null when there is none or it is of another class.
AcEditor* HostEditor();
