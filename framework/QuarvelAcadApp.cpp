// The application object: initialisation, unload and the command frame.
#include "framework/QuarvelAcadApp.h"

#include <ole2.h>

#include "framework/TranslatedTexts.h"

namespace {
// CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER
constexpr DWORD kAnyServer = 0x17;
} // namespace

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
    IUnknown* unknown = nullptr;
    HRESULT hr = CoCreateInstance(__uuidof(VaultConnection), nullptr, kAnyServer, IID_IUnknown,
                                  reinterpret_cast<void**>(&unknown));
    if (FAILED(hr) || !unknown) return;
    if (SUCCEEDED(OleRun(unknown))) {
        IVaultSession* session = nullptr;
        if (SUCCEEDED(unknown->QueryInterface(__uuidof(IVaultSession), reinterpret_cast<void**>(&session))))
            m_session.Attach(session);
    }
    unknown->Release();
}
