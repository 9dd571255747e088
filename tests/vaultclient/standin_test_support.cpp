#include "standin_test_support.h"
#include "test_support.h"

#include <shlwapi.h>

const wchar_t kDemoVault[] = LR"(
# Vault used by most tests.
client version=6.1
vault Demo root=$ROOT viewid={0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9} vaultid={11111111-2222-3333-4444-555555555555} sessionid=7
folder \ id=1
folder \sub\ id=2
file \a.dwg id=10 state=Released
  version 1 date=2024-03-01T10:00:00 content="a one"
  version 2 date=2024-03-02T10:00:00 comment="second" content="a two"
  version 3 date=2024-03-03T10:00:00 comment="" content="a three"
file \sub\b.dwg id=20 local=1
  version 1 date=2024-04-01T08:00:00 comment="created" content="b one"
  version 2 date=2024-04-02T08:00:00 comment="fixed" content="b two"
  checkout user=bob computer=FARAWAY
file \sub\hidden.dwg id=30 visible=no
  version 1
)";

void StandInTest::SetUp()
{
    testsupport::ClearLeftovers();
    // If CoInitialize fails, SetUp ends here with m_comInitialised false and vault null, so
    // TearDown skips both the live-object check and CoUninitialize.
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    m_comInitialised = true;
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    m_root = std::wstring(temp) + L"vaultclient-" + std::wstring(name.begin(), name.end());
    vault = new vaultstandin::Control;
    Load(kDemoVault);
}

void StandInTest::TearDown()
{
    if (vault) {
        EXPECT_EQ(vault->LiveObjects(), 0) << "still alive: "
                                           << std::string(vault->LiveObjectsReport().begin(),
                                                          vault->LiveObjectsReport().end());
        vault->Reset();
        delete vault;
        vault = nullptr;
    }
    if (m_comInitialised)
        CoUninitialize();
}

std::wstring StandInTest::Expand(const std::wstring& text) const
{
    std::wstring result = text;
    size_t at = 0;
    // Each $ROOT becomes the root in single quotes, so root=$ROOT with root C:\T gives
    // root='C:\T'. Moving past the inserted root and its two quotes stops a root that itself
    // contains $ROOT from being expanded again.
    while ((at = result.find(L"$ROOT", at)) != std::wstring::npos) {
        result.replace(at, 5, L"'" + m_root + L"'");
        at += m_root.size() + 2;
    }
    return result;
}

void StandInTest::Load(const std::wstring& description) { vault->Load(Expand(description)); }

IVaultSessionPtr StandInTest::Connect()
{
    IUnknown* unknown = nullptr;
    HRESULT hr = CoCreateInstance(__uuidof(VaultConnection), nullptr, CLSCTX_ALL, IID_IUnknown,
                                  reinterpret_cast<void**>(&unknown));
    EXPECT_EQ(hr, S_OK);
    if (FAILED(hr))
        return nullptr;
    EXPECT_EQ(OleRun(unknown), S_OK);
    IVaultSessionPtr session;
    EXPECT_EQ(unknown->QueryInterface(__uuidof(IVaultSession), reinterpret_cast<void**>(&session)), S_OK);
    // The session pointer holds its own reference by now, so dropping the IUnknown leaves the
    // caller with exactly one reference.
    unknown->Release();
    return session;
}

IVaultSession2Ptr StandInTest::Connect2()
{
    IVaultSessionPtr first = Connect();
    // Building the IVaultSession2Ptr from the other smart pointer runs QueryInterface, which gives
    // null when the session lacks that interface; first releases its reference on return.
    return IVaultSession2Ptr(first);
}

void StandInTest::LogIn(IVaultSession* session)
{
    IVaultClientLoginPtr login(session);
    ASSERT_TRUE(login != nullptr);
    EXPECT_EQ(login->raw_LoginAsClient(_bstr_t(VaultClientDefaults::AddinClientId), _bstr_t(L"Demo"), 0x1234), S_OK);
}

std::vector<std::wstring> StandInTest::Calls(const std::wstring& prefix)
{
    std::vector<std::wstring> matching;
    // compare(0, n, prefix) clamps n to the entry's length, so a shorter entry never matches,
    // while an empty prefix matches every journal entry.
    for (const std::wstring& entry : vault->Journal())
        if (entry.compare(0, prefix.size(), prefix) == 0)
            matching.push_back(entry);
    return matching;
}

std::string ReadLocalFile(const std::wstring& path)
{
    // Sharing read and write lets the file be read while the code under test still holds it open.
    // A file that cannot be opened yields the text <missing>, so the test sees a mismatch and does
    // not crash.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return "<missing>";
    char buffer[4096];
    DWORD read = 0;
    ReadFile(file, buffer, sizeof buffer, &read, nullptr);
    CloseHandle(file);
    return std::string(buffer, read);
}
