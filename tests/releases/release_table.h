// What the add-in and the stand-in host do differently per host release: one
// row per release. Every test program of this folder is built for one release
// (the host library it links sets ACADSTANDIN_RELEASE) and checks its row.
#pragma once
#include <string>

#include "acadstandin_api.h"

namespace releasetest {

struct ReleaseRow {
    int release;
    // addCommand's resource argument as the host's journal shows it.
    const wchar_t* commandResource;
    // The install and uninstall calls as the host's journal shows them.
    const wchar_t* writeToRegistry;
    const wchar_t* unregisterApp;
    // The message-box caption when the registry gives no product title.
    const wchar_t* captionFallback;
    // The vault client's journal entry of the login at GetVaultDocument's login step.
    const wchar_t* documentLogin;
    // The host has a documentCreateStarted slot before documentCreated.
    bool documentCreateStarted;
    // How "lock" closes the drawing and "unlock" saves it, as the host's journal shows it.
    bool closesByCommandString;
    const wchar_t* lockClose;
    bool savesByAcedCommand;
    const wchar_t* unlockSave;
    // The module asks the host for its application frame.
    bool hasApplicationFrame;
    // The version line of the settings dialog.
    const wchar_t* versionLine;
};

const ReleaseRow kReleases[] = {
    {17, L"null", L"AcadAppInfo.writeToRegistry(false, false)", L"acrxUnregisterApp(QuarvelACAD, false)",
     L"Quarvel", L"IVaultSession2.Login", false,
     true, L"sendStringToExecute(Free.dwg, _CLOSE , true, false, true)", true, L"acedCommand(_QSAVE)", false, L"Add-in version : " L"34.1.1.7"},
    {18, L"null", L"AcadAppInfo.writeToRegistry(false, false)", L"acrxUnregisterApp(QuarvelACAD, false)",
     L"Quarvel", L"IVaultSession2.Login", false,
     true, L"sendStringToExecute(Free.dwg, _CLOSE , true, false, true)", true, L"acedCommand(_QSAVE)", false, L"Add-in version : " L"34.1.1.8"},
    {19, L"null", L"AcadAppInfo.writeToRegistry(false, false)", L"acrxUnregisterApp(QuarvelACAD, false)",
     L"MIRABOND VELORIX", L"IVaultSession2.Login", true,
     true, L"sendStringToExecute(Free.dwg, _CLOSE , true, false, true)", true, L"acedCommand(_QSAVE)", true, L"Add-in version : " L"34.1.1.9"},
    {20, L"null", L"AcadAppInfo.writeToRegistry(false, false)", L"acrxUnregisterApp(QuarvelACAD, false)",
     L"MIRABOND VELORIX", L"IVaultSession2.Login", true,
     false, L"appContextCloseDocument(Free.dwg)", false, L"acedCommandS(_QSAVE)", true, L"Add-in version : " L"34.1.1.10"},
    {21, L"null", L"AcadAppInfo.writeToRegistry()", L"acrxUnregisterApp(QuarvelACAD)", L"MIRABOND VANTRY",
     L"IVaultSession2.Login", true,
     false, L"appContextCloseDocument(Free.dwg)", false, L"acedCommandS(_QSAVE)", true, L"Add-in version : " L"34.1.1.11"},
    {22, L"empty", L"AcadAppInfo.writeToRegistry()", L"acrxUnregisterApp(QuarvelACAD)", L"MIRABOND VANTRY",
     L"IVaultClientLogin.LoginAsClient", true,
     false, L"appContextCloseDocument(Free.dwg)", false, L"acedCommandS(_QSAVE)", true, L"Add-in version : " L"34.1.1.12"},
};

inline const ReleaseRow& ThisRelease()
{
    for (const ReleaseRow& row : kReleases)
        if (row.release == ACADSTANDIN_RELEASE)
            return row;
    throw std::string("no row for this release");
}

// A release other than this one: its module is refused here.
constexpr int kOtherRelease = ACADSTANDIN_RELEASE == 22 ? 17 : 22;

} // namespace releasetest
