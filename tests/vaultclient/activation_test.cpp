// Activation through COM, registration, description loading, login, faults
// and object lifetime of the stand-in vault client.
#include "standin_test_support.h"
#include "test_support.h"

#include <shlwapi.h>

#include <algorithm>

using ::testing::HasSubstr;

TEST_F(StandInTest, VaultConnectionIsCreatedRunAndQueriedThroughCom)
{
    // The journal is emptied first so that index 0 below is this test's own creation call and not
    // an entry from the fixture's setup.
    vault->ClearJournal();
    {
        // The smart pointers live only inside this block, so both references are released before
        // the journal and the live-object count are read below.
        IVaultSessionPtr session = Connect();
        ASSERT_TRUE(session != nullptr);
        // This constructs the second interface by QueryInterface on the same object, so the count
        // stays at one rather than two.
        IVaultSession2Ptr second(session);
        EXPECT_TRUE(second != nullptr);
        EXPECT_EQ(vault->LiveObjects(), 1);
    }
    // Connect() must create the object for IUnknown, ask it for IRunnableObject and then run it,
    // in exactly that order; the HRESULTs of all three are logged as S_OK.
    std::vector<std::wstring> journal = vault->Journal();
    ASSERT_GE(journal.size(), 3u);
    EXPECT_EQ(journal[0], L"Create.VaultConnection(IUnknown) -> 0x00000000");
    EXPECT_EQ(journal[1], L"VaultConnection.QueryInterface(IRunnableObject) -> 0x00000000");
    EXPECT_EQ(journal[2], L"Run.VaultConnection() -> 0x00000000");
    // Zero here proves the block's releases destroyed the object, so the count tracks real
    // lifetimes rather than creations.
    EXPECT_EQ(vault->LiveObjects(), 0);
}

TEST_F(StandInTest, UnregisteredClassesAreNotInstalledUntilRegisteredAgain)
{
    struct Case {
        const wchar_t* name;
        CLSID clsid;
    } cases[] = {{L"VaultConnection", __uuidof(VaultConnection)}, {L"LanguageService", __uuidof(LanguageService)}};
    for (const Case& c : cases) {
        // The wide name is narrowed one character at a time, which reads correctly only because
        // these names are plain ASCII.
        SCOPED_TRACE(std::string(c.name, c.name + wcslen(c.name)));
        // Unregistering one class must make CoCreateInstance report REGDB_E_CLASSNOTREG and leave
        // the out pointer null.
        vault->SetClassRegistered(c.name, false);
        IUnknown* unknown = nullptr;
        EXPECT_EQ(CoCreateInstance(c.clsid, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&unknown)),
                  REGDB_E_CLASSNOTREG);
        EXPECT_EQ(unknown, nullptr);
        // Reset puts the registration back.
        vault->Reset();
        // `unknown` is still null from the failed call, so reusing it here is sound; success
        // proves Reset restored the registration.
        ASSERT_EQ(CoCreateInstance(c.clsid, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&unknown)),
                  S_OK);
        unknown->Release();
    }
}

TEST_F(StandInTest, CreationRunAndSessionQueryCanBeMadeToFail)
{
    struct Case {
        const wchar_t* rule;
        HRESULT create, run, query;
    } cases[] = {
        {L"fault Create.VaultConnection hr=E_OUTOFMEMORY", E_OUTOFMEMORY, S_OK, S_OK},
        {L"fault Run.VaultConnection hr=E_FAIL", S_OK, E_FAIL, S_OK},
        {L"fault VaultConnection.QueryInterface arg=IVaultSession2 hr=E_NOINTERFACE", S_OK, S_OK, E_NOINTERFACE},
    };
    // Each case makes exactly one of the three steps fail while the other two expect S_OK.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rule, c.rule + wcslen(c.rule)));
        // Faults are cleared first so the rule from the previous case cannot still fire in this
        // one.
        vault->ClearFaults();
        vault->Apply(c.rule);
        IUnknown* unknown = nullptr;
        HRESULT hr =
            CoCreateInstance(__uuidof(VaultConnection), nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&unknown));
        EXPECT_EQ(hr, c.create);
        // A failed creation leaves nothing to run or query, so the case stops here.
        if (FAILED(hr))
            continue;
        // OleRun drives the object's IRunnableObject, so the Run rule shows up as its result.
        EXPECT_EQ(OleRun(unknown), c.run);
        IVaultSession2* session = nullptr;
        // arg=IVaultSession2 narrows the rule to this one interface, so the IRunnableObject query
        // made inside OleRun still succeeds in the third case.
        EXPECT_EQ(unknown->QueryInterface(__uuidof(IVaultSession2), reinterpret_cast<void**>(&session)), c.query);
        if (session)
            session->Release();
        unknown->Release();
    }
}

TEST_F(StandInTest, DescriptionMakesLocalCopiesDesktopIniAndRegistryKeys)
{
    // Local copies: the local version's content, its date, read-only unless
    // checked out here.
    EXPECT_EQ(ReadLocalFile(Local(L"\\a.dwg")), "a three");
    EXPECT_EQ(ReadLocalFile(Local(L"\\sub\\b.dwg")), "b one");
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(GetFileAttributesExW(Local(L"\\a.dwg").c_str(), GetFileExInfoStandard, &data));
    EXPECT_TRUE(data.dwFileAttributes & FILE_ATTRIBUTE_READONLY);
    SYSTEMTIME st{};
    // FileTimeToSystemTime does no time-zone conversion, so these fields are the stored UTC time;
    // minutes are not checked.
    FileTimeToSystemTime(&data.ftLastWriteTime, &st);
    EXPECT_EQ(st.wYear, 2024);
    EXPECT_EQ(st.wMonth, 3);
    EXPECT_EQ(st.wDay, 3);
    EXPECT_EQ(st.wHour, 10);
    EXPECT_EQ(st.wSecond, 0);

    // Every folder's desktop.ini names the view and the vault.
    for (const wchar_t* folder : {L"\\", L"\\sub\\"}) {
        wchar_t view[64] = {};
        GetPrivateProfileStringW(L"Quarvel", L"ViewID", L"", view, 64, Local(std::wstring(folder) + L"desktop.ini").c_str());
        EXPECT_STREQ(view, L"{0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9}");
    }

    // The vault's keys; Offline only when the description sets it.
    const std::wstring product = L"Software\\Mirabond\\Applications\\Velorix";
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, (product + L"\\Databases\\Demo").c_str(), 0, KEY_READ, &key), 0);
    RegCloseKey(key);
    // The first read must fail because the demo description sets no Offline value; `offline`
    // starts at a non-zero value so a read that does not overwrite it cannot pass as 1.
    DWORD offline = 7, size = sizeof offline;
    EXPECT_NE(RegGetValueW(HKEY_CURRENT_USER, (product + L"\\Vaults\\Demo").c_str(), L"Offline", RRF_RT_REG_DWORD,
                           nullptr, &offline, &size),
              0);
    vault->Apply(L"vault Demo offline=yes");
    EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, (product + L"\\Vaults\\Demo").c_str(), L"Offline", RRF_RT_REG_DWORD,
                           nullptr, &offline, &size),
              0);
    EXPECT_EQ(offline, 1u);

    // Reset takes back what the description made.
    vault->Reset();
    // Reset deletes the local copy and the user key that the description created.
    EXPECT_EQ(GetFileAttributesW(Local(L"\\a.dwg").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, (product + L"\\Vaults\\Demo").c_str(), 0, KEY_READ, &key), 0);
}

TEST_F(StandInTest, DescriptionErrorsNameTheirLine)
{
    struct Case {
        const wchar_t* text;
        const char* message;
    } cases[] = {
        {L"vault V root=C:\\v\nfile \\x.dwg\nversion one", "line 3"},
        {L"file \\x.dwg", "no vault statement"},
        {L"vault V root=C:\\v\nfile \\x.dwg local=4\nversion 1", "local=4 names no version"},
        {L"frobnicate", "unknown statement"},
        {L"fault IVaultSession.Login", "hr=<HRESULT> or null missing"},
        {L"errortext 0x80040200 \"unterminated", "unterminated"},
    };
    // Each text must make Load throw std::runtime_error; the check is a substring match, so a
    // message may carry more text around the expected words.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            vault->Load(c.text);
            ADD_FAILURE() << "description accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.message));
        }
    }
}

TEST_F(StandInTest, DescriptionFileLoadsWithContentFromFilesBesideIt)
{
    // The folder sits beside the vault root with a "-desc" suffix, so it is outside the vault's
    // tree.
    std::wstring folder = m_root + L"-desc\\";
    CreateDirectoryW(folder.c_str(), nullptr);
    std::string drawing = "line one\nline two\n";
    // The root is quoted with single quotes and narrowed one character at a time, which assumes an
    // ASCII path; content=@ names a file beside the description, and <<END takes the lines up to
    // END as the content.
    std::string description = "vault Files root='" + std::string(m_root.begin(), m_root.end()) +
                              "'\nfile \\c.dwg\n  version 1 content=@c-v1.txt\n  version 2 content=<<END\n"
                              "block two\nEND\n";
    for (auto [name, bytes] : {std::pair{L"c-v1.txt", drawing}, std::pair{L"demo.vault", description}}) {
        HANDLE h = CreateFileW((folder + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        CloseHandle(h);
    }
    vault->LoadFile(folder + L"demo.vault");
    // Without local= the local copy is version 2, the inline block.
    EXPECT_EQ(ReadLocalFile(Local(L"\\c.dwg")), "block two\n");
    // The "vault Files" line selects the existing vault for the file line that follows; local=1
    // rewrites the copy with the bytes read from c-v1.txt.
    vault->Apply(L"vault Files\nfile \\c.dwg local=1");
    EXPECT_EQ(ReadLocalFile(Local(L"\\c.dwg")), drawing);
    DeleteFileW((folder + L"c-v1.txt").c_str());
    DeleteFileW((folder + L"demo.vault").c_str());
    RemoveDirectoryW(folder.c_str());
}

TEST_F(StandInTest, FileQueriesNeedALoginWithTheAgreedClientId)
{
    IVaultSessionPtr session = Connect();
    _bstr_t path(Local(L"\\a.dwg").c_str());
    IVaultItem* folder = nullptr;
    IVaultFile* file = nullptr;
    // Before any login, file queries fail with E_KIV_NOT_LOGGED_IN.
    EXPECT_EQ(session->raw_GetFileAndFolder(path, &folder, &file), E_KIV_NOT_LOGGED_IN);

    IVaultClientLoginPtr login(session);
    ASSERT_TRUE(login != nullptr);
    // Another client id is refused; the journal never shows an id.
    EXPECT_EQ(login->raw_LoginAsClient(_bstr_t(L"00000000-0000-0000-0000-000000000001"), _bstr_t(L"Demo"), 5),
              static_cast<HRESULT>(0x80040243UL));
    EXPECT_EQ(login->raw_LoginAsClient(_bstr_t(VaultClientDefaults::AddinClientId), _bstr_t(L"Demo"), 5), S_OK);
    // The journal records only whether the client id was accepted or refused, never the id itself.
    EXPECT_EQ(Calls(L"IVaultClientLogin"),
              (std::vector<std::wstring>{
                  L"IVaultClientLogin.LoginAsClient(client=refused, Demo, 0x00000005) -> 0x80040243",
                  L"IVaultClientLogin.LoginAsClient(client=accepted, Demo, 0x00000005) -> 0x00000000"}));
    // This scans every entry for the text 985D69BA and fails on any entry that holds it.
    for (const std::wstring& entry : vault->Journal())
        EXPECT_EQ(entry.find(L"985D69BA"), std::wstring::npos) << std::string(entry.begin(), entry.end());

    ASSERT_EQ(session->raw_GetFileAndFolder(path, &folder, &file), S_OK);
    // These are raw pointers, so the test must release them itself.
    folder->Release();
    file->Release();
}

TEST_F(StandInTest, LoginBehaviourFollowsTheDescription)
{
    // A failing login.
    vault->Apply(L"client login=0x80040226");
    IVaultSession2Ptr session = Connect2();
    // The login= setting makes Login return that exact HRESULT.
    EXPECT_EQ(session->raw_Login(_bstr_t(L"Demo"), 0), static_cast<HRESULT>(0x80040226UL));
    // The first session is released before the description changes and a new one is made.
    session = nullptr;

    // No login interface, and no login needed.
    vault->Apply(L"client login=S_OK logininterface=no loginrequired=no");
    session = Connect2();
    IVaultClientLogin* login = nullptr;
    // With logininterface=no the object answers E_NOINTERFACE for the login interface.
    EXPECT_EQ(session->QueryInterface(__uuidof(IVaultClientLogin), reinterpret_cast<void**>(&login)), E_NOINTERFACE);
    IVaultFolderPtr folder;
    IVaultDocumentPtr document;
    _bstr_t name;
    ASSERT_EQ(session->raw_GetVaultNameForPath(_bstr_t(Local(L"\\a.dwg").c_str()), name.GetAddress()), S_OK);
    // loginrequired=no lets this file query succeed even though no login was made.
    EXPECT_EQ(session->raw_GetFileAndFolder(_bstr_t(Local(L"\\a.dwg").c_str()), &folder, &document), S_OK);
    EXPECT_TRUE(document != nullptr);
}

TEST_F(StandInTest, FaultRulesFireOnceOrFromTheNthCallOn)
{
    IVaultSessionPtr session = Connect();
    _bstr_t path(Local(L"\\a.dwg").c_str());
    // `results` makes `calls` calls in a row and returns their HRESULTs in order.
    auto results = [&](int calls) {
        std::vector<HRESULT> seen;
        for (int i = 0; i < calls; ++i) {
            _bstr_t name;
            seen.push_back(session->raw_GetVaultNameForPath(path, name.GetAddress()));
        }
        return seen;
    };
    const HRESULT failure = static_cast<HRESULT>(0x8004024CUL);
    vault->Apply(L"fault IVaultSession.GetVaultNameForPath hr=0x8004024C once from=2");
    // "once from=2" fails only the second call, and the third and fourth succeed again.
    EXPECT_EQ(results(4), (std::vector<HRESULT>{S_OK, failure, S_OK, S_OK}));
    vault->ClearFaults();
    vault->Apply(L"fault IVaultSession.GetVaultNameForPath hr=0x8004024C from=3");
    // Counting starts over for a newly applied rule; without once, every call from the third on
    // fails.
    EXPECT_EQ(results(4), (std::vector<HRESULT>{S_OK, S_OK, failure, failure}));
    vault->ClearFaults();
    // arg= narrows a rule to calls whose arguments hold the text.
    vault->Apply(L"fault IVaultSession.GetVaultNameForPath hr=E_FAIL arg=other.dwg");
    EXPECT_EQ(results(1), (std::vector<HRESULT>{S_OK}));
    _bstr_t name;
    // OTHER.dwg matches arg=other.dwg, so the argument match ignores case.
    EXPECT_EQ(session->raw_GetVaultNameForPath(_bstr_t(Local(L"\\sub\\OTHER.dwg").c_str()), name.GetAddress()), E_FAIL);
    std::vector<std::wstring> calls = Calls(L"IVaultSession.GetVaultNameForPath");
    EXPECT_THAT(calls.back(), HasSubstr(L"-> 0x80004005 (injected)"));
}

TEST_F(StandInTest, NullRulesAnswerSuccessWithEmptyOutputs)
{
    IVaultSession2Ptr session = Connect2();
    IVaultSessionPtr first(session);
    // A login comes first so that only the rules, not a missing login, decide the outcome.
    LogIn(first);
    _bstr_t path(Local(L"\\a.dwg").c_str());
    struct Case {
        const wchar_t* rule;
        bool folder, document;
    } cases[] = {
        {L"fault IVaultSession2.GetFileAndFolder null", false, false},
        {L"fault IVaultSession2.GetFileAndFolder null=file", true, false},
        {L"fault IVaultSession2.GetFileAndFolder null=folder", false, true},
    };
    for (const Case& c : cases) {
        vault->ClearFaults();
        vault->Apply(c.rule);
        // Fresh smart pointers in each case release the previous case's outputs and start out
        // null.
        IVaultFolderPtr folder;
        IVaultDocumentPtr document;
        // A null rule keeps S_OK but empties outputs: bare null empties both, null=file empties
        // only the document, null=folder empties only the folder.
        EXPECT_EQ(session->raw_GetFileAndFolder(path, &folder, &document), S_OK);
        EXPECT_EQ(folder != nullptr, c.folder);
        EXPECT_EQ(document != nullptr, c.document);
    }
}

TEST_F(StandInTest, ObjectsReleasedAfterCoUninitializeStillCleanUp)
{
    // Detach leaves one reference held in a raw pointer, beyond the reach of any smart pointer.
    IVaultSession* kept = Connect().Detach();
    ASSERT_NE(kept, nullptr);
    // The module's last COM user goes away while an object is still held, as
    // the add-in's kept session does at unload.
    CoUninitialize();
    CoFreeUnusedLibraries();
    // Release must still reach zero and destroy the object after CoUninitialize and
    // CoFreeUnusedLibraries.
    EXPECT_EQ(kept->Release(), 0u);
    // COM is initialised again so the fixture's teardown runs with COM in place.
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    EXPECT_EQ(vault->LiveObjects(), 0);
}

namespace {

using testsupport::RemoveTree;

} // namespace

TEST_F(StandInTest, DemoDescriptionOfTheExamplesLoads)
{
    // The example vault's folders from an earlier session in this prefix (a
    // run stopped half-way) would outlive the reset below: the stand-in
    // removes only folders it made.
    RemoveTree(L"C:\\QuarvelDemo");
    // The folder must be absent before loading, so Reset's removal of it below is attributable to
    // this load alone.
    ASSERT_EQ(GetFileAttributesW(L"C:\\QuarvelDemo"), INVALID_FILE_ATTRIBUTES);
    // Placing L"" before the macro makes the concatenated path a wide literal.
    vault->LoadFile(L"" QUARVEL_EXAMPLES_DIR L"/vaults/demo.vault");
    const std::wstring root = vault->Query(L"root Projects");
    ASSERT_EQ(root, L"C:\\QuarvelDemo\\Projects");
    EXPECT_EQ(ReadLocalFile(root + L"\\Details\\Frame.dwg"), "drawing 1\nline 3A in layout Model\n");
    // rfind with position 0 tests only whether the content begins with "drawing 1\n".
    EXPECT_EQ(ReadLocalFile(root + L"\\Site.dwg").rfind("drawing 1\n", 0), 0u);
    EXPECT_THAT(vault->Query(L"file Projects:\\Details\\Plan.dwg"),
                HasSubstr(L"latest=3 versions=1,2,3 local=3 comment=Doors checkedout=yes user=marta computer=DRAFT-07"));
    vault->Reset();
    // The whole root is gone because the folders were made by the load.
    EXPECT_EQ(GetFileAttributesW(root.c_str()), INVALID_FILE_ATTRIBUTES);
}
