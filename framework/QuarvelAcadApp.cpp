// The application object: initialisation, unload and the command frame.
#include "framework/QuarvelAcadApp.h"

#include <ole2.h>

#include "framework/RunningObject.h"
#include "framework/Reactors.h"
#include "framework/TranslatedTexts.h"
#include "workflows/SelectFile.h"
#include "ui/XRefContext.h"
#include "ui/FloatWindow.h"

QuarvelAcadApp::QuarvelAcadApp() : ArxMfcApp(CString("Quarvel"), 1, 1, 1) { m_fakeWnd.m_app = this; }

// Members go in reverse order of declaration, then the framework's part. The
// hidden window is destroyed here when unload did not do it, so that no
// message reaches it once the module's code is gone.
QuarvelAcadApp::~QuarvelAcadApp() {
    if (m_fakeWnd.IsWindow()) m_fakeWnd.DestroyWindow();
}

int QuarvelAcadApp::OnInitApp(void* appId) {
    m_xrefContext = new XRefContext;
    m_editorReactor = new EditorReactor(this);
    m_docManagerReactor = new DocManagerReactor(this);
    m_checkInPending = false;
    m_checkOutPending = false;
    m_checkOutCloseEnded = false;
#if QUARVEL_HAS_APPLICATION_FRAME
    m_appFrame = AdApplicationFrame::CreateInstance(m_mainWnd);
#endif
    RegisterCommands(*this);
    // The xref context menu is offered for block references.
    acedAddObjectContextMenu(AcDbBlockReference::desc(), m_xrefContext, appId);
    // The reactors hear of the host's documents from here on.
    if (AcEditor* editor = HostEditor())
        editor->addReactor(m_editorReactor);
    acDocManagerPtr()->addReactor(m_docManagerReactor);
    // The status window creates, fills and shows or hides itself.
    m_floatWindow = new FloatWindow(m_instance, m_mainWnd);
    // The hidden window for the deferred check-in: a child of the host main
    // window with the traits' styles, kept hidden.
    m_fakeWnd.Create(m_mainWnd);
    ::ShowWindow(m_fakeWnd, SW_HIDE);
    OpenKeptSession();
    // The check-out offer on files chosen in the host's file dialogs.
    acdbHostApplicationServices()->registerSelectFileCallback(m_appName, addin::SelectFileCallback, false, false);
    return 0;
}

int QuarvelAcadApp::OnUnloadApp() {
    // A check-out still waiting for its queued close is dropped: the drawing
    // gets back the modified flag "lock" cleared for it. A kQueuedCloseEnded
    // still on its way goes with the hidden window, destroyed below, and
    // would find nothing waiting.
    DropQueuedCheckOut();
    acdbHostApplicationServices()->registerSelectFileCallback(m_appName, addin::SelectFileCallback, true, false);
    acedRemoveObjectContextMenu(AcDbBlockReference::desc(), m_xrefContext);
    AcEditor* editor = HostEditor();
    if (editor != nullptr && m_editorReactor != nullptr)
        editor->removeReactor(m_editorReactor);
    if (m_docManagerReactor != nullptr)
        acDocManagerPtr()->removeReactor(m_docManagerReactor);
    delete m_xrefContext;
    m_xrefContext = nullptr;
    delete m_editorReactor;
    m_editorReactor = nullptr;
    delete m_docManagerReactor;
    m_docManagerReactor = nullptr;
    delete m_floatWindow;
    m_floatWindow = nullptr;
    // A deferred check-in still pending is dropped with the window, as is a
    // posted kQueuedCloseEnded: no message reaches the window once the
    // module's code is gone.
    if (m_fakeWnd.IsWindow()) m_fakeWnd.DestroyWindow();
    ReleaseLanguageStrings();
    return 0;
}

int QuarvelAcadApp::BeginCommand() {
    CoInitialize(nullptr);
    return 1;
}

void QuarvelAcadApp::EndCommand() { CoUninitialize(); }

void QuarvelAcadApp::OpenKeptSession() {
    m_session = nullptr;
    IVaultSession* session = nullptr;
    if (SUCCEEDED(CreateRunningObject(__uuidof(VaultConnection), __uuidof(IVaultSession),
                                      reinterpret_cast<void**>(&session))))
        m_session.Attach(session);
}
