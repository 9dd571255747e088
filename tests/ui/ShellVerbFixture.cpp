/*
 * Provides the fixture for shell verb tests and a recorder of created dialogs. SetUp loads a fixed
 * two-file vault, starts the host, makes the application object over its main window, readies OK
 * answers and installs a per-thread CBT hook. TearDown undoes these steps in reverse. The hook's
 * static callback reaches the live DialogWatcher through a global pointer. Helpers hand tests a
 * vault folder as IShellFolder, filter the journal by call name and build the expected check-in
 * error text.
 */
#include "ShellVerbFixture.h"

#include <ole2.h>

#include "arxheaders.h"
#include "framework/TranslatedTexts.h"
#include "standin/host_control.h"
#include "test_support.h"
#include "vault/VaultErrorMessages.h"

namespace uitest {

namespace {

const wchar_t kBetaRoot[] = L"C:\\quarvel-ui-test\\Beta";

const wchar_t kDescription[] =
    L"client loginrequired=no\n"
    L"vault Beta root=C:\\quarvel-ui-test\\Beta\n"
    L"file \\Drawings\\Plan.dwg\n"
    L"version 1\n"
    L"version 2\n"
    L"checkout\n"
    L"file \\Drawings\\Free.dwg\n"
    L"version 1\n";

// Set by the DialogWatcher constructor and cleared by its destructor; the static hook has no other
// way to reach the instance, so only the latest watcher records.
DialogWatcher* g_watcher = nullptr;

} // namespace

std::wstring BetaPath(const std::wstring& relative) { return std::wstring(kBetaRoot) + relative; }

std::wstring HandleText(HWND window)
{
    wchar_t text[16];
    // Keeps only the low 32 bits; e.g. a handle of 0x100ABCDEF prints as 0x00ABCDEF, which fits
    // the 16-character buffer with its terminator.
    swprintf(text, 16, L"0x%08lX", static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(window) & 0xFFFFFFFFUL));
    return text;
}

// ---------------------------------------------------------------- DialogWatcher

DialogWatcher::DialogWatcher()
{
    g_watcher = this;
    // Hooks only the calling thread, so dialogs created on other threads are not seen.
    m_hook = SetWindowsHookExW(WH_CBT, Hook, nullptr, GetCurrentThreadId());
}

DialogWatcher::~DialogWatcher()
{
    if (m_hook)
        UnhookWindowsHookEx(m_hook);
    g_watcher = nullptr;
}

LRESULT CALLBACK DialogWatcher::Hook(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HCBT_CREATEWND && g_watcher) {
        HWND window = reinterpret_cast<HWND>(wParam);
        wchar_t className[64] = {};
        GetClassNameW(window, className, 64);
        // #32770 is the system dialog class, so message boxes and other dialogs are recorded, but
        // ordinary windows are not.
        if (lstrcmpW(className, L"#32770") == 0) {
            const CREATESTRUCTW* create = reinterpret_cast<CBT_CREATEWNDW*>(lParam)->lpcs;
            DialogCreated seen;
            seen.window = window;
            seen.owner = create->hwndParent;
            seen.style = static_cast<DWORD>(create->style);
            // A caption given as a resource ordinal is not a string pointer, so it is left empty.
            if (create->lpszName && !IS_INTRESOURCE(create->lpszName))
                seen.caption = create->lpszName;
            g_watcher->m_created.push_back(seen);
        }
    }
    // Always passes the notification on, so creation goes ahead as it would without this hook.
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

std::vector<DialogCreated> DialogWatcher::WithCaption(const std::wstring& caption) const
{
    std::vector<DialogCreated> found;
    for (const DialogCreated& dialog : m_created)
        if (dialog.caption == caption)
            found.push_back(dialog);
    return found;
}

// ---------------------------------------------------------------- ShellVerbTest

void ShellVerbTest::SetUp()
{
    testsupport::ClearLeftovers();
    m_comInitialised = SUCCEEDED(CoInitialize(nullptr));
    m_vault = std::make_unique<vaultstandin::Control>();
    m_vault->Load(kDescription);
    acadhost::Start();
    m_mainWnd = adsw_acadMainWnd();
    ASSERT_NE(nullptr, m_mainWnd);

    m_app = std::make_unique<QuarvelAcadApp>();
    ASSERT_EQ(m_app.get(), ArxMfcApp::s_pApp);
    m_app->m_mainWnd = m_mainWnd;

    // Every box is answered at once; a dialog left open ends after the timeout.
    m_driver = std::make_unique<uidriver::ModalDriver>(3000);
    // Each call readies one OK answer, enough for up to eight message boxes in a test.
    for (int i = 0; i < 8; ++i)
        m_driver->AnswerMessageBox(IDOK);
    // Made after the application object, so only windows created from here on are recorded.
    m_watcher = std::make_unique<DialogWatcher>();
    // Clears what loading and startup wrote, so Calls sees only the test's own calls.
    m_vault->ClearJournal();
}

void ShellVerbTest::AnswerCheckIn(bool ok, const wchar_t* comment)
{
    testsupport::AnswerCheckIn(*m_driver, ok, comment);
}

void ShellVerbTest::TearDown()
{
    testsupport::ExpectDialogsAnswered(*m_driver);
    testsupport::ExpectMessageBoxesAnswered(*m_driver);
    // The hook is removed before the driver and application go, so their teardown adds nothing to
    // the record.
    m_watcher.reset();
    m_driver.reset();
    m_app.reset();
    ReleaseLanguageStrings();
    acadhost::Stop();
    if (m_vault)
        testsupport::EndVault(m_vault);
    if (m_comInitialised)
        CoUninitialize();
}

IShellFolderPtr ShellVerbTest::ShellFolderOf(const std::wstring& file)
{
    IUnknownPtr connection;
    // Makes a fresh connection for each call; assigning it to IVaultSessionPtr queries it for that
    // interface.
    HRESULT hr = CoCreateInstance(__uuidof(VaultConnection), nullptr, CLSCTX_ALL, IID_IUnknown,
                                  reinterpret_cast<void**>(&connection));
    EXPECT_EQ(S_OK, hr);
    IVaultSessionPtr session = connection;
    IVaultItemPtr folder;
    IVaultFilePtr vaultFile;
    EXPECT_EQ(S_OK, session->raw_GetFileAndFolder(_bstr_t(file.c_str()), &folder, &vaultFile));
    IShellFolderPtr shellFolder = folder;
    EXPECT_TRUE(shellFolder != nullptr);
    // Clears the lookup's own calls from the journal, so they do not count in the test.
    m_vault->ClearJournal();
    return shellFolder;
}

std::vector<std::wstring> ShellVerbTest::Calls(const std::wstring& call)
{
    std::vector<std::wstring> found;
    // Matches the name only when '(' or '[' follows it: for IContextMenu.InvokeCommand,
    // "IContextMenu.InvokeCommand[Plan.dwg](Unlock, ...)" counts but
    // "IContextMenu.InvokeCommandEx(...)" does not.
    for (const std::wstring& entry : m_vault->Journal())
        if (entry.compare(0, call.size(), call) == 0 && entry.size() > call.size() &&
            (entry[call.size()] == L'(' || entry[call.size()] == L'['))
            found.push_back(entry);
    return found;
}

std::vector<std::wstring> ShellVerbTest::MessageTexts()
{
    return testsupport::InformationBoxTexts(*m_driver, m_mainWnd);
}

std::wstring ShellVerbTest::CheckInError(HRESULT hr)
{
    _bstr_t text;
    GetErrorMessage(hr, text);
    // An empty text for hr fails the test, but the first line is still returned.
    EXPECT_GT(text.length(), 0u);
    return std::wstring(L"Error checking in file.\n") + static_cast<const wchar_t*>(text);
}

} // namespace uitest
