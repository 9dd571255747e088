// The add-in's one application object.
#pragma once
#include "framework/ArxMfcApp.h"
#include "vault/VaultClient.h"

class AcApDocument;
class XRefContext;
class EditorReactor;
class DocManagerReactor;
class FloatWindow;
class AdApplicationFrame;

// Result of the xref check against the vault (0 to 4).
enum XrefCheckResult : int;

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

    // Vault services (defined in vault/)

    // End of vault services

    // Fields, in this order: the destructor relies on members going in
    // reverse order (hidden window first, kept session last).

    // A vault session kept from initialisation until the application object is
    // destroyed; it only keeps one vault client object alive. Null when the
    // vault client could not be created.
    IVaultSessionPtr m_session;
    XRefContext* m_xrefContext = nullptr;
    EditorReactor* m_editorReactor = nullptr;
    DocManagerReactor* m_docManagerReactor = nullptr;
    FloatWindow* m_floatWindow = nullptr;
    // True while a check-in waits for its drawing to be closed.
    bool m_checkInPending = false;
    // Full path of the drawing whose check-in waits.
    CString m_checkInFile;
    // The host main window's application frame, as created (may be null); never released.
    AdApplicationFrame* m_appFrame = nullptr;

private:
    // Creates the kept vault session (any session held before is released first).
    void OpenKeptSession();
};

// The module's static application object.
extern QuarvelAcadApp theApp;

// Registers the add-in's 17 commands in the table's order (Commands.cpp).
void RegisterCommands(ArxMfcApp& app);
