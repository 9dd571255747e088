// The barrier at every place where the host or Windows calls into the add-in
// (entry points, reactor notifications, callbacks, window and dialog
// procedures): nothing may leave it. A COM error is shown with the text of its
// HRESULT over the host's main window; anything else is dropped.
#pragma once
#include <comdef.h>

// Shows the text of the error's HRESULT in a message box; never throws.
void ShowComError(const _com_error& error) noexcept;

// Runs `body` behind the barrier; true when it ran to its end.
template <class Body>
bool RunBehindBarrier(Body&& body) noexcept
{
    try {
        body();
        return true;
    } catch (const _com_error& error) {
        ShowComError(error);
    } catch (...) {
    }
    return false;
}
