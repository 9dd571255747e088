// Drives the modal windows (message boxes and dialogs) that code under test
// shows on the current thread: records what they show and answers them.
// Used by the tests and by the stand-in host's runner.
#pragma once
#include <windows.h>
#include <functional>
#include <string>
#include <vector>

namespace uidriver {

struct MessageBoxSeen {
    std::wstring caption;
    std::wstring text;
    HWND owner = nullptr;
    // MB_OK, MB_OKCANCEL, MB_YESNO, MB_YESNOCANCEL, ... as read from the box's buttons.
    UINT buttons = 0;
    // MB_ICONINFORMATION, MB_ICONQUESTION, MB_ICONWARNING, MB_ICONERROR or 0, as read from the box.
    UINT icon = 0;
    int answer = 0;   // the button id the driver pressed (IDOK, IDYES, ...)
    bool answeredByTimeout = false;
};

struct DialogSeen {
    std::wstring caption;
    int templateId = 0;   // resource id of the dialog template when it can be told, else 0
    HWND owner = nullptr;
    bool answeredByTimeout = false;
};

// While alive, watches the modal windows created on this thread (WH_CBT hook).
// Each message box takes the next queued answer; each dialog runs the next
// queued action inside its own modal loop. A modal window with nothing queued
// is closed after `timeoutMs` (IDCANCEL, or the box's only button) and marked
// answeredByTimeout, so that a test never hangs.
class ModalDriver {
public:
    explicit ModalDriver(DWORD timeoutMs = 5000);
    ~ModalDriver();
    ModalDriver(const ModalDriver&) = delete;
    ModalDriver& operator=(const ModalDriver&) = delete;

    void AnswerMessageBox(int buttonId);
    // The action gets the dialog window; it must end the dialog (EndDialog or a
    // click on a button) or the timeout does.
    void HandleDialog(std::function<void(HWND dialog)> action);

    const std::vector<MessageBoxSeen>& MessageBoxes() const;
    const std::vector<DialogSeen>& Dialogs() const;
    // Queued answers and actions not used yet.
    size_t PendingAnswers() const;
};

// Clicks a dialog button (BN_CLICKED through WM_COMMAND, as a click would).
void ClickButton(HWND dialog, int controlId);

} // namespace uidriver
