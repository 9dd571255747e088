// The host release this module is built for, and the few things the add-in
// does differently per release. The release is that of the host headers and
// libraries the module is built against (acdb17 .. acdb22); every release
// difference of the add-in is decided here, once.
#pragma once
#include "arxheaders.h"

constexpr int kHostRelease = ACADSTANDIN_RELEASE;
static_assert(kHostRelease >= 17 && kHostRelease <= 22, "host releases 17 to 22 are built");

// The application frame object exists from acdb19 on; before, its class is
// not declared at all, so code that names it is compiled only under
// #if QUARVEL_HAS_APPLICATION_FRAME.
#define QUARVEL_HAS_APPLICATION_FRAME (ACADSTANDIN_RELEASE >= 19)
constexpr bool kHasApplicationFrame = QUARVEL_HAS_APPLICATION_FRAME;

// Differences whose form is the same in every release: constexpr tests.
//
// Up to acdb19 the drawing is closed by the queued command string "_CLOSE "
// and saved by acedCommand (acedCommandS from acdb20 on).
constexpr bool kClosesByCommandString = kHostRelease <= 19;
constexpr bool kSavesByAcedCommand = kHostRelease <= 19;
// Before acdb19 the select-file callback has no release-number test.
constexpr bool kSelectFileTestsRelease = kHostRelease >= 19;
// acdb22 logs in to the vault as this add-in's client (IVaultClientLogin);
// acdb17 to acdb21 log in on the session's own interface.
constexpr bool kLogsInAsClient = kHostRelease >= 22;

// Fallback caption of the add-in's message boxes: the brand word for the two
// oldest releases, the older product name for the next two, the product name
// for the newest.
constexpr const wchar_t* kCaptionFallback = kHostRelease <= 18   ? L"Quarvel"
                                            : kHostRelease <= 20 ? L"MIRABOND VELORIX"
                                                                 : L"MIRABOND VANTRY";

// Differences in the form of a host call: the one place each call is written.
//
// The resource argument of AcEdCommandStack::addCommand: null before acdb22.
inline AcEdCommandResource CommandResource()
{
#if ACADSTANDIN_RELEASE >= 22
    return AcRxResourceInstance::empty();
#else
    return nullptr;
#endif
}

// Writes the start-up registration: up to acdb20 with two false flags.
inline AcadApp::ErrorStatus WriteStartupRegistration(AcadAppInfo& info)
{
#if ACADSTANDIN_RELEASE <= 20
    return info.writeToRegistry(false, false);
#else
    return info.writeToRegistry();
#endif
}

// Removes the start-up registration: up to acdb20 with a false flag after the name.
inline Acad::ErrorStatus UnregisterStartupApp(const wchar_t* appName)
{
#if ACADSTANDIN_RELEASE <= 20
    return acrxUnregisterApp(appName, false);
#else
    return acrxUnregisterApp(appName);
#endif
}

// The add-in's version literal, four numbers separated by commas: each
// release's build carries its own.
constexpr const wchar_t* kAddinVersionLiteral = kHostRelease == 17   ? L"34,1,1,7"
                                                : kHostRelease == 18 ? L"34,1,1,8"
                                                : kHostRelease == 19 ? L"34,1,1,9"
                                                : kHostRelease == 20 ? L"34,1,1,10"
                                                : kHostRelease == 21 ? L"34,1,1,11"
                                                                     : L"34,1,1,12";
