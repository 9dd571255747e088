// The hidden child window of the host main window that runs a deferred
// check-in: the check-in of a drawing has to wait until AutoCAD has closed it,
// so the document-closed notification keeps what the check-in needs here and
// posts kDeferredCheckIn; the check-in runs once Windows delivers it.
#pragma once
#include <windows.h>
#include <comsupport.h>
#include <atlwin.h>

class CFakeWnd : public CWindowImpl<CFakeWnd, CWindow, CControlWinTraits> {
public:
    // Posted with wParam 0 and lParam 0 to run the check-in.
    enum : UINT { kDeferredCheckIn = WM_USER + 10101 };

    CFakeWnd() = default;
    // Releases the kept folder and file name; the window is not destroyed
    // here (its owner destroys it).
    ~CFakeWnd() override = default;

    CFakeWnd(const CFakeWnd&) = delete;
    CFakeWnd& operator=(const CFakeWnd&) = delete;

    BEGIN_MSG_MAP(CFakeWnd)
        MESSAGE_HANDLER(kDeferredCheckIn, OnDeferredCheckIn)
    END_MSG_MAP()

    // Runs the verb "Unlock" on m_fileName in m_folder with m_parent as the
    // owner. The fields keep their values afterwards, so every delivery runs
    // the check-in again. Returns 0; nothing it raises leaves it.
    LRESULT OnDeferredCheckIn(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);

    // Kept for the check-in; written just before kDeferredCheckIn is posted.
    _bstr_t m_fileName;          // the file's name as its vault folder knows it
    IShellFolderPtr m_folder;    // the vault folder's shell folder (may be null)
    HWND m_parent = nullptr;     // owner of the check-in: the host main window
};
