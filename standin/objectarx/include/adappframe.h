// The host's application frame (quick-access toolbar of its main window).
#pragma once
#include "acrx.h"

// One frame object per host session; the host owns it (nobody deletes it).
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
