// What the description refuses (paths that would leave a vault's root, names
// that cannot exist on disk, stray words, numbers out of range, roots shared
// by two vaults), that a refused description changes nothing, and that Reset
// takes back only what the stand-in wrote.
#include "standin_test_support.h"

#include <set>

namespace {

// Every file and folder below `folder` (relative names), and `folder` itself.
void ListTree(const std::wstring& folder, const std::wstring& prefix, std::set<std::wstring>& names, bool recurse)
{
    // A folder that cannot be listed, for example one that does not exist, leaves `names`
    // unchanged.
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        std::wstring name = found.cFileName;
        if (name == L"." || name == L"..")
            continue;
        // `prefix` builds relative names; for example "vault\\" with sub and then b.dwg gives
        // "vault\\sub\\b.dwg".
        names.insert(prefix + name);
        if (recurse && (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            ListTree(folder + L"\\" + name, prefix + name + L"\\", names, true);
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

void SetDword(HKEY root, const std::wstring& path, const wchar_t* name, DWORD value)
{
    HKEY key = nullptr;
    // Creating the key opens it when it already exists; a failed ASSERT returns from this helper
    // only, not from the calling test.
    ASSERT_EQ(RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr), 0);
    EXPECT_EQ(RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value), 0);
    RegCloseKey(key);
}

std::wstring TempFolder()
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::wstring folder = temp;
    // The trailing backslash is dropped so that ListTree's folder + L"\\*" does not double it.
    if (!folder.empty() && folder.back() == L'\\')
        folder.pop_back();
    return folder;
}

class DescriptionCheckTest : public StandInTest {
protected:
    // The description's error for `text` applied on top of the demo vault,
    // or "" when it was accepted.
    std::wstring ApplyError(const std::wstring& text)
    {
        // Expand is applied to the text before it is sent, which is where $ROOT in a case is meant
        // to become the vault's root.
        BSTR statements = SysAllocString(Expand(text).c_str());
        BSTR error = nullptr;
        HRESULT hr = vault->Raw()->raw_Apply(statements, &error);
        SysFreeString(statements);
        // The message is copied before the BSTR is freed; SysFreeString accepts a null BSTR, so
        // the no-error path is handled too.
        std::wstring message = error ? error : L"";
        SysFreeString(error);
        if (SUCCEEDED(hr))
            return L"";
        // Any refusal must come back as E_INVALIDARG; an accepted description yields "".
        EXPECT_EQ(hr, E_INVALIDARG);
        return message;
    }

    // What the disk and the state look like where a bad description could
    // have written: the vault's tree, the folder above it, the drive's root,
    // the answers about the demo's files and vault.
    std::set<std::wstring> Picture()
    {
        std::set<std::wstring> picture;
        // The vault's tree is listed in full, while the temp folder and the drive's root are
        // listed one level deep, enough to catch a file written above the root.
        ListTree(m_root, L"vault\\", picture, true);
        ListTree(TempFolder(), L"temp\\", picture, false);
        ListTree(L"C:", L"C:\\", picture, false);
        for (const wchar_t* question : {L"file Demo:\\a.dwg", L"file Demo:\\sub\\b.dwg", L"root Demo",
                                        L"root V2", L"file Demo:\\new.dwg", L"folder Demo:\\new\\"})
            picture.insert(std::wstring(question) + L" -> " + vault->Query(question));
        const std::pair<HKEY, const wchar_t*> keys[] = {
            {HKEY_CURRENT_USER, L"Software\\Mirabond\\Applications\\Velorix\\Vaults\\V2"},
            {HKEY_LOCAL_MACHINE, L"Software\\Mirabond\\Applications\\Velorix\\Databases\\V2"}};
        for (const auto& [root, key] : keys) {
            HKEY opened = nullptr;
            bool exists = RegOpenKeyExW(root, key, 0, KEY_READ, &opened) == ERROR_SUCCESS;
            if (opened)
                RegCloseKey(opened);
            // For V2's keys only existence is recorded, so a refused vault V2 must create neither
            // of them.
            picture.insert(std::wstring(key) + (exists ? L" exists" : L" absent"));
        }
        return picture;
    }
};

struct BadDescription {
    const wchar_t* text;     // applied on top of the demo vault; $ROOT is its root
    const wchar_t* message;  // the whole error
};

TEST_F(DescriptionCheckTest, BadDescriptionsAreRefusedWithTheirLineAndChangeNothing)
{
    // Each message is compared in full; the echoed path is normalised first, so '/' becomes '\\'
    // and a path gains a leading '\\', as in "file /../escape.dwg" and 'C:\\escape.dwg'.
    const BadDescription cases[] = {
        // Paths that leave the root, drives, devices and streams.
        {L"file \\..\\escape.dwg", L"line 1: file \\..\\escape.dwg: '..' is not a name in the vault"},
        {L"file \\sub\\..\\..\\..\\escape.dwg",
         L"line 1: file \\sub\\..\\..\\..\\escape.dwg: '..' is not a name in the vault"},
        {L"file /../escape.dwg", L"line 1: file \\..\\escape.dwg: '..' is not a name in the vault"},
        {L"file \\.\\a.dwg", L"line 1: file \\.\\a.dwg: '.' is not a name in the vault"},
        {L"file 'C:\\escape.dwg'", L"line 1: file \\C:\\escape.dwg: ':' (a drive or a stream) cannot be in a name"},
        {L"file \\a.dwg:hidden", L"line 1: file \\a.dwg:hidden: ':' (a drive or a stream) cannot be in a name"},
        {L"file '\\\\server\\share\\x.dwg'",
         L"line 1: file \\\\server\\share\\x.dwg: an empty name (a doubled backslash)"},
        {L"file \\CON", L"line 1: file \\CON: 'CON' is a device name"},
        {L"file \\sub\\nul.dwg", L"line 1: file \\sub\\nul.dwg: 'nul.dwg' is a device name"},
        {L"folder \\Com1\\", L"line 1: folder \\Com1\\: 'Com1' is a device name"},
        {L"file \\lpt9.txt", L"line 1: file \\lpt9.txt: 'lpt9.txt' is a device name"},
        {L"folder \\sub\\..\\", L"line 1: folder \\sub\\..\\: '..' is not a name in the vault"},
        {L"file \\a.dwg also=\\..\\", L"line 1: also \\..\\: '..' is not a name in the vault"},
        // Names that cannot exist on disk.
        {L"file \\a<b.dwg", L"line 1: file \\a<b.dwg: '<' cannot be in a name"},
        {L"file '\\what?.dwg'", L"line 1: file \\what?.dwg: '?' cannot be in a name"},
        {L"file \"\\\\tab\\there.dwg\"", L"line 1: file \\tab\there.dwg: a name cannot hold control characters"},
        {L"file \\dot.", L"line 1: file \\dot.: a name cannot end with a dot or a blank"},
        {L"file '\\blank '", L"line 1: file \\blank : a name cannot end with a dot or a blank"},
        {L"folder '\\sub \\'", L"line 1: folder \\sub \\: a name cannot end with a dot or a blank"},
        {L"vault '' root=C:\\v2", L"line 1: vault '': a vault name is one registry key name, not empty"},
        {L"vault 'a\\b' root=C:\\v2", L"line 1: vault 'a\\b': a vault name is one registry key name, not empty"},
        // Roots.
        {L"vault V2 root=''", L"line 1: vault V2: root= is empty"},
        {L"vault V2 root=relative\\v2", L"line 1: vault V2: root= must be an absolute path (X:\\...), not 'relative\\v2'"},
        {L"vault V2 root=\\v2", L"line 1: vault V2: root= must be an absolute path (X:\\...), not '\\v2'"},
        {L"vault V2 root=C:v2", L"line 1: vault V2: root= must be an absolute path (X:\\...), not 'C:v2'"},
        {L"vault V2 root=C:\\v2\\..\\..", L"line 1: vault V2: root \\v2\\..\\..: '..' is not a name in the vault"},
        {L"vault V2 root=%QUARVEL_NO_SUCH_VARIABLE%\\v2",
         L"line 1: vault V2: root= must be an absolute path (X:\\...), not '%QUARVEL_NO_SUCH_VARIABLE%\\v2'"},
        // Stray words and settings.
        {L"file \\a.dwg extra", L"line 1: file: stray word 'extra'"},
        {L"file \\a.dwg\nversion 4 commnt=x", L"line 2: version: unknown setting 'commnt'"},
        {L"file \\a.dwg state=A state=B", L"line 1: file: setting 'state' given twice"},
        {L"file \\sub\\b.dwg\ncheckout none user=x", L"line 2: checkout: unknown setting 'user'"},
        {L"file \\sub\\b.dwg\ncheckout bob", L"line 2: checkout: stray word 'bob'"},
        {L"text Mod 1 hello world", L"line 1: text: stray word 'world'"},
        {L"client caption=x extra", L"line 1: client: stray word 'extra'"},
        // Numbers.
        {L"file \\a.dwg\nversion 0", L"line 2: version number must be 1 or more, not '0'"},
        {L"file \\a.dwg\nversion -3", L"line 2: version number must be 1 or more, not '-3'"},
        {L"file \\a.dwg\nversion 99999999999", L"line 2: the number '99999999999' is out of range"},
        {L"file \\new.dwg id=0", L"line 1: id must be 1 or more, not '0'"},
        {L"file \\new.dwg id=0x100000000", L"line 1: the number '0x100000000' is out of range"},
        {L"file \\a.dwg skip=40000", L"line 1: the number '40000' is out of range"},
        {L"file \\a.dwg local=0", L"line 1: local must be 1 or more, not '0'"},
        {L"vault Demo offline=-1", L"line 1: offline must be 0 or more, not '-1'"},
        {L"client version=6.x", L"line 1: client version: expected major.minor"},
        {L"client version=6.0.1", L"line 1: client version: expected major.minor"},
        {L"client authorisation=1,2", L"line 1: client authorisation: expected three numbers n1,n2,n3"},
        {L"client authorisation=1,2,3,4", L"line 1: client authorisation: expected three numbers n1,n2,n3"},
        {L"client authorisation=1,2,99999999999", L"line 1: the number '99999999999' is out of range"},
        {L"fault IVaultSession.Login hr=0x1FFFFFFFF", L"line 1: expected an HRESULT, not '0x1FFFFFFFF'"},
        {L"fault IVaultSession.Login hr=E_FAIL from=0", L"line 1: fault from must be 1 or more, not '0'"},
        {L"file \\a.dwg\nversion 4 date=2024-13-01",
         L"line 2: version: expected date=YYYY-MM-DDTHH:MM:SS, not '2024-13-01'"},
        {L"file \\a.dwg\nversion 4 date=2024-01-01T10:00:00x",
         L"line 2: version: expected date=YYYY-MM-DDTHH:MM:SS, not '2024-01-01T10:00:00x'"},
        // Rows of the modified-dates answer.
        {L"sqlrow s:a.dwg unknown", L"line 1: sqlrow: a cell cannot be an object ('unknown')"},
        {L"sqlrow s:a.dwg i:ten", L"line 1: expected a number, not 'ten'"},
        {L"sqlrow x:1", L"line 1: unknown value type 'x'"},
        {L"sqlrow s:a.dwg column=2", L"line 1: sqlrow: unknown setting 'column'"},
        {L"sql vaultrows=maybe", L"line 1: expected yes or no, not 'maybe'"},
        // Two vaults on one root, or one inside the other.
        {L"vault V2 root=$ROOT", L"line 1: vault V2: root $ROOT is the root of vault Demo"},
        {L"vault V2 root=$ROOT\\", L"line 1: vault V2: root $ROOT\\ is the root of vault Demo"},
        {L"vault V2 root=$ROOT\\inner", L"line 1: vault V2: root $ROOT\\inner and the root of vault Demo lie one inside the other"},
        // A failure after good lines and statements takes them back too.
        {L"file \\new.dwg\nversion 1\nfolder \\new\\\nversion 0", L"line 4: version number must be 1 or more, not '0'"},
        {L"vault V2 root=C:\\quarvel-v2 offline=maybe", L"line 1: expected a number, not 'maybe'"},
        {L"vault V2 root=C:\\quarvel-v2\nfile \\x.dwg\nfault X hr=oops",
         L"line 3: expected an HRESULT, not 'oops'"},
    };
    // One picture taken before all cases serves as the baseline for every case.
    std::set<std::wstring> before = Picture();
    vault->ClearJournal();
    for (const BadDescription& c : cases) {
        std::wstring expected = c.message;
        // $ROOT in an expected message is replaced by m_root; the loop ends because m_root holds
        // no "$ROOT" of its own.
        for (size_t at; (at = expected.find(L"$ROOT")) != std::wstring::npos;)
            expected.replace(at, 5, m_root);
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)));
        EXPECT_EQ(ApplyError(c.text), expected);
        EXPECT_EQ(Picture(), before);
    }
    // No fault rule of a refused description stays.
    IVaultSessionPtr session = Connect();
    // A successful login shows no fault rule on Login survived the refused texts.
    LogIn(session);
    EXPECT_EQ(std::wstring(session->GetRootFolderPath()), m_root);
    // The V2 roots refused after their first line must never have created a folder.
    EXPECT_EQ(GetFileAttributesW(L"C:\\quarvel-v2"), INVALID_FILE_ATTRIBUTES);
}

TEST_F(DescriptionCheckTest, GoodNamesAndNumbersAreStillAccepted)
{
    // Dots inside names, names that only begin like a device, the largest
    // numbers, a root beside the other vault's.
    EXPECT_EQ(ApplyError(L"file \\sub\\v1.2.final.dwg id=2147483647\n"
                         L"version 2147483647 date=2024-02-29T23:59:59\n"
                         L"file \\console.dwg\nversion 1\nfile \\COM10.dwg skip=-32768\n"
                         L"file \\..dwg latest=-2147483648\n"
                         L"client version=6.10 authorisation=0x7FFFFFFF,-1,0\n"
                         L"fault IVaultSession.Login hr=-2147467259 once\n"
                         L"vault V2 root=$ROOT-beside\\ offline=0"),
              L"");
    // The query answer is searched for substrings, so these checks only require that text to
    // appear somewhere in it.
    EXPECT_NE(vault->Query(L"file Demo:\\sub\\v1.2.final.dwg").find(L"versions=2147483647"), std::wstring::npos);
    EXPECT_NE(vault->Query(L"file Demo:\\..dwg").find(L"latest=-2147483648 "), std::wstring::npos);
    // $ROOT-beside is not under $ROOT, because containment is judged by whole path components, not
    // by a shared text prefix.
    EXPECT_EQ(vault->Query(L"root V2"), m_root + L"-beside\\");
    EXPECT_NE(GetFileAttributesW(Local(L"\\console.dwg").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(DescriptionCheckTest, ResetLeavesWhatTheStandInDidNotWrite)
{
    // The user's own files and folder among the vault's.
    const std::wstring userFiles[] = {Local(L"\\notes.txt"), Local(L"\\sub\\mine.dwg"), Local(L"\\own\\x.txt")};
    CreateDirectoryW(Local(L"\\own").c_str(), nullptr);
    for (const std::wstring& path : userFiles) {
        // CREATE_NEW fails on a file that already exists, so each of these is known to be the
        // user's own and not written by the vault.
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        CloseHandle(file);
    }
    // Registry keys of a vault that were there before it was described: the
    // user key with a value of its own and an Offline value.
    const std::wstring product = L"Software\\Mirabond\\Applications\\Velorix";
    const std::wstring machineKey = product + L"\\Databases\\Kept";
    const std::wstring userKey = product + L"\\Vaults\\Kept";
    const DWORD mine = 5;
    // These values exist before the vault Kept is described, so Reset must treat the keys as not
    // its own.
    SetDword(HKEY_LOCAL_MACHINE, machineKey, L"Mine", mine);
    SetDword(HKEY_CURRENT_USER, userKey, L"Mine", mine);
    SetDword(HKEY_CURRENT_USER, userKey, L"Offline", mine);

    // offline=yes overwrites the earlier Offline value of 5 with 1.
    vault->Apply(L"vault Kept root='" + m_root + L"-kept' offline=yes\nfile \\k.dwg\nversion 1");
    DWORD offline = 0, size = sizeof offline;
    EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, userKey.c_str(), L"Offline", RRF_RT_REG_DWORD, nullptr, &offline, &size),
              0);
    EXPECT_EQ(offline, 1u);
    // offline=none removes the Offline value, so the read below finds nothing.
    vault->Apply(L"vault Kept offline=none");
    EXPECT_NE(RegGetValueW(HKEY_CURRENT_USER, userKey.c_str(), L"Offline", RRF_RT_REG_DWORD, nullptr, nullptr,
                           nullptr),
              0);

    vault->Reset();
    // The vault's own files and desktop.ini files are gone, the user's stay
    // with the folders that hold them.
    for (const std::wstring& gone : {Local(L"\\a.dwg"), Local(L"\\sub\\b.dwg"), Local(L"\\desktop.ini"),
                                     Local(L"\\sub\\desktop.ini"), m_root + L"-kept"})
        EXPECT_EQ(GetFileAttributesW(gone.c_str()), INVALID_FILE_ATTRIBUTES) << testing::PrintToString(gone);
    for (const std::wstring& path : userFiles)
        EXPECT_NE(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES) << testing::PrintToString(path);
    // The keys that were there stay with their values as they were.
    DWORD value = 0;
    size = sizeof value;
    EXPECT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, machineKey.c_str(), L"Mine", RRF_RT_REG_DWORD, nullptr, &value, &size),
              0);
    size = sizeof value;
    // After Reset the Offline value that offline=none removed reads 5 again, the value it held
    // before the vault Kept was described.
    EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, userKey.c_str(), L"Offline", RRF_RT_REG_DWORD, nullptr, &value, &size),
              0);
    EXPECT_EQ(value, mine);
    // The demo vault's keys, which the stand-in made, are gone.
    HKEY key = nullptr;
    EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, (product + L"\\Vaults\\Demo").c_str(), 0, KEY_READ, &key), 0);

    // The user's files and keys survive Reset, so the test deletes them itself; RemoveDirectoryW
    // removes only empty folders.
    for (const std::wstring& path : userFiles)
        DeleteFileW(path.c_str());
    RemoveDirectoryW(Local(L"\\own").c_str());
    RemoveDirectoryW(Local(L"\\sub").c_str());
    RemoveDirectoryW(m_root.c_str());
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, machineKey.c_str());
    RegDeleteTreeW(HKEY_CURRENT_USER, userKey.c_str());
}

} // namespace
