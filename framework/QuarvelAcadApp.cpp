// The application object: initialisation, unload and the command frame.
#include "framework/QuarvelAcadApp.h"

#include <ole2.h>

#include "framework/RunningObject.h"
#include "framework/TranslatedTexts.h"

QuarvelAcadApp::QuarvelAcadApp() : ArxMfcApp(CString("Quarvel"), 1, 1, 1) {}

// Members go in reverse order of declaration, then the framework's part.
QuarvelAcadApp::~QuarvelAcadApp() = default;

int QuarvelAcadApp::OnInitApp(void* appId) {
    m_checkInPending = false;
    RegisterCommands(*this);
    OpenKeptSession();
    return 0;
}

int QuarvelAcadApp::OnUnloadApp() {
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
