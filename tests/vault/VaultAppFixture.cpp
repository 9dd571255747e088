/*
 * Sets up the fixture the vault tests share: a registry snapshot, COM, a vault client loaded with
 * the base description, the application object with its own main window, and a ModalDriver that
 * answers message boxes with OK. SetUp takes the open-key count last, and TearDown compares the
 * count against it. TearDown also checks that no vault objects outlive the test and that no box
 * was closed by timeout. It then releases the driver, the application, the window and the vault,
 * and uninitialises COM.
 */
#include "VaultAppFixture.h"

#include <ole2.h>

#include "framework/TranslatedTexts.h"
#include "test_support.h"

namespace vaulttest {

const wchar_t kCaption[] = L"Vault Services Test";
const wchar_t kNoVaultClientText[] = L"Can't create interface towards Quarvel.\nIs Quarvel installed on this computer?";

namespace {

// The same root that kBaseDescription gives vault Alpha; AlphaPath builds local paths from it.
const wchar_t kAlphaRoot[] = L"C:\\quarvel-vaultsvc-test\\Alpha";

// Load always puts this first, so each test's own statements add to these three files.
const wchar_t kBaseDescription[] =
    L"client caption=\"Vault Services Test\"\n"
    L"vault Alpha root=C:\\quarvel-vaultsvc-test\\Alpha\n"
    L"file \\Drawings\\Part.dwg state=Released\n"
    L"version 1 comment=Created\n"
    L"version 2\n"
    L"version 3 comment=Third\n"
    L"file \\Drawings\\Hidden.dwg visible=no\n"
    L"version 1\n"
    L"file \\Other\\Part.dwg\n"
    L"version 1\n";

// Things that the first use of COM, the registry and the language service in
// the process keep open for good; done once before any count is taken.
void WarmUp(vaultstandin::Control& vault)
{
    // Runs once per process, before the first SetUp takes its key count, so the handles that first
    // use keeps open are already in that count.
    static bool done = false;
    if (done)
        return;
    done = true;
    WarmUpSystemCaches();
    vault.Load(kBaseDescription);
    // The result is only used to release the object; what matters is that a first creation has
    // been attempted.
    IUnknown* unknown = nullptr;
    if (SUCCEEDED(CoCreateInstance(__uuidof(VaultConnection), nullptr, CLSCTX_ALL, IID_IUnknown,
                                   reinterpret_cast<void**>(&unknown))))
        unknown->Release();
    TranslateText(1, "warm-up");
    TranslateSectionText(0, L"warm-up", L"KivInterface", L"ErrorCodes", nullptr);
    ReleaseLanguageStrings();
    vault.Reset();
}

} // namespace

std::wstring AlphaRoot() { return kAlphaRoot; }

std::wstring AlphaPath(const std::wstring& relative) { return std::wstring(kAlphaRoot) + relative; }

void VaultAppTest::SetUp()
{
    // Left-overs are cleared before the snapshot, so they are neither saved nor restored with it.
    testsupport::ClearLeftovers();
    m_snapshot = std::make_unique<RegistrySnapshot>();
    // CoUninitialize is called in TearDown only when this succeeded, keeping the calls paired.
    m_comInitialised = SUCCEEDED(CoInitialize(nullptr));
    m_vault = std::make_unique<vaultstandin::Control>();
    WarmUp(*m_vault);
    Load();

    m_mainWnd = CreateWindowExW(0, L"STATIC", L"Host main window", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr,
                                nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(nullptr, m_mainWnd);
    m_app = std::make_unique<QuarvelAcadApp>();
    // The application's constructor must have registered itself as ArxMfcApp::s_pApp.
    ASSERT_EQ(m_app.get(), ArxMfcApp::s_pApp);
    m_app->m_mainWnd = m_mainWnd;

    // Every box is answered at once; the tests look at what was shown.
    m_driver = std::make_unique<uidriver::ModalDriver>(3000);
    // Eight OK answers cover up to eight boxes without waiting; a box beyond them waits out the
    // 3000 ms timeout, which TearDown reports as a failure.
    for (int i = 0; i < 8; ++i)
        m_driver->AnswerMessageBox(IDOK);

    // The journal and the key count are taken last, so calls and keys made by SetUp itself are not
    // counted.
    m_vault->ClearJournal();
    m_openKeys = OpenKeyCount();
}

void VaultAppTest::TearDown()
{
    ReleaseLanguageStrings();
    if (m_vault) {
        EXPECT_EQ(0, m_vault->LiveObjects()) << "vault objects left: "
                                             << testing::PrintToString(m_vault->LiveObjectsReport());
    }
    EXPECT_EQ(m_openKeys, OpenKeyCount()) << "a registry key was left open";
    // A box closed by timeout had no usable answer queued for it.
    for (const uidriver::MessageBoxSeen& box : m_driver->MessageBoxes())
        EXPECT_FALSE(box.answeredByTimeout);

    m_driver.reset();
    m_app.reset();
    if (m_mainWnd)
        DestroyWindow(m_mainWnd);
    if (m_vault) {
        m_vault->Reset();
        m_vault.reset();
    }
    if (m_comInitialised)
        CoUninitialize();
}

void VaultAppTest::AcceptKeysLeftByFailedCreations(int creations)
{
    // Measures the keys one failed creation leaves and raises the baseline by that amount times
    // creations+1, the +1 covering this probe; e.g. 2 keys per failure with creations 3 adds 8.
    const int before = OpenKeyCount();
    IUnknown* unknown = nullptr;
    const HRESULT hr = CoCreateInstance(__uuidof(VaultConnection), nullptr, 0x17, IID_IUnknown,
                                        reinterpret_cast<void**>(&unknown));
    ASSERT_TRUE(FAILED(hr));
    const int leftByOne = OpenKeyCount() - before;
    m_openKeys += leftByOne * (creations + 1);
}

void VaultAppTest::Load(const std::wstring& statements)
{
    m_vault->Load(std::wstring(kBaseDescription) + statements);
}

std::vector<std::wstring> VaultAppTest::Calls(const std::wstring& call)
{
    std::vector<std::wstring> found;
    // Keeps entries that start with call and continue with '(' or '[', so "IVaultSession.Login"
    // matches "IVaultSession.Login(...)" but not "IVaultSession.LoginEx(...)".
    for (const std::wstring& entry : m_vault->Journal())
        if (entry.compare(0, call.size(), call) == 0 && entry.size() > call.size() &&
            (entry[call.size()] == L'(' || entry[call.size()] == L'['))
            found.push_back(entry);
    return found;
}

void VaultAppTest::ExpectNoMessage()
{
    // front() is reached only when the expectation fails, that is when at least one box was shown.
    EXPECT_TRUE(m_driver->MessageBoxes().empty())
        << "shown: " << testing::PrintToString(m_driver->MessageBoxes().front().text);
}

void VaultAppTest::ExpectMessage(const std::wstring& text)
{
    const auto& boxes = m_driver->MessageBoxes();
    // Exactly one box, and its text, caption, owner, OK button and information icon must all
    // match.
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(text, boxes[0].text);
    EXPECT_EQ(std::wstring(kCaption), boxes[0].caption);
    EXPECT_EQ(m_mainWnd, boxes[0].owner);
    EXPECT_EQ(static_cast<UINT>(MB_OK), boxes[0].buttons);
    EXPECT_EQ(static_cast<UINT>(MB_ICONINFORMATION), boxes[0].icon);
}

} // namespace vaulttest
