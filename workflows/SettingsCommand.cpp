// The body of the "settings" command: the four settings read, shown in the
// settings dialog, and on OK written back and handed to the status window.
#include "framework/QuarvelAcadApp.h"
#include "ui/FloatWindow.h"
#include "ui/SettingsDialog.h"

void QuarvelAcadApp::EditSettings()
{
    // Each value, or its default when the key or the value is missing.
    auto SettingOr = [this](const wchar_t* name, DWORD defaultValue) {
        DWORD value = defaultValue;
        if (!ReadSetting(name, &value))
            value = defaultValue;
        return value;
    };
    const DWORD minutes = SettingOr(L"XrefMonitoringInterval", 5);
    const DWORD autolock = SettingOr(L"Autolock", 0);
    const DWORD statusWindow = SettingOr(L"StatusWnd", 1);
    const DWORD editWarning = SettingOr(L"EditWarning", 1);

    SettingsDialog dialog(autolock != 0, statusWindow != 0, editWarning != 0, minutes);
    if (dialog.DoModal(m_mainWnd) != IDOK)
        return;

    // Failed writes are not reported; the status window takes the values anyway.
    WriteSetting(L"XrefMonitoringInterval", dialog.m_minutes);
    WriteSetting(L"StatusWnd", static_cast<DWORD>(dialog.m_showStatusWindow));
    WriteSetting(L"Autolock", static_cast<DWORD>(dialog.m_autolock));
    WriteSetting(L"EditWarning", static_cast<DWORD>(dialog.m_editWarning));
    if (m_floatWindow)
        m_floatWindow->SetOptions(dialog.m_showStatusWindow != 0, dialog.m_minutes);
}
