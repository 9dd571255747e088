// The host's application frame (quick-access toolbar of its main window).
#pragma once
#include "acrx.h"

// One frame object per host session; the host owns it (nobody deletes it).
// Hosts before release 19 have no application frame: the class is not
// declared there, so a module that names it does not build for them.
#if ACADSTANDIN_RELEASE >= 19
class ACADSTANDIN_API AdApplicationFrame {
public:
    // The frame of the main window; null when the host has none
    // (acadhost::SetApplicationFrameAvailable(false)) or for another window.
    static AdApplicationFrame* CreateInstance(HWND mainWindow);
    bool IsQuickAccessToolBarVisible() const;
    void ShowQuickAccessToolBar(bool show);

private:
    AdApplicationFrame() = default;
    friend struct AdApplicationFrameAccess;
};
#endif
