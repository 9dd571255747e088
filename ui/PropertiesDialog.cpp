// The properties dialog.
#include "ui/PropertiesDialog.h"

#include "framework/TranslatedTexts.h"

// Each text is copied into a member CString, so the caller's buffers need not outlive the dialog.
PropertiesDialog::PropertiesDialog(const wchar_t* name, const wchar_t* location, int localVersion, int latestVersion,
                                   const wchar_t* checkedOutBy, const wchar_t* checkedOutIn,
                                   const wchar_t* workflowState)
    : m_name(name), m_location(location), m_checkedOutBy(checkedOutBy), m_checkedOutIn(checkedOutIn),
      m_workflowState(workflowState), m_localVersion(localVersion), m_latestVersion(latestVersion)
{
}

LRESULT PropertiesDialog::OnInitDialog(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled)
{
    // The base handler centres the dialog over its owner before the texts are set.
    CSimpleDialog::OnInitDialog(message, wParam, lParam, handled);
    // Nothing may leave a dialog procedure: a failure leaves the dialog as far
    // as it got.
    try {
        CString title;
        // The translated format receives the file's name, so the title reads as the format text
        // with m_name in its place.
        title.Format(static_cast<const wchar_t*>(TranslateFormat(Txt::PropertiesTitle)),
                     static_cast<const wchar_t*>(m_name));
        ::SetWindowTextW(m_hWnd, title);

        ::SetDlgItemTextW(m_hWnd, IDC_PROPERTIES_LOCATION_LABEL, TranslateText(Txt::PropertiesLocation));
        ::SetDlgItemTextW(m_hWnd, IDC_PROPERTIES_LOCALVERSION_LABEL, TranslateText(Txt::PropertiesLocalVersion));
        ::SetDlgItemTextW(m_hWnd, IDC_PROPERTIES_LATESTVERSION_LABEL, TranslateText(Txt::PropertiesLatestVersion));
        ::SetDlgItemTextW(m_hWnd, IDC_PROPERTIES_CHECKEDOUTBY_LABEL, TranslateText(Txt::PropertiesCheckedOutBy));
        ::SetDlgItemTextW(m_hWnd, IDC_PROPERTIES_CHECKEDOUTIN_LABEL, TranslateText(Txt::PropertiesCheckedOutIn));
        ::SetDlgItemTextW(m_hWnd, IDC_PROPERTIES_STATE_LABEL, TranslateText(Txt::PropertiesWorkflowState));
        ::SetDlgItemTextW(m_hWnd, IDOK, TranslateText(Txt::ButtonOk));

        ::SetDlgItemTextW(m_hWnd, IDC_PROPERTIES_LOCATION, m_location);
        ::SetDlgItemTextW(m_hWnd, IDC_PROPERTIES_CHECKEDOUTBY, m_checkedOutBy);
        ::SetDlgItemTextW(m_hWnd, IDC_PROPERTIES_CHECKEDOUTIN, m_checkedOutIn);
        ::SetDlgItemTextW(m_hWnd, IDC_PROPERTIES_STATE, m_workflowState);
        // A local version of -1 shows as a dash; the latest version is always written as a signed
        // number, so a -1 there would read "-1".
        if (m_localVersion == -1)
            ::SetDlgItemTextW(m_hWnd, IDC_PROPERTIES_LOCALVERSION, L"-");
        else
            ::SetDlgItemInt(m_hWnd, IDC_PROPERTIES_LOCALVERSION, static_cast<UINT>(m_localVersion), TRUE);
        ::SetDlgItemInt(m_hWnd, IDC_PROPERTIES_LATESTVERSION, static_cast<UINT>(m_latestVersion), TRUE);
    } catch (...) {
    }
    // Returning 0 from WM_INITDIALOG tells Windows not to put the keyboard focus on the dialog's
    // first control.
    return 0;
}

// Every button from IDOK through IDNO lands here; its id becomes DoModal's result, so closing with
// IDCANCEL returns IDCANCEL.
LRESULT PropertiesDialog::OnCloseCmd(WORD, WORD id, HWND, BOOL&)
{
    ::EndDialog(m_hWnd, id);
    return 0;
}
