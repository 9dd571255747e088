// Watches the dialog windows created on the runner's thread, so that a modal
// dialog that ends by itself (one that does its work and ends while it is
// initialised, say) appears in the transcript too. The modal-window driver
// sees only dialogs activated while their owner is disabled.
#pragma once
#include <windows.h>
#include <map>
#include <string>
#include <vector>

namespace runner {

// How the transcript names a dialog: by its caption; one without a caption
// (empty, or the "Dialog" a new dialog resource gets before anyone writes
// one) by its template when that is known: "template 119 of QuarvelAcad.arx".
std::wstring DialogName(const std::wstring& caption, int templateId, const std::wstring& module);

class DialogWatcher {
public:
    DialogWatcher();
    ~DialogWatcher();
    DialogWatcher(const DialogWatcher&) = delete;
    DialogWatcher& operator=(const DialogWatcher&) = delete;

    // Captions of the modal dialogs that ended without the modal-window
    // driver seeing them (never activated, or activated only once their
    // owner was enabled again), in the order they ended.
    const std::vector<std::wstring>& EndedUnseen() const { return m_endedUnseen; }

private:
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam);

    HHOOK m_hook = nullptr;
    std::map<HWND, std::wstring> m_unseen;   // dialogs alive that the driver has not seen -> caption
    std::vector<std::wstring> m_endedUnseen;
};

} // namespace runner
