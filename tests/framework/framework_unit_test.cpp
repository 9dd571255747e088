/*
 * Tests the static helpers of ArxMfcApp, GetProductTitle and AppMessageBox without loading an
 * application. ProductKeyGuard saves the product key's default value under HKLM and HKCU, lets
 * each case write its own values, and restores them afterwards. uidriver::ModalDriver answers the
 * message box that AppMessageBox raises and records how it was shown.
 */
#include <gtest/gtest.h>
#include <string>
#include "framework/AppMessageBox.h"
#include "framework/ArxMfcApp.h"
#include "product_key_guard.h"
#include "ui_driver.h"

using frameworktest::ProductKeyGuard;

namespace {

TEST(GroupName, IsTheApplicationNameAndTheModulesBaseName)
{
    const struct {
        const wchar_t* path;
        const wchar_t* group;
    } cases[] = {
        {L"C:\\Program Files\\Vault\\QuarvelAcad.arx", L"Quarvel_QuarvelAcad"},
        {L"QuarvelAcad.arx", L"Quarvel_QuarvelAcad"},
        {L"C:\\dir\\a.b.arx", L"Quarvel_a.b"},
        // No "." at all: empty base name.
        {L"C:\\dir\\Addin", L"Quarvel_"},
        {L"", L"Quarvel_"},
        // The only "." is in a folder name: cut there first, then after the last "\".
        {L"C:\\tools.old\\Addin", L"Quarvel_tools"},
        {L"C:\\dir\\.arx", L"Quarvel_"},
    };
    // The group name is the application name, "_" and a base name. The base name is found by
    // cutting the path at its last "." and then keeping what follows the last "\". For example,
    // "C:\dir\a.b.arx" becomes "C:\dir\a.b" and then "a.b", and "C:\tools.old\Addin" becomes
    // "C:\tools" and then "tools".
    for (const auto& c : cases)
        EXPECT_STREQ(ArxMfcApp::GroupNameFromModulePath(c.path, CString(L"Quarvel")), c.group) << c.path;
}

TEST(ErrorStatusText, FormatsTheStatus)
{
    EXPECT_STREQ(ArxMfcApp::ErrorStatusText(5), L"Acad::ErrorStatus = 5.");
    EXPECT_STREQ(ArxMfcApp::ErrorStatusText(-1), L"Acad::ErrorStatus = -1.");
}

TEST(ProductTitle, ComesFromTheFirstNonEmptyStringOfHklmThenHkcu)
{
    ProductKeyGuard guard;
    const std::wstring longTitle(600, L'L');   // 1,202 bytes: more than the query takes
    const DWORD dword = 7;
    // The cases show that only REG_SZ is accepted and that the read holds 1,024 bytes. 511
    // characters plus the terminator need 1,024 bytes and fit; 512 characters need 1,026 bytes and
    // fall through to HKCU. When neither root supplies a usable value, the name passed in is
    // returned.
    const struct {
        const wchar_t* name;
        DWORD lmType;          // REG_NONE: no value
        std::wstring lmText;
        DWORD cuType;
        std::wstring cuText;
        std::wstring expected;
    } cases[] = {
        {L"both strings", REG_SZ, L"Machine Title", REG_SZ, L"User Title", L"Machine Title"},
        {L"expandable under HKLM", REG_EXPAND_SZ, L"Machine %TEMP%", REG_SZ, L"User Title", L"User Title"},
        {L"empty under HKLM", REG_SZ, L"", REG_SZ, L"User Title", L"User Title"},
        {L"none under HKLM", REG_NONE, L"", REG_SZ, L"User Title", L"User Title"},
        {L"over-long under HKLM", REG_SZ, longTitle, REG_SZ, L"User Title", L"User Title"},
        {L"number under HKLM", REG_DWORD, L"", REG_SZ, L"User Title", L"User Title"},
        {L"expandable under HKCU", REG_NONE, L"", REG_EXPAND_SZ, L"User %TEMP%", L"MIRABOND VANTRY"},
        {L"neither", REG_NONE, L"", REG_NONE, L"", L"MIRABOND VANTRY"},
        {L"511 characters fit", REG_SZ, std::wstring(511, L'M'), REG_NONE, L"", std::wstring(511, L'M')},
        {L"512 characters do not", REG_SZ, std::wstring(512, L'M'), REG_SZ, L"User Title", L"User Title"},
    };
    for (const auto& c : cases) {
        // Each case starts with no value under either root.
        guard.ClearBoth();
        if (c.lmType == REG_DWORD) {
            // Set writes strings only, so the number case writes its four bytes through SetRaw.
            ASSERT_TRUE(guard.SetRaw(HKEY_LOCAL_MACHINE, REG_DWORD, &dword, sizeof(dword)));
        } else if (c.lmType != REG_NONE) {
            ASSERT_TRUE(guard.Set(HKEY_LOCAL_MACHINE, c.lmType, c.lmText));
        }
        if (c.cuType != REG_NONE) {
            ASSERT_TRUE(guard.Set(HKEY_CURRENT_USER, c.cuType, c.cuText));
        }
        EXPECT_EQ(std::wstring(GetProductTitle(kProductName)), c.expected) << c.name;
    }
    // A value of exactly 1,024 bytes stored without a terminator is either
    // read whole and ended where the value ends, or (where the registry wants
    // room for the terminator it adds) refused; it is never read past.
    guard.ClearBoth();
    const std::wstring full(512, L'F');
    // 512 characters of 2 bytes each fill exactly 1,024 bytes, with no terminator written.
    ASSERT_TRUE(guard.SetRaw(HKEY_LOCAL_MACHINE, REG_SZ, full.data(), 1024));
    ASSERT_TRUE(guard.Set(HKEY_CURRENT_USER, REG_SZ, L"User Title"));
    const std::wstring unterminated(GetProductTitle(kProductName));
    EXPECT_TRUE(unterminated == full || unterminated == L"User Title") << unterminated.size();

    // Read anew on every call.
    guard.ClearBoth();
    // With no value stored, the name passed in is returned unchanged.
    EXPECT_STREQ(GetProductTitle(L"Fallback"), L"Fallback");
    ASSERT_TRUE(guard.Set(HKEY_CURRENT_USER, REG_SZ, L"Set Later"));
    EXPECT_STREQ(GetProductTitle(L"Fallback"), L"Set Later");
}

TEST(AppMessageBox, WithoutAnApplicationHasNoOwnerAndAnEmptyCaption)
{
    ProductKeyGuard guard;
    // The HKCU title is set, yet the caption is expected to be empty, so without an application
    // the registry title is not used.
    ASSERT_TRUE(guard.Set(HKEY_CURRENT_USER, REG_SZ, L"User Title"));
    ASSERT_EQ(ArxMfcApp::s_pApp, nullptr);
    uidriver::ModalDriver driver;
    driver.AnswerMessageBox(IDNO);
    EXPECT_EQ(AppMessageBox(L"Are you sure?", MB_YESNO | MB_ICONQUESTION), IDNO);
    ASSERT_EQ(driver.MessageBoxes().size(), 1u);
    const uidriver::MessageBoxSeen& seen = driver.MessageBoxes()[0];
    EXPECT_EQ(seen.owner, nullptr);
    EXPECT_EQ(seen.caption, L"");
    EXPECT_EQ(seen.text, L"Are you sure?");
    // The flags are recorded as a button part and an icon part, and each is checked on its own.
    EXPECT_EQ(seen.buttons, static_cast<UINT>(MB_YESNO));
    EXPECT_EQ(seen.icon, static_cast<UINT>(MB_ICONQUESTION));
}

} // namespace
