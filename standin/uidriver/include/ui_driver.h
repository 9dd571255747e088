// Drives the modal windows (message boxes and dialogs) that code under test
// shows on the current thread: records what they show and answers them.
// Used by the tests and by the stand-in host's runner.
#pragma once
#include <windows.h>
#include <functional>
#include <memory>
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
    int answer = 0;   // the button id the driver pressed (IDOK, IDYES, ...): what the box returned
    bool answeredByTimeout = false;
    bool closed = false;   // the box is gone; until then `answer` is not known (0)
    size_t sequence = 0;   // place among all the modal windows the driver saw (boxes and dialogs)
};

struct DialogSeen {
    std::wstring caption;   // the dialog's title when it was activated
    int templateId = 0;     // the dialog resource it was made from (DialogTemplateId), 0 when unknown
    std::wstring templateModule;   // the file name of the module that holds that resource
    HWND owner = nullptr;
    bool answeredByTimeout = false;   // ended by the driver with IDCANCEL
    size_t sequence = 0;   // place among all the modal windows the driver saw (boxes and dialogs)
};

// While alive, watches the modal windows created on this thread (WH_CBT hook).
// A modal window is a dialog-class window (#32770) that, when first activated,
// has no owner or a disabled owner (a modal loop disables its owner; a
// modeless dialog over an enabled owner is left alone). A message box is such
// a window created by the system's message box (its text is the static
// control 0xFFFF).
//
// Each message box takes the next queued answer; each dialog runs the next
// queued action inside its own modal loop (from a thread timer started when
// the dialog is first activated). A message box whose queued answer is not
// one of its buttons, or with nothing queued, is closed with its safe button
// (IDCANCEL, else IDNO, else IDOK); with nothing queued that happens after
// `timeoutMs` and is marked answeredByTimeout. A dialog still open `timeoutMs`
// after its activation is ended with IDCANCEL and marked answeredByTimeout,
// so that a test never hangs.
//
// One driver per thread is active: a newer one takes over until it goes.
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

    // Called when a modal window is first seen, before it is recorded and
    // answered (a reader that writes events in order writes what came before).
    void OnWindowSeen(std::function<void()> listener);

    const std::vector<MessageBoxSeen>& MessageBoxes() const;
    const std::vector<DialogSeen>& Dialogs() const;
    // Queued answers and actions not used yet.
    size_t PendingAnswers() const;

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

// Clicks a dialog button (BN_CLICKED through WM_COMMAND, as a click would).
void ClickButton(HWND dialog, int controlId);

// The whole text of a window (its caption, or a control's text).
std::wstring WindowText(HWND window);

// Text of a dialog's control (GetDlgItemTextW), for checks inside an action.
std::wstring ControlText(HWND dialog, int controlId);

// Selects row `row` (0 = the first) of the list view control `controlId` of
// the dialog as a click on it does: the row becomes the only selected one,
// focused, and the selection mark. False when there is no such list view or row.
bool SelectListRow(HWND dialog, int controlId, int row);

// The texts of a list view's rows, one entry per row, its columns' texts
// each; `selected` gets whether each row is selected.
std::vector<std::vector<std::wstring>> ListRows(HWND list, std::vector<bool>* selected = nullptr);

// The id of the dialog resource (RT_DIALOG, DIALOG or DIALOGEX) that `dialog`
// was made from: the one template of the dialog's instance module whose
// controls have the ids of the dialog's own child windows. 0 when no template
// or more than one matches (a dialog from an in-memory template has none).
// `module` gets the file name of the instance module when one is found.
int DialogTemplateId(HWND dialog, std::wstring* module = nullptr);

} // namespace uidriver
