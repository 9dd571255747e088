// The properties dialog: where one vault file lies locally, its local and
// latest version, who holds its check-out on which computer and folder, and
// its workflow state.
#pragma once
#include <windows.h>
#include <atlwin.h>

#include "ui/resource.h"

class PropertiesDialog : public CSimpleDialog<IDD_PROPERTIES, TRUE> {
public:
    PropertiesDialog(const wchar_t* name, const wchar_t* location, int localVersion, int latestVersion,
                     const wchar_t* checkedOutBy, const wchar_t* checkedOutIn, const wchar_t* workflowState);
    ~PropertiesDialog() override = default;

    PropertiesDialog(const PropertiesDialog&) = delete;
    PropertiesDialog& operator=(const PropertiesDialog&) = delete;

    // Run modally with DoModal(parent).

    BEGIN_MSG_MAP(PropertiesDialog)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        COMMAND_RANGE_HANDLER(IDOK, IDNO, OnCloseCmd)
    END_MSG_MAP()

    LRESULT OnInitDialog(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);
    LRESULT OnCloseCmd(WORD code, WORD id, HWND control, BOOL& handled);

    CString m_name;
    CString m_location;
    CString m_checkedOutBy;
    CString m_checkedOutIn;
    CString m_workflowState;
    int m_localVersion;
    int m_latestVersion;
};
