// The vault client's registry keys and the identifiers of vault folders,
// against the real registry of the test prefix and real desktop.ini files.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "VaultTestSupport.h"
#include "test_support.h"
#include "vault/VaultRegistry.h"

using namespace vaulttest;

namespace {

const std::wstring kVault = L"RegistryTestVault";
const std::wstring kDatabasesKey = std::wstring(kProductKey) + L"\\Databases\\" + kVault;
const std::wstring kVaultsKey = std::wstring(kProductKey) + L"\\Vaults\\" + kVault;

// Every test starts with both product roots present and no key of kVault, and
// ends with the registry restored and no key left open.
class VaultRegistryTest : public ::testing::Test {
protected:
    // Clears the left-overs of earlier runs before the snapshot is made, so the snapshot restores
    // the registry as this run found it, not with old test keys in it.
    void SetUp() override
    {
        testsupport::ClearLeftovers();
        m_snapshot = std::make_unique<RegistrySnapshot>();
        // Both product roots are made here; tests that need a root to be missing delete it
        // themselves after SetUp.
        CreateKey(HKEY_LOCAL_MACHINE, kProductKey);
        CreateKey(HKEY_CURRENT_USER, kProductKey);
        // The two vault keys are removed so each case builds exactly the keys it needs through
        // CreateVaultKeys.
        DeleteKeyTree(HKEY_LOCAL_MACHINE, kDatabasesKey);
        DeleteKeyTree(HKEY_CURRENT_USER, kVaultsKey);
        // Runs before the open-key count is taken, so any handles it leaves open fall into the
        // baseline and not into what TearDown compares.
        WarmUpSystemCaches();
        // Baseline that tests compare against, for example m_openKeys + 1 while one Registry holds
        // a key.
        m_openKeys = OpenKeyCount();
    }
    // Each Registry or SettingsLight made in a test must be destroyed by the end of the test body,
    // which is why the tests scope them in inner blocks.
    void TearDown() override { EXPECT_EQ(m_openKeys, OpenKeyCount()) << "a registry key was left open"; }

    // Both vault keys, each telling which one it is.
    static void CreateVaultKeys(bool inDatabases, bool inVaults)
    {
        if (inDatabases)
            SetString(HKEY_LOCAL_MACHINE, kDatabasesKey, L"Which", L"Databases");
        if (inVaults)
            SetString(HKEY_CURRENT_USER, kVaultsKey, L"Which", L"Vaults");
    }

    // Made in SetUp, once the left-overs of earlier runs are cleared.
    std::unique_ptr<RegistrySnapshot> m_snapshot;
    int m_openKeys = 0;
};

// Registry starts empty (null key, status 0); each Open first lets go of any held key, then
// records the status of its own attempt.
TEST_F(VaultRegistryTest, RegistryOpenKeepsOneKeyAndTheLastStatus)
{
    {
        // Kept in an inner block so its destructor runs before TearDown counts open keys.
        Registry key;
        EXPECT_EQ(nullptr, key.m_key);
        EXPECT_EQ(0, key.m_status);

        // The key was deleted in SetUp and create is false, so the open fails with
        // ERROR_FILE_NOT_FOUND and m_status keeps that code.
        EXPECT_FALSE(key.Open(HKEY_CURRENT_USER, kVaultsKey.c_str(), KEY_READ, false));
        EXPECT_EQ(nullptr, key.m_key);
        EXPECT_EQ(ERROR_FILE_NOT_FOUND, key.m_status);

        // Same path with create true: the key is made in the registry and held, raising the open
        // count by exactly one.
        EXPECT_TRUE(key.Open(HKEY_CURRENT_USER, kVaultsKey.c_str(), KEY_READ | KEY_WRITE, true));
        EXPECT_NE(nullptr, key.m_key);
        EXPECT_EQ(0, key.m_status);
        EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, kVaultsKey));
        EXPECT_EQ(m_openKeys + 1, OpenKeyCount());

        // A second open closes the first key.
        EXPECT_TRUE(key.Open(HKEY_LOCAL_MACHINE, kProductKey, KEY_READ, false));
        // Still baseline + 1 after a second successful open, so the handle to the Vaults key was
        // closed before the product key was opened.
        EXPECT_EQ(m_openKeys + 1, OpenKeyCount());

        // A failed open leaves nothing held.
        EXPECT_FALSE(key.Open(HKEY_LOCAL_MACHINE, kDatabasesKey.c_str(), KEY_READ, false));
        EXPECT_EQ(nullptr, key.m_key);
        EXPECT_EQ(m_openKeys, OpenKeyCount());

        // Left held on purpose, so the destructor has a key to close.
        EXPECT_TRUE(key.Open(HKEY_CURRENT_USER, kProductKey, KEY_READ, false));
    }
    // The destructor closed the last key (checked by TearDown).
}

struct VaultKeyCase {
    const char* name;
    // The cases below show the encoding: low byte 0x01 Databases only, 0x02 Vaults only, 0x04
    // Databases then Vaults, 0x08 Vaults then Databases, and 0x00, 0x03 or 0x10 give no candidate;
    // 0x100 is read access, 0x200 write access, 0x400 the 32-bit view.
    DWORD flags;
    bool inDatabases;
    bool inVaults;
    const wchar_t* valueName;   // asked for, or null
    const wchar_t* valueIn;     // L"Databases", L"Vaults", L"both" or null: where that value exists
    bool expected;
    // Which key `out` holds afterwards ("<unreadable>": one opened without
    // read access), or null for none.
    const wchar_t* keyLeft;
};
// Lets gtest print a case by its name instead of dumping the struct's bytes.
void PrintTo(const VaultKeyCase& c, std::ostream* os) { *os << c.name; }


class OpenVaultKeyTest : public VaultRegistryTest, public ::testing::WithParamInterface<VaultKeyCase> {};

TEST_P(OpenVaultKeyTest, OpensTheKeysTheFlagsAskFor)
{
    const VaultKeyCase& c = GetParam();
    CreateVaultKeys(c.inDatabases, c.inVaults);
    // A null valueIn means no Offline value is written anywhere.
    const std::wstring where = c.valueIn ? c.valueIn : L"";
    if (where == L"Databases" || where == L"both")
        SetDword(HKEY_LOCAL_MACHINE, kDatabasesKey, L"Offline", 1);
    if (where == L"Vaults" || where == L"both")
        SetDword(HKEY_CURRENT_USER, kVaultsKey, L"Offline", 1);

    SettingsLight settings;
    Registry out;
    // createKey is false here, so OpenVaultKey never makes a missing candidate; the KeyExists
    // checks below confirm that.
    EXPECT_EQ(c.expected, settings.OpenVaultKey(kVault.c_str(), out, c.valueName, false, c.flags));
    if (c.keyLeft)
        EXPECT_EQ(std::wstring(c.keyLeft), ReadString(out.m_key, L"Which"));
    else
        EXPECT_EQ(nullptr, out.m_key);
    // The vault keys were only read.
    EXPECT_EQ(c.inDatabases, KeyExists(HKEY_LOCAL_MACHINE, kDatabasesKey));
    EXPECT_EQ(c.inVaults, KeyExists(HKEY_CURRENT_USER, kVaultsKey));
}

// Trace of "ValueNowhereLeavesTheLastKeyOpen": 0x104 tries Databases, which lacks Offline, then
// Vaults, which also lacks it; the call returns false, yet `out` still holds Vaults, the last
// candidate tried.
INSTANTIATE_TEST_SUITE_P(
    Flags, OpenVaultKeyTest,
    ::testing::Values(
        VaultKeyCase{"DatabasesOnly", 0x101, true, true, nullptr, nullptr, true, L"Databases"},
        VaultKeyCase{"DatabasesOnlyIgnoresVaults", 0x101, false, true, nullptr, nullptr, false, nullptr},
        VaultKeyCase{"VaultsOnly", 0x102, true, true, nullptr, nullptr, true, L"Vaults"},
        VaultKeyCase{"VaultsOnlyIgnoresDatabases", 0x102, true, false, nullptr, nullptr, false, nullptr},
        VaultKeyCase{"DatabasesFirst", 0x104, true, true, nullptr, nullptr, true, L"Databases"},
        VaultKeyCase{"DatabasesFirstFallsBackToVaults", 0x104, false, true, nullptr, nullptr, true, L"Vaults"},
        VaultKeyCase{"DatabasesFirstSkipsAKeyWithoutTheValue", 0x104, true, true, L"Offline", L"Vaults", true,
                     L"Vaults"},
        VaultKeyCase{"VaultsFirst", 0x108, true, true, nullptr, nullptr, true, L"Vaults"},
        VaultKeyCase{"VaultsFirstFallsBackToDatabases", 0x108, true, false, nullptr, nullptr, true, L"Databases"},
        VaultKeyCase{"VaultsFirstSkipsAKeyWithoutTheValue", 0x108, true, true, L"Offline", L"Databases", true,
                     L"Databases"},
        VaultKeyCase{"ValueNowhereLeavesTheLastKeyOpen", 0x104, true, true, L"Offline", nullptr, false, L"Vaults"},
        VaultKeyCase{"ValueInTheOnlyCandidate", 0x101, true, true, L"Offline", L"both", true, L"Databases"},
        VaultKeyCase{"EmptyValueNameIsNoCondition", 0x102, false, true, L"", nullptr, true, L"Vaults"},
        VaultKeyCase{"NoCandidateInLowByteZero", 0x100, true, true, nullptr, nullptr, false, nullptr},
        VaultKeyCase{"NoCandidateInLowByteThree", 0x103, true, true, nullptr, nullptr, false, nullptr},
        VaultKeyCase{"NoCandidateInLowByteSixteen", 0x110, true, true, nullptr, nullptr, false, nullptr},
        // Without KEY_READ the key opens but its value cannot be asked for.
        VaultKeyCase{"WriteAccessCannotTestAValue", 0x202, false, true, L"Offline", L"Vaults", false,
                     L"<unreadable>"},
        VaultKeyCase{"ReadWriteAccessTestsTheValue", 0x302, false, true, L"Offline", L"Vaults", true, L"Vaults"},
        VaultKeyCase{"NoAccessBitsStillOpens", 0x002, false, true, nullptr, nullptr, true, L"<unreadable>"},
        // The 32-bit view applies to the "Databases" key only; the key below
        // the 64-bit product key is where Wine finds it either way.
        VaultKeyCase{"DatabasesIn32BitView", 0x501, true, false, nullptr, nullptr, true, L"Databases"},
        VaultKeyCase{"VaultsUnaffectedBy32BitView", 0x502, false, true, nullptr, nullptr, true, L"Vaults"}),
    [](const ::testing::TestParamInfo<VaultKeyCase>& info) { return std::string(info.param.name); });

// Flags 0x304 mean read/write with Databases first; because the first candidate is created and
// kept, the Vaults key is never created.
TEST_F(VaultRegistryTest, OpenVaultKeyCreatesOnlyTheKeyItSucceedsWith)
{
    SettingsLight settings;
    Registry out;
    EXPECT_TRUE(settings.OpenVaultKey(kVault.c_str(), out, nullptr, true, 0x304));
    EXPECT_NE(nullptr, out.m_key);
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kDatabasesKey));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kVaultsKey));
}

// The product root is deleted first, so its absence afterwards shows that neither an empty nor a
// null name opened or created the user root.
TEST_F(VaultRegistryTest, EmptyVaultNameFailsWithoutTouchingTheRegistry)
{
    DeleteKeyTree(HKEY_CURRENT_USER, kProductKey);
    SettingsLight settings;
    Registry out;
    EXPECT_FALSE(settings.OpenVaultKey(L"", out, nullptr, true, 0x304));
    EXPECT_FALSE(settings.OpenVaultKey(nullptr, out, nullptr, true, 0x304));
    EXPECT_FALSE(IsVaultOffline(L""));
    EXPECT_EQ(nullptr, settings.m_userRoot.m_key);
    EXPECT_EQ(nullptr, settings.m_machineRoot.m_key);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kProductKey));
}

// Flags 0x302 ask only for the user's Vaults key, which exists and holds Offline=1, yet the call
// still fails while the machine product key is gone; m_machineRoot records ERROR_FILE_NOT_FOUND.
TEST_F(VaultRegistryTest, MissingMachineRootFailsEveryCandidate)
{
    CreateVaultKeys(false, true);
    SetDword(HKEY_CURRENT_USER, kVaultsKey, L"Offline", 1);
    DeleteKeyTree(HKEY_LOCAL_MACHINE, kProductKey);

    SettingsLight settings;
    Registry out;
    EXPECT_FALSE(settings.OpenVaultKey(kVault.c_str(), out, nullptr, false, 0x302));
    EXPECT_EQ(nullptr, out.m_key);
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, settings.m_machineRoot.m_status);
    EXPECT_FALSE(IsVaultOffline(kVault.c_str()));
}

// GetUserRoot creates the user product key when it is missing and returns the member itself; a
// second call reuses the same handle, so the count rises by one only.
TEST_F(VaultRegistryTest, UserRootIsCreatedOnceAndHeld)
{
    DeleteKeyTree(HKEY_CURRENT_USER, kProductKey);
    {
        SettingsLight settings;
        Registry* root = settings.GetUserRoot();
        ASSERT_EQ(&settings.m_userRoot, root);
        const HKEY held = root->m_key;
        EXPECT_NE(nullptr, held);
        EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, kProductKey));
        EXPECT_EQ(root, settings.GetUserRoot());
        EXPECT_EQ(held, settings.m_userRoot.m_key);
        EXPECT_EQ(m_openKeys + 1, OpenKeyCount());
    }
    // Back at the baseline, so destroying SettingsLight closed the held user root.
    EXPECT_EQ(m_openKeys, OpenKeyCount());
}

struct OfflineCase {
    const char* name;
    // REG_NONE is used only as a marker: such a case writes no Offline value.
    DWORD type;              // REG_NONE: no value at all
    std::vector<BYTE> data;
    bool offline;
};
void PrintTo(const OfflineCase& c, std::ostream* os) { *os << c.name; }


class IsVaultOfflineTest : public VaultRegistryTest, public ::testing::WithParamInterface<OfflineCase> {};

TEST_P(IsVaultOfflineTest, ReadsTheUsersOfflineValue)
{
    const OfflineCase& c = GetParam();
    CreateVaultKeys(false, true);
    if (c.type != REG_NONE)
        SetValue(HKEY_CURRENT_USER, kVaultsKey, L"Offline", c.type, c.data.data(),
                 static_cast<DWORD>(c.data.size()));
    EXPECT_EQ(c.offline, IsVaultOffline(kVault.c_str()));
}

// Only REG_DWORD or REG_DWORD_BIG_ENDIAN data of exactly four bytes counts, and any nonzero value
// means offline; for example {0,0,0,0x80} as REG_DWORD is true, while four bytes as REG_BINARY, a
// QWORD, or two or six DWORD bytes are false.
INSTANTIATE_TEST_SUITE_P(
    Values, IsVaultOfflineTest,
    ::testing::Values(OfflineCase{"DwordOne", REG_DWORD, {1, 0, 0, 0}, true},
                      OfflineCase{"DwordZero", REG_DWORD, {0, 0, 0, 0}, false},
                      OfflineCase{"DwordHighByte", REG_DWORD, {0, 0, 0, 0x80}, true},
                      OfflineCase{"BigEndianOne", REG_DWORD_BIG_ENDIAN, {0, 0, 0, 1}, true},
                      OfflineCase{"BigEndianZero", REG_DWORD_BIG_ENDIAN, {0, 0, 0, 0}, false},
                      OfflineCase{"Missing", REG_NONE, {}, false},
                      OfflineCase{"String", REG_SZ, {'1', 0, 0, 0}, false},
                      OfflineCase{"Qword", REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0}, false},
                      OfflineCase{"BinaryOfFourBytes", REG_BINARY, {1, 0, 0, 0}, false},
                      OfflineCase{"ShortDword", REG_DWORD, {1, 0}, false},
                      OfflineCase{"LongDword", REG_DWORD, {1, 0, 0, 0, 0, 0}, false}),
    [](const ::testing::TestParamInfo<OfflineCase>& info) { return std::string(info.param.name); });

// Only the user's Vaults key is consulted: an Offline value of 1 under the machine key changes
// nothing, with or without the user key.
TEST_F(VaultRegistryTest, OfflineValueOfTheMachineKeyIsNotRead)
{
    CreateVaultKeys(true, true);
    SetDword(HKEY_LOCAL_MACHINE, kDatabasesKey, L"Offline", 1);
    EXPECT_FALSE(IsVaultOffline(kVault.c_str()));

    // Without the user's vault key at all.
    DeleteKeyTree(HKEY_CURRENT_USER, kVaultsKey);
    EXPECT_FALSE(IsVaultOffline(kVault.c_str()));
}

// The offline test opens the user product root, creating it when needed, but it does not create
// the Vaults subkey below it.
TEST_F(VaultRegistryTest, OfflineTestCreatesTheUserRootOnly)
{
    DeleteKeyTree(HKEY_CURRENT_USER, kProductKey);
    EXPECT_FALSE(IsVaultOffline(kVault.c_str()));
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, kProductKey));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, std::wstring(kProductKey) + L"\\Vaults"));
}

// ---------------------------------------------------------------------------
// desktop.ini

// A GUID whose every field differs, and its text.
const GUID kGuid = {0x0123ABCD, 0x4567, 0x89EF, {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10}};
// Data4 is written as two bytes, then six, after the third and fourth dashes.
const wchar_t kGuidText[] = L"{0123ABCD-4567-89EF-FEDC-BA9876543210}";
// Differs from kGuid, so a test can tell whether ReadFolderGuid wrote its output.
const GUID kSentinel = {0x11111111, 0x2222, 0x3333, {4, 4, 4, 4, 4, 4, 4, 4}};

struct GuidCase {
    const char* name;
    const wchar_t* ini;   // desktop.ini content, or null for no file
    // 1 reads ViewID and 2 reads VaultID from the [Quarvel] section; any other value fails, as the
    // case with 3 shows.
    int which;
    bool expected;
};
void PrintTo(const GuidCase& c, std::ostream* os) { *os << c.name; }


class ReadFolderGuidTest : public VaultRegistryTest, public ::testing::WithParamInterface<GuidCase> {};

TEST_P(ReadFolderGuidTest, ReadsABracedGuidOrLeavesTheOutputAlone)
{
    const GuidCase& c = GetParam();
    TempFolder folder;
    if (c.ini)
        folder.WriteFile(L"desktop.ini", c.ini);

    // On failure the output must still equal the sentinel, even where early fields would already
    // convert, as in BadDigitHalfWay.
    GUID out = kSentinel;
    EXPECT_EQ(c.expected, ReadFolderGuid(folder.Path().c_str(), c.which, out));
    EXPECT_TRUE(IsEqualGUID(c.expected ? kGuid : kSentinel, out));
}

INSTANTIATE_TEST_SUITE_P(
    Files, ReadFolderGuidTest,
    ::testing::Values(
        GuidCase{"ViewIdUpperCase", L"[Quarvel]\r\nViewID={0123ABCD-4567-89EF-FEDC-BA9876543210}\r\n", 1, true},
        GuidCase{"ViewIdLowerCase", L"[Quarvel]\r\nViewID={0123abcd-4567-89ef-fedc-ba9876543210}\r\n", 1, true},
        GuidCase{"VaultId",
                 L"[Quarvel]\r\nViewID={00000000-0000-0000-0000-000000000000}\r\n"
                 L"VaultID={0123ABCD-4567-89EF-FEDC-BA9876543210}\r\n",
                 2, true},
        GuidCase{"ViewIdIsNotTheVaultId", L"[Quarvel]\r\nVaultID={0123ABCD-4567-89EF-FEDC-BA9876543210}\r\n", 1,
                 false},
        GuidCase{"WithoutBraces", L"[Quarvel]\r\nViewID=0123ABCD-4567-89EF-FEDC-BA9876543210\r\n", 1, false},
        // Fields before the bad one convert; nothing may be written.
        GuidCase{"BadDigitHalfWay", L"[Quarvel]\r\nViewID={0123ABCD-4567-89EF-FEZZ-BA9876543210}\r\n", 1, false},
        GuidCase{"TooShort", L"[Quarvel]\r\nViewID={0123ABCD-4567}\r\n", 1, false},
        GuidCase{"OtherSection", L"[Other]\r\nViewID={0123ABCD-4567-89EF-FEDC-BA9876543210}\r\n", 1, false},
        GuidCase{"EmptyValue", L"[Quarvel]\r\nViewID=\r\n", 1, false},
        GuidCase{"UnknownWhich", L"[Quarvel]\r\nViewID={0123ABCD-4567-89EF-FEDC-BA9876543210}\r\n", 3, false},
        GuidCase{"NoFile", nullptr, 1, false}),
    [](const ::testing::TestParamInfo<GuidCase>& info) { return std::string(info.param.name); });

// Points this program's import of a system function at another function
// while the object lives, so that a test sees the arguments passed to it.
class ImportHook {
public:
    // Walks the main module's PE import directory, descriptor by descriptor until one with a zero
    // Name, and steps through the name thunks and the address slots in parallel. When a name
    // matches, it remembers that slot; the loop never breaks, so when several modules import the
    // same name, the last match wins.
    ImportHook(const char* name, const void* replacement)
    {
        auto* base = reinterpret_cast<BYTE*>(GetModuleHandleW(nullptr));
        const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
        const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
        const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
        for (auto* module = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
             imports.VirtualAddress && module->Name; ++module) {
            // The loader overwrites FirstThunk with addresses, so names are read from
            // OriginalFirstThunk, falling back to FirstThunk only when that is zero.
            auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(
                base + (module->OriginalFirstThunk ? module->OriginalFirstThunk : module->FirstThunk));
            auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + module->FirstThunk);
            for (; names->u1.AddressOfData; ++names, ++slots) {
                // An import by ordinal carries no name to compare.
                if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                    continue;
                const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
                // Exact, case-sensitive match on the import name, for example
                // "GetPrivateProfileStringW".
                if (strcmp(reinterpret_cast<const char*>(byName->Name), name) == 0)
                    m_slot = &slots->u1.Function;
            }
        }
        // When no slot matched, nothing is written and Installed() reports false.
        if (m_slot) {
            // Saved both for the destructor to restore and for Original(), which lets the
            // replacement forward to the real function.
            m_original = *m_slot;
            Write(reinterpret_cast<ULONG_PTR>(replacement));
        }
    }
    ~ImportHook()
    {
        if (m_slot)
            Write(m_original);
    }
    // Copying is deleted because two objects restoring the same slot would each write m_original
    // back.
    ImportHook(const ImportHook&) = delete;
    ImportHook& operator=(const ImportHook&) = delete;

    bool Installed() const { return m_slot != nullptr; }
    ULONG_PTR Original() const { return m_original; }

private:
    // Import address slots may lie in read-only pages once loaded, so the page is made writable
    // for the store and its previous protection is put back afterwards.
    void Write(ULONG_PTR value)
    {
        DWORD protection = 0;
        VirtualProtect(m_slot, sizeof *m_slot, PAGE_READWRITE, &protection);
        *m_slot = value;
        VirtualProtect(m_slot, sizeof *m_slot, protection, &protection);
    }

    ULONG_PTR* m_slot = nullptr;
    ULONG_PTR m_original = 0;
};

using GetProfileString = DWORD(WINAPI*)(LPCWSTR, LPCWSTR, LPCWSTR, LPWSTR, DWORD, LPCWSTR);
// Set from hook.Original() before ReadFolderGuid runs, so that the recorder can forward each call.
GetProfileString g_realGetProfileString = nullptr;
// The file argument of each intercepted call, recorded in call order.
std::vector<std::wstring> g_profileFiles;

DWORD WINAPI RecordingGetProfileString(LPCWSTR section, LPCWSTR key, LPCWSTR fallback, LPWSTR out, DWORD size,
                                       LPCWSTR file)
{
    // A null file name is recorded as "(null)" so it still shows up in a failed comparison.
    g_profileFiles.push_back(file ? file : L"(null)");
    return g_realGetProfileString(section, key, fallback, out, size, file);
}

TEST_F(VaultRegistryTest, FolderPathWithOrWithoutBackslash)
{
    TempFolder folder;
    folder.WriteFile(L"desktop.ini", std::wstring(L"[Quarvel]\r\nViewID=") + kGuidText + L"\r\n");
    // The system reads "folder\\desktop.ini" as well, so the file name asked
    // for is what shows a doubled backslash.
    ImportHook hook("GetPrivateProfileStringW", reinterpret_cast<const void*>(&RecordingGetProfileString));
    ASSERT_TRUE(hook.Installed());
    g_realGetProfileString = reinterpret_cast<GetProfileString>(hook.Original());
    const std::wstring expectedFile = folder.Path() + L"\\desktop.ini";
    // With or without the trailing backslash, exactly one read must name "folder\desktop.ini" with
    // a single separator.
    for (const std::wstring& path : {folder.Path(), folder.Path() + L"\\"}) {
        SCOPED_TRACE(testing::PrintToString(path));
        // Cleared per path so each iteration checks only its own calls.
        g_profileFiles.clear();
        GUID out = kSentinel;
        EXPECT_TRUE(ReadFolderGuid(path.c_str(), FolderViewId, out));
        EXPECT_TRUE(IsEqualGUID(kGuid, out));
        EXPECT_EQ(std::vector<std::wstring>{expectedFile}, g_profileFiles);
    }
}

// GuidToString gives the braced, upper-case, zero-padded form; GUID_NULL gives all zero digits in
// that same layout.
TEST_F(VaultRegistryTest, GuidToStringGivesTheRegistryForm)
{
    EXPECT_STREQ(kGuidText, GuidToString(kGuid));
    EXPECT_STREQ(L"{00000000-0000-0000-0000-000000000000}", GuidToString(GUID_NULL));

    // What GuidToString writes reads back as the same GUID.
    const GUID other = {0xFFFFFFFF, 0x0001, 0xA000, {0, 0xFF, 1, 0xAB, 0xCD, 0xEF, 0x10, 0x0A}};
    TempFolder folder;
    // Written with no line end after the value, so the value must still be read.
    folder.WriteFile(L"desktop.ini", std::wstring(L"[Quarvel]\r\nVaultID=") + GuidToString(other).GetString());
    GUID out = kSentinel;
    EXPECT_TRUE(ReadFolderGuid(folder.Path().c_str(), FolderVaultId, out));
    EXPECT_TRUE(IsEqualGUID(other, out));
}

} // namespace
