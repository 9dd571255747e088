// The get-version dialog: lists every version of one vault file with its
// comment and lets the user pick the version to get. It only reads the vault,
// once, when it opens.
#pragma once
#include <windows.h>
#include <commctrl.h>
#include <atlwin.h>

#include "ui/resource.h"

class GetVersionDialog : public CSimpleDialog<IDD_GETVERSION, TRUE> {
public:
    // Keeps a copy of `fileName` (the full path of the file whose versions are
    // listed); no version chosen yet.
    explicit GetVersionDialog(const wchar_t* fileName);
    ~GetVersionDialog() override = default;

    GetVersionDialog(const GetVersionDialog&) = delete;
    GetVersionDialog& operator=(const GetVersionDialog&) = delete;

    // Run modally with DoModal(parent): IDOK or IDCANCEL, then read m_version.

    BEGIN_MSG_MAP(GetVersionDialog)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        COMMAND_RANGE_HANDLER(IDOK, IDNO, OnCloseCmd)
        NOTIFY_HANDLER(IDC_GETVERSION_LIST, LVN_ITEMACTIVATE, OnItemActivate)
    END_MSG_MAP()

    LRESULT OnInitDialog(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);
    LRESULT OnCloseCmd(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnItemActivate(int controlId, LPNMHDR header, BOOL& handled);

    // Stores the item data of the list's selection mark (the row the user
    // last selected) in m_version; leaves it as it is when no row was ever
    // selected.
    void StoreSelectedVersion();

    // The version of the row chosen when the dialog closed; 0 when none was.
    int m_version = 0;
    CString m_fileName;

private:
    // Fills the list with the file's versions, in the vault's order.
    void FillVersions(HWND list);
};
