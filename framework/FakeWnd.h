// The hidden child window of the host main window that runs what has to wait
// until the host is idle again. The deferred check-in: the check-in of a
// drawing has to wait until the host has closed it, so the document-closed
// notification keeps what the check-in needs here and posts kDeferredCheckIn;
// the check-in runs once Windows delivers it. The queued close's end: see
// kQueuedCloseEnded.
#pragma once
#include <windows.h>
#include <comsupport.h>
#include <atlwin.h>

class QuarvelAcadApp;

class CFakeWnd : public CWindowImpl<CFakeWnd, CWindow, CControlWinTraits> {
public:
    enum : UINT {
        // Posted with wParam 0 and lParam 0 to run the check-in.
        kDeferredCheckIn = WM_USER + 10101,
        // Posted with wParam 0 and lParam 0 when the close that "lock" queued
        // has ended: once delivered, the host has closed that drawing or will
        // not, and m_app decides what becomes of the waiting check-out.
        kQueuedCloseEnded = WM_USER + 10103,
    };

    CFakeWnd() = default;
    // Releases the kept folder and file name; the window is not destroyed
    // here (its owner destroys it).
    ~CFakeWnd() override = default;

    CFakeWnd(const CFakeWnd&) = delete;
    CFakeWnd& operator=(const CFakeWnd&) = delete;

    BEGIN_MSG_MAP(CFakeWnd)
        MESSAGE_HANDLER(kDeferredCheckIn, OnDeferredCheckIn)
        MESSAGE_HANDLER(kQueuedCloseEnded, OnQueuedCloseEnded)
    END_MSG_MAP()

    // Runs the verb "Unlock" on m_fileName in m_folder with m_parent as the
    // owner. The fields keep their values afterwards, so every delivery runs
    // the check-in again. Returns 0; nothing it raises leaves it.
    LRESULT OnDeferredCheckIn(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);
    // Hands the queued close's end to m_app (nothing without one). Returns 0;
    // nothing it raises leaves it.
    LRESULT OnQueuedCloseEnded(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);

    // Kept for the check-in; written just before kDeferredCheckIn is posted.
    _bstr_t m_fileName;          // the file's name as its vault folder knows it
    IShellFolderPtr m_folder;    // the vault folder's shell folder (may be null)
    HWND m_parent = nullptr;     // owner of the check-in: the host main window
    // The application object that owns this window (not owned; null: none).
    QuarvelAcadApp* m_app = nullptr;
};
