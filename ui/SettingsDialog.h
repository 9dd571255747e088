// The settings dialog: whether to offer a check-out when a drawing that is not
// checked out is opened, whether to warn when a checked-in drawing is edited,
// whether to show the status window and the minutes between xref checks; it
// also shows the add-in's version.
#pragma once
#include <windows.h>
#include <atlwin.h>

#include "ui/resource.h"

class SettingsDialog : public CSimpleDialog<IDD_SETTINGS, TRUE> {
public:
    SettingsDialog(int autolock, int showStatusWindow, int editWarning, unsigned int minutes);
    ~SettingsDialog() override = default;

    SettingsDialog(const SettingsDialog&) = delete;
    SettingsDialog& operator=(const SettingsDialog&) = delete;

    // Run modally with DoModal(parent); the fields hold what the controls
    // showed when the dialog ended, whichever button ended it.

    BEGIN_MSG_MAP(SettingsDialog)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        COMMAND_RANGE_HANDLER(IDOK, IDNO, OnCloseCmd)
    END_MSG_MAP()

    LRESULT OnInitDialog(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);
    LRESULT OnCloseCmd(WORD code, WORD id, HWND control, BOOL& handled);

    // The version line's number: the version literal with points for commas.
    static CString AddinVersionText();

    int m_autolock;
    int m_editWarning;
    int m_showStatusWindow;
    unsigned int m_minutes;
};
