// The add-in's command table, the entry points AutoCAD calls for each command,
// and the bodies of "install" and "uninstall".
#include <windows.h>
#include <comdef.h>

#include "arxheaders.h"
#include "framework/AppMessageBox.h"
#include "framework/Commands.h"
#include "framework/ExceptionBarrier.h"
#include "framework/HostRelease.h"
#include "framework/QuarvelAcadApp.h"
#include "framework/TranslatedTexts.h"
#include "vault/VaultErrorMessages.h"

namespace {

// Host command flags: a plain modal command; one that keeps the pickfirst and
// grip selection; one that runs in the application context.
constexpr int kModal = ACRX_CMD_MODAL;
constexpr int kUsePickSet = ACRX_CMD_USEPICKSET;
constexpr int kSession = ACRX_CMD_SESSION;

// The frame around every command body: COM is initialised for the command and
// uninitialised after it, whatever the body does. Nothing the body throws gets
// past the frame into AutoCAD: a COM error is shown with the text of its
// HRESULT, anything else is dropped.
void RunInCommandFrame(void (*body)(QuarvelAcadApp& app)) {
    ArxMfcApp* app = ArxMfcApp::s_pApp;
    if (!app->BeginCommand()) return;
    RunBehindBarrier([&] { body(*static_cast<QuarvelAcadApp*>(app)); });
    ArxMfcApp::s_pApp->EndCommand();
}

// The document of the working database, for the commands that AutoCAD runs in
// the application context. Null when there is no working database.
bool WorkingDocument(AcApDocument*& document) {
    AcDbDatabase* database = acdbHostApplicationServices()->workingDatabase();
    if (!database) return false;
    document = acDocManagerPtr()->document(database);
    return true;
}

void CmdInstall() { RunInCommandFrame([](QuarvelAcadApp& app) { app.Install(); }); }
void CmdUninstall() { RunInCommandFrame([](QuarvelAcadApp& app) { app.Uninstall(); }); }
void CmdUpdate() { RunInCommandFrame([](QuarvelAcadApp& app) { app.UpdateDrawingBorder(false); }); }
void CmdUpdateCurrent() { RunInCommandFrame([](QuarvelAcadApp& app) { app.UpdateDrawingBorder(true); }); }
void CmdLockXref() { RunInCommandFrame([](QuarvelAcadApp& app) { app.LockXrefs(true); }); }
void CmdUnlockXref() { RunInCommandFrame([](QuarvelAcadApp& app) { app.LockXrefs(false); }); }
void CmdLock() { RunInCommandFrame([](QuarvelAcadApp& app) { app.CheckOutCurrentDrawing(false); }); }
void CmdLockSilent() { RunInCommandFrame([](QuarvelAcadApp& app) { app.CheckOutCurrentDrawing(true); }); }
void CmdUnlock() { RunInCommandFrame([](QuarvelAcadApp& app) { app.CheckInCurrentDrawing(); }); }
void CmdGetXrefVersion() { RunInCommandFrame([](QuarvelAcadApp& app) { app.ChooseXrefVersion(); }); }
void CmdGetXrefVer2() { RunInCommandFrame([](QuarvelAcadApp& app) { app.GetXrefVersionByNumber(); }); }
void CmdEditXref() { RunInCommandFrame([](QuarvelAcadApp& app) { app.EditXref(); }); }
void CmdGetLatestXrefs() { RunInCommandFrame([](QuarvelAcadApp& app) { app.CheckLatestXrefs(true); }); }
void CmdSettings() { RunInCommandFrame([](QuarvelAcadApp& app) { app.EditSettings(); }); }
void CmdProperties() { RunInCommandFrame([](QuarvelAcadApp& app) { app.ShowProperties(); }); }
void CmdTellLockedElsewhere() {
    RunInCommandFrame([](QuarvelAcadApp& app) {
        AcApDocument* document = nullptr;
        if (WorkingDocument(document)) app.TellLockedElsewhere(document);
    });
}
void CmdAskLock() {
    RunInCommandFrame([](QuarvelAcadApp& app) {
        AcApDocument* document = nullptr;
        if (WorkingDocument(document)) app.AskLock(document);
    });
}

struct CommandRow {
    const char* word;
    int flags;
    AcRxFunctionPtr entryPoint;
};

// In the order of registration.
const CommandRow kCommands[] = {
    {"install", kModal, CmdInstall},
    {"uninstall", kModal, CmdUninstall},
    {"update", kModal, CmdUpdate},
    {"updatecurrent", kModal, CmdUpdateCurrent},
    {"lockxref", kUsePickSet, CmdLockXref},
    {"unlockxref", kUsePickSet, CmdUnlockXref},
    {"lock", kSession, CmdLock},
    {"locksilent", kSession, CmdLockSilent},
    {"unlock", kUsePickSet, CmdUnlock},
    {"getxrefversion", kUsePickSet, CmdGetXrefVersion},
    {"getxrefver2", kUsePickSet, CmdGetXrefVer2},
    {"editxref", kUsePickSet, CmdEditXref},
    {"getlatestxrefs", kModal, CmdGetLatestXrefs},
    {"settings", kModal, CmdSettings},
    {"properties", kUsePickSet, CmdProperties},
    {"telllockedelsewhere", kSession, CmdTellLockedElsewhere},
    {"asklock", kSession, CmdAskLock},
};

// Name under which AutoCAD loads the add-in at its start-up.
const wchar_t kStartupAppName[] = L"QuarvelACAD";


} // namespace

CString OwnCommandString(const wchar_t* word, bool cancelRunning) {
    CString text;
    if (cancelRunning) text += L'\x1B';
    text += L'_';
    text += ArxMfcApp::s_pApp->m_appName;
    text += L'_';
    text += word;
    text += L' ';
    return text;
}

Acad::ErrorStatus SendCommandString(AcApDocument* document, const CString& commandString) {
    return acDocManagerPtr()->sendStringToExecute(document, commandString, true, false, true);
}

void RegisterCommands(ArxMfcApp& app) {
    for (const CommandRow& row : kCommands) {
        CString word(row.word);
        app.AddCommand(word, word, row.entryPoint, row.flags);
    }
}

void QuarvelAcadApp::Install() {
    wchar_t modulePath[MAX_PATH] = {};
    GetModuleFileNameW(m_instance, modulePath, MAX_PATH);
    modulePath[MAX_PATH - 1] = L'\0';

    AcadAppInfo info;
    info.setAppName(kStartupAppName);
    info.setModuleName(modulePath);
    info.setLoadReason(AcadApp::kOnAutoCADStartup);   // loaded when AutoCAD starts
    if (WriteStartupRegistration(info) != 0)
        acedPrompt(TranslateText(Txt::RegisterFailed));
    else
        acedPrompt(TranslateText(Txt::Registered));
}

void QuarvelAcadApp::Uninstall() {
    if (UnregisterStartupApp(kStartupAppName) != 0)
        acedPrompt(TranslateText(Txt::UnregisterFailed));
    else
        acedPrompt(TranslateText(Txt::Unregistered));
}
