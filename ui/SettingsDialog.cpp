// The settings dialog.
#include "ui/SettingsDialog.h"

#include "framework/TranslatedTexts.h"
#include "ui/AddinVersion.h"

// Keeps the starting values that OnInitDialog shows in the controls and that OnCloseCmd
// overwrites; any nonzero flag shows as a checked box.
SettingsDialog::SettingsDialog(int autolock, int showStatusWindow, int editWarning, unsigned int minutes)
    : m_autolock(autolock), m_editWarning(editWarning), m_showStatusWindow(showStatusWindow), m_minutes(minutes)
{
}

CString SettingsDialog::AddinVersionText()
{
    CString version(QUARVEL_ADDIN_VERSION_LITERAL);
    version.Replace(L',', L'.');
    return version;
}

LRESULT SettingsDialog::OnInitDialog(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled)
{
    // The base handler runs first; with the template's TRUE it centres the dialog.
    CSimpleDialog::OnInitDialog(message, wParam, lParam, handled);
    // Nothing may leave a dialog procedure: a failure leaves the dialog as far
    // as it got.
    try {
        SetWindowText(TranslateText(Txt::SettingsTitle));
        ::SetDlgItemTextW(m_hWnd, IDC_SETTINGS_AUTOLOCK, TranslateText(Txt::SettingsAutolock));
        ::SetDlgItemTextW(m_hWnd, IDC_SETTINGS_EDITWARNING, TranslateText(Txt::SettingsEditWarning));
        ::SetDlgItemTextW(m_hWnd, IDC_SETTINGS_STATUSWND, TranslateText(Txt::SettingsStatusWindow));
        ::SetDlgItemTextW(m_hWnd, IDC_SETTINGS_INTERVAL_LABEL, TranslateText(Txt::SettingsXrefInterval));
        ::SetDlgItemTextW(m_hWnd, IDC_SETTINGS_MINUTES_LABEL, TranslateText(Txt::SettingsMinutes));
        ::SetDlgItemTextW(m_hWnd, IDOK, TranslateText(Txt::ButtonOk));
        ::SetDlgItemTextW(m_hWnd, IDCANCEL, TranslateText(Txt::ButtonCancel));

        // The translated label is followed directly by the number, so any space or colon between
        // them must come from the translated text.
        CString versionLine(static_cast<const wchar_t*>(TranslateText(Txt::SettingsAddinVersion)));
        versionLine += AddinVersionText();
        ::SetDlgItemTextW(m_hWnd, IDC_SETTINGS_VERSION, versionLine);

        ::CheckDlgButton(m_hWnd, IDC_SETTINGS_AUTOLOCK, m_autolock != 0 ? BST_CHECKED : BST_UNCHECKED);
        ::CheckDlgButton(m_hWnd, IDC_SETTINGS_STATUSWND, m_showStatusWindow != 0 ? BST_CHECKED : BST_UNCHECKED);
        ::CheckDlgButton(m_hWnd, IDC_SETTINGS_EDITWARNING, m_editWarning != 0 ? BST_CHECKED : BST_UNCHECKED);
        ::SetDlgItemInt(m_hWnd, IDC_SETTINGS_MINUTES, m_minutes, FALSE);
    } catch (...) {
    }
    // FALSE keeps the system from giving the focus to a control of its choosing.
    return FALSE;
}

// Serves every id from IDOK to IDNO, so Cancel also stores the controls into the fields; the id
// becomes DoModal's result.
LRESULT SettingsDialog::OnCloseCmd(WORD, WORD id, HWND, BOOL&)
{
    m_autolock = ::IsDlgButtonChecked(m_hWnd, IDC_SETTINGS_AUTOLOCK) == BST_CHECKED ? 1 : 0;
    m_showStatusWindow = ::IsDlgButtonChecked(m_hWnd, IDC_SETTINGS_STATUSWND) == BST_CHECKED ? 1 : 0;
    m_editWarning = ::IsDlgButtonChecked(m_hWnd, IDC_SETTINGS_EDITWARNING) == BST_CHECKED ? 1 : 0;
    // An empty field or a number too large reads back as 0 minutes.
    BOOL read = FALSE;
    // An unsigned read: text with a minus sign also fails and so gives 0.
    m_minutes = ::GetDlgItemInt(m_hWnd, IDC_SETTINGS_MINUTES, &read, FALSE);
    if (!read)
        m_minutes = 0;
    ::EndDialog(m_hWnd, id);
    return 0;
}
