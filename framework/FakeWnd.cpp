// The deferred check-in of the current drawing, and the end of the close
// that "lock" queued.
#include "framework/FakeWnd.h"

#include "framework/AppMessageBox.h"
#include "framework/ExceptionBarrier.h"
#include "framework/QuarvelAcadApp.h"
#include "framework/TranslatedTexts.h"
#include "ui/RunMenuCmd.h"
#include "vault/VaultErrorMessages.h"

LRESULT CFakeWnd::OnDeferredCheckIn(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled)
{
    // This runs from a window procedure inside the host's message loop:
    // nothing may leave it.
    try {
        if (!m_folder || m_fileName.length() == 0) {
            // Without the vault folder's shell folder, or without a file
            // name to hand it, the verb cannot run.
            AppMessageBox(TranslateText(Txt::CheckInError), MB_OK | MB_ICONINFORMATION);
            return 0;
        }
        IShellFolderPtr folder(m_folder);
        RunMenuCmd run(folder, m_fileName, L"Unlock");
        folder = nullptr;   // the dialog holds its own reference
        // A dialog that cannot be created ran nothing: the drawing is closed
        // and still checked out.
        if (run.DoModal(m_parent) == -1)
            AppMessageBox(TranslateText(Txt::CheckInError), MB_OK | MB_ICONINFORMATION);
    } catch (const _com_error& error) {
        try {
            _bstr_t detail;
            GetErrorMessage(error.Error(), detail);
            AppMessageBox(TranslateText(Txt::CheckInError) + L"\n" + detail, MB_OK | MB_ICONINFORMATION);
        } catch (...) {
        }
    } catch (...) {
    }
    return 0;
}

LRESULT CFakeWnd::OnQueuedCloseEnded(UINT, WPARAM, LPARAM, BOOL&)
{
    // From the host's message loop, like the check-in: behind the barrier.
    if (m_app != nullptr)
        RunBehindBarrier([this] { m_app->OnQueuedCloseEnded(); });
    return 0;
}
