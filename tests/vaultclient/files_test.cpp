// Path lookups, file state, check-out and check-in, versions, copies and data
// cards of the stand-in vault client.
#include "standin_test_support.h"

#include <shlobj.h>

#include "ui_driver.h"

using ::testing::HasSubstr;

namespace {

// Bundles the two out-pointers and the HRESULT of one raw_GetFileAndFolder call. A test can then
// check a failing lookup's result and whether its pointers were left empty, as the hidden-file
// case does.
struct Found {
    IVaultItemPtr folder;
    IVaultFilePtr file;
    HRESULT hr = E_FAIL;
};

// Uses the raw_ form so that a failing lookup returns its HRESULT instead of raising a _com_error.
// The smart pointers keep whatever the session wrote, which may be null on failure.
Found Lookup(IVaultSession* session, const std::wstring& path)
{
    Found found;
    found.hr = session->raw_GetFileAndFolder(_bstr_t(path.c_str()), &found.folder, &found.file);
    return found;
}

} // namespace

// The vault-name lookup is asked before any login. Only paths at or below m_root answer "Demo",
// compared without case. A sibling directory whose name merely starts with the root's name is
// refused like any foreign path.
TEST_F(StandInTest, PathsMapToTheirVaultIgnoringCase)
{
    IVaultSessionPtr session = Connect();
    struct Case {
        std::wstring path;
        HRESULT hr;
    } cases[] = {
        {Local(L"\\a.dwg"), S_OK},
        {Local(L"\\SUB\\B.DWG"), S_OK},
        {Local(L"\\sub\\"), S_OK},      // a folder path, as the xref check asks
        {Local(L"\\new\\x.dwg"), S_OK},  // below the root, known or not
        {m_root + L"-other\\a.dwg", E_KIV_KEY_NOT_FOUND},
        {L"C:\\elsewhere\\a.dwg", E_KIV_KEY_NOT_FOUND},
    };
    for (const Case& c : cases) {
        // Narrows the wide path one character at a time for the trace text. This is enough for the
        // ASCII test paths.
        SCOPED_TRACE(std::string(c.path.begin(), c.path.end()));
        _bstr_t name;
        EXPECT_EQ(session->raw_GetVaultNameForPath(_bstr_t(c.path.c_str()), name.GetAddress()), c.hr);
        // The name is only meaningful on success; failing cases are checked by HRESULT alone.
        if (c.hr == S_OK) {
            EXPECT_STREQ(static_cast<const wchar_t*>(name), L"Demo");
        }
    }
    // The root folder path is asked only after login, because the next test shows it is refused
    // before one while logins are required.
    LogIn(session);
    EXPECT_EQ(std::wstring(session->GetRootFolderPath()), m_root);
}

// Naming a vault by path works without a login, but the root folder path does not. It fails with
// E_KIV_NOT_LOGGED_IN and leaves the out BSTR untouched at null.
TEST_F(StandInTest, RootFolderPathNeedsALoginWhenLoginsAreRequired)
{
    IVaultSessionPtr session = Connect();
    _bstr_t name;
    ASSERT_EQ(session->raw_GetVaultNameForPath(_bstr_t(Local(L"\\a.dwg").c_str()), name.GetAddress()), S_OK);
    // Starts null so the test can show that the failing call writes nothing.
    BSTR root = nullptr;
    EXPECT_EQ(session->raw_GetRootFolderPath(&root), E_KIV_NOT_LOGGED_IN);
    EXPECT_EQ(root, nullptr);

    // Without the login policy, the vault the session last named answers.
    vault->Apply(L"client loginrequired=no");
    // With the policy off, the vault named by the earlier GetVaultNameForPath call supplies the
    // root, even though nobody has logged in.
    EXPECT_EQ(std::wstring(session->GetRootFolderPath()), m_root);
    // Turns the policy back on before logging in, to show that the logged-in path gives the same
    // root.
    vault->Apply(L"client loginrequired=yes");
    LogIn(session);
    EXPECT_EQ(std::wstring(session->GetRootFolderPath()), m_root);
}

// A path inside the vault can fail in two ways: not found or denied. A path outside every vault
// fails with a different code, even after login.
TEST_F(StandInTest, FileAndFolderLookupAnswersFoundNotFoundAndDenied)
{
    IVaultSessionPtr session = Connect();
    LogIn(session);
    // The lookup ignores case in both folder and file name. The returned name is the vault's
    // stored spelling "b.dwg", not the "b.DWG" that was asked for.
    Found a = Lookup(session, Local(L"\\SUB\\b.DWG"));
    ASSERT_EQ(a.hr, S_OK);
    EXPECT_EQ(a.folder->GetId(), 2);
    EXPECT_STREQ(static_cast<const wchar_t*>(a.file->GetName()), L"b.dwg");
    // A missing file and a missing folder both give E_KIV_FILE_NOT_FOUND. Both paths lie inside
    // the root, so the vault key is still found.
    EXPECT_EQ(Lookup(session, Local(L"\\sub\\none.dwg")).hr, E_KIV_FILE_NOT_FOUND);
    EXPECT_EQ(Lookup(session, Local(L"\\nofolder\\b.dwg")).hr, E_KIV_FILE_NOT_FOUND);
    // A file the login may not see fails with permission denied, and the file pointer stays null.
    Found hidden = Lookup(session, Local(L"\\sub\\hidden.dwg"));
    EXPECT_EQ(hidden.hr, E_KIV_PERMISSION_DENIED);
    EXPECT_TRUE(hidden.file == nullptr);
    EXPECT_EQ(Lookup(session, L"C:\\elsewhere\\a.dwg").hr, E_KIV_KEY_NOT_FOUND);
}

// b.dwg is held by another user on another computer in folder 2. a.dwg is free.
TEST_F(StandInTest, CheckOutStateOfAFileHeldElsewhereAndOfAFreeFile)
{
    IVaultSessionPtr session = Connect();
    LogIn(session);
    Found b = Lookup(session, Local(L"\\sub\\b.dwg"));
    ASSERT_EQ(b.hr, S_OK);
    EXPECT_EQ(b.file->IsCheckedOut(), VARIANT_TRUE);
    EXPECT_STREQ(static_cast<const wchar_t*>(b.file->GetCheckedOutBy()->GetName()), L"bob");
    EXPECT_STREQ(static_cast<const wchar_t*>(b.file->GetCheckedOutOnComputer()), L"FARAWAY");
    EXPECT_EQ(b.file->GetCheckedOutFolderId(), 2);
    EXPECT_EQ(std::wstring(b.file->GetCheckedOutPath()), Local(L"\\sub\\b.dwg"));
    // GetLocalVersion takes the folder id as a VARIANT. Here the copy in folder 2 is version 1
    // while the vault's latest is 2.
    EXPECT_EQ(b.file->GetLocalVersion(_variant_t(2L)), 1);
    EXPECT_EQ(b.file->GetLatestVersion(), 2);
    // Built from the file pointer, so it queries the document interface of the same object.
    IVaultDocumentPtr document(b.file);
    // IsCheckedOut with zero arguments reports a hold by anyone. IsCheckedOutIn(2) is false
    // although 2 is the check-out folder, because the hold is on another computer; compare the
    // next test, where a hold on this computer answers true.
    EXPECT_EQ(document->IsCheckedOut(0, 0, 0), VARIANT_TRUE);
    EXPECT_EQ(document->IsCheckedOutIn(2), VARIANT_FALSE);

    Found a = Lookup(session, Local(L"\\a.dwg"));
    ASSERT_EQ(a.hr, S_OK);
    EXPECT_EQ(a.file->IsCheckedOut(), VARIANT_FALSE);
    // A non-null sentinel that is never dereferenced. It proves that the call, for a free file,
    // writes null and still returns S_OK.
    IVaultItem* user = reinterpret_cast<IVaultItem*>(1);
    EXPECT_EQ(a.file->raw_GetCheckedOutBy(&user), S_OK);
    EXPECT_EQ(user, nullptr);
    EXPECT_EQ(std::wstring(a.file->GetCheckedOutOnComputer()), L"");
    EXPECT_EQ(std::wstring(a.file->GetCheckedOutPath()), L"");
    EXPECT_STREQ(static_cast<const wchar_t*>(a.file->GetCurrentState()->GetName()), L"Released");
    // Another folder than the file's has no local copy.
    EXPECT_EQ(a.file->GetLocalVersion(_variant_t(2L)), -1);
}

// A check-out recorded with this computer's name in lower case still counts as held here. The name
// comparison therefore ignores case.
TEST_F(StandInTest, CheckedOutHereCountsThisComputerWhateverItsCase)
{
    std::wstring computer = vault->Query(L"computer");
    std::wstring lower = computer;
    // Lowers the copy in place, over the string's own length.
    CharLowerBuffW(&lower[0], static_cast<DWORD>(lower.size()));
    // The script selects vault Demo and file \a.dwg, then marks it checked out on the lowered
    // computer name.
    vault->Apply(L"vault Demo\nfile \\a.dwg\ncheckout computer=" + lower);
    IVaultSession2Ptr session = Connect2();
    LogIn(IVaultSessionPtr(session));
    IVaultFolderPtr folder;
    IVaultDocumentPtr document;
    ASSERT_EQ(session->raw_GetFileAndFolder(_bstr_t(Local(L"\\a.dwg").c_str()), &folder, &document), S_OK);
    // The check needs both this computer and the file's own folder; folder 2 answers false.
    EXPECT_EQ(document->IsCheckedOutIn(folder->GetFolderId()), VARIANT_TRUE);
    EXPECT_EQ(document->IsCheckedOutIn(2), VARIANT_FALSE);
}

TEST_F(StandInTest, CheckOutIsSeenByTheNextConnectionAndMakesTheCopyWritable)
{
    {
        // The inner scope releases the first session before the journal is read and before the
        // next connection is made.
        IVaultSessionPtr session = Connect();
        LogIn(session);
        Found a = Lookup(session, Local(L"\\a.dwg"));
        ASSERT_EQ(a.hr, S_OK);
        // The folder id and the two flag arguments are passed straight through. The journal line
        // below shows them as (1, 0x00012345, 0), so the root folder's id is 1.
        EXPECT_EQ(a.file->CheckOut(a.folder->GetId(), 0x00012345, 0), S_OK);
        // Held by somebody else: refused.
        Found b = Lookup(session, Local(L"\\sub\\b.dwg"));
        // b.dwg is held elsewhere. The raw_ form returns the refusal code instead of throwing.
        EXPECT_EQ(b.file->raw_CheckOut(2, 0, 0), static_cast<HRESULT>(0x80040212UL));
    }
    // The journal records the file name, each argument and the HRESULT in hex for every call.
    EXPECT_THAT(Calls(L"IVaultFile.CheckOut").front(), HasSubstr(L"IVaultFile.CheckOut[a.dwg](1, 0x00012345, 0) -> 0x00000000"));
    // A successful check-out clears the read-only attribute of the local copy.
    EXPECT_FALSE(GetFileAttributesW(Local(L"\\a.dwg").c_str()) & FILE_ATTRIBUTE_READONLY);

    IVaultSessionPtr next = Connect();
    LogIn(next);
    Found again = Lookup(next, Local(L"\\a.dwg"));
    EXPECT_EQ(again.file->IsCheckedOut(), VARIANT_TRUE);
    // The recorded computer is this computer's name exactly as the vault reports it.
    EXPECT_EQ(std::wstring(again.file->GetCheckedOutOnComputer()), vault->Query(L"computer"));
    // The check-out is kept in the vault's own state, not just in the session that made it.
    EXPECT_THAT(vault->Query(L"file Demo:\\a.dwg"), HasSubstr(L"checkedout=yes"));
}

TEST_F(StandInTest, CheckOutOfACopyOpenedElsewhereIsAShareError)
{
    // Per its comment, this clears a.dwg's check-out in the already loaded vault, so the refusal
    // below comes from the open handle alone.
    vault->Apply(L"file \\a.dwg\ncheckout none");  // continues in the loaded vault
    // The handle lets others only read. While it is open, the check-out fails with the share
    // error. After CloseHandle the same call succeeds, so the failure left no state behind.
    HANDLE held = CreateFileW(Local(L"\\a.dwg").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    IVaultSession2Ptr session = Connect2();
    LogIn(IVaultSessionPtr(session));
    IVaultFolderPtr folder;
    IVaultDocumentPtr document;
    ASSERT_EQ(session->raw_GetFileAndFolder(_bstr_t(Local(L"\\a.dwg").c_str()), &folder, &document), S_OK);
    EXPECT_EQ(document->raw_CheckOut(folder, 0), E_KIV_FILE_SHARE_ERROR);
    CloseHandle(held);
    EXPECT_EQ(document->raw_CheckOut(folder, 0), S_OK);
}

// Versions come back in the vault's order. A missing comment and an empty one stay distinct: null
// versus ''.
TEST_F(StandInTest, VersionListFollowsTheVaultsOrderWithNullAndEmptyComments)
{
    IVaultSession2Ptr session = Connect2();
    LogIn(IVaultSessionPtr(session));
    IVaultFolderPtr folder;
    IVaultDocumentPtr document;
    ASSERT_EQ(session->raw_GetFileAndFolder(_bstr_t(Local(L"\\a.dwg").c_str()), &folder, &document), S_OK);
    // The walk runs from the head position until IsNull. Each GetNext advances the position and
    // fills the out-parameters.
    IVaultVersionListPtr list = document->GetVersions();
    IVaultPositionPtr position = list->GetHeadPosition();
    std::vector<std::wstring> seen;
    while (!position->IsNull()) {
        long number = 0, x = 0, y = 0;
        // Reset to null on each pass so that a null written by GetNext can be told apart from an
        // empty string.
        BSTR comment = nullptr;
        list->GetNext(position, &number, &comment, &x, &y);
        seen.push_back(std::to_wstring(number) + L":" + (comment ? L"'" + std::wstring(comment) + L"'" : L"null"));
        // SysFreeString accepts null, so null comments need no special case.
        SysFreeString(comment);
    }
    EXPECT_EQ(seen, (std::vector<std::wstring>{L"1:null", L"2:'second'", L"3:''"}));
    long number = 0, x = 0, y = 0;
    BSTR comment = nullptr;
    // Once the position is null, a further GetNext is refused with E_UNEXPECTED.
    EXPECT_EQ(list->raw_GetNext(position, &number, &comment, &x, &y), E_UNEXPECTED);
}

TEST_F(StandInTest, UnlockVerbChecksTheFileInAndGetVersionFetchesAVersion)
{
    // Sets the default check-in comment that the dialog will offer, and marks a.dwg checked out
    // here.
    vault->Apply(L"client checkincomment=\"From the shell\"\nvault Demo\nfile \\a.dwg\ncheckout");
    IVaultSessionPtr session = Connect();
    LogIn(session);
    Found a = Lookup(session, Local(L"\\a.dwg"));
    ASSERT_EQ(a.hr, S_OK);
    // The folder item from the lookup also exposes IShellFolder; the context menu and version
    // fetch go through it.
    IShellFolderPtr shell(a.folder);
    ASSERT_TRUE(shell != nullptr);

    // The name is a writable array because ParseDisplayName takes an LPWSTR. An unknown name fails
    // with the Win32 file-not-found code wrapped as an HRESULT.
    wchar_t unknownName[] = L"nothing.dwg";
    LPITEMIDLIST pidl = nullptr;
    EXPECT_EQ(shell->ParseDisplayName(nullptr, nullptr, unknownName, nullptr, &pidl, nullptr),
              HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    // The upper-case "A.DWG" still parses to a.dwg, and the pidl it yields is used for the rest of
    // the test.
    wchar_t name[] = L"A.DWG";
    ULONG eaten = 0;
    ASSERT_EQ(shell->ParseDisplayName(nullptr, nullptr, name, &eaten, &pidl, nullptr), S_OK);
    IContextMenu* menu = nullptr;
    LPCITEMIDLIST items[] = {pidl};
    ASSERT_EQ(shell->GetUIObjectOf(nullptr, 1, items, IID_IContextMenu, nullptr, reinterpret_cast<void**>(&menu)), S_OK);

    // Local edits become version 4 with the scripted comment.
    HANDLE h = CreateFileW(Local(L"\\a.dwg").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(h, "edited", 6, &written, nullptr);
    CloseHandle(h);
    // cbSize must be set before InvokeCommand. lpVerb carries the verb as an ANSI string instead
    // of a menu offset.
    CMINVOKECOMMANDINFO info{};
    info.cbSize = sizeof info;
    info.lpVerb = "Unlock";
    // The client's own check-in window: Cancel leaves the file checked out;
    // OK checks it in with the comment shown there.
    uidriver::ModalDriver driver(3000);
    std::wstring offered;
    // Handlers run in the order the dialogs appear. The first reads the offered comment and
    // cancels; the second accepts.
    driver.HandleDialog([&offered](HWND dialog) {
        offered = uidriver::ControlText(dialog, vaultstandin::kCheckInCommentEdit);
        uidriver::ClickButton(dialog, IDCANCEL);
    });
    driver.HandleDialog([](HWND dialog) { uidriver::ClickButton(dialog, IDOK); });
    // Cancel is reported as the Win32 cancelled code. The vault is unchanged: versions 1,2,3,
    // local copy 3, still checked out.
    EXPECT_EQ(menu->InvokeCommand(&info), HRESULT_FROM_WIN32(ERROR_CANCELLED));
    EXPECT_EQ(offered, L"From the shell");
    EXPECT_THAT(vault->Query(L"file Demo:\\a.dwg"), HasSubstr(L"versions=1,2,3 local=3 comment= checkedout=yes"));
    // OK checks in the six bytes written above as version 4. The comment is the one the dialog
    // offered.
    EXPECT_EQ(menu->InvokeCommand(&info), S_OK);
    ASSERT_EQ(driver.Dialogs().size(), 2u);
    EXPECT_EQ(driver.Dialogs()[1].caption, L"Check in a.dwg");
    // False means the handler clicked OK, rather than the driver closing the dialog when its wait
    // ran out.
    EXPECT_FALSE(driver.Dialogs()[1].answeredByTimeout);
    EXPECT_THAT(vault->Query(L"file Demo:\\a.dwg"), HasSubstr(L"latest=4 versions=1,2,3,4 local=4 comment=From the shell checkedout=no"));
    // Check-in makes the local copy read-only again, the reverse of check-out.
    EXPECT_TRUE(GetFileAttributesW(Local(L"\\a.dwg").c_str()) & FILE_ATTRIBUTE_READONLY);
    // A second check-in is refused: nobody holds the file.
    EXPECT_EQ(menu->InvokeCommand(&info), static_cast<HRESULT>(0x80040210UL));
    // The menu came back as a raw pointer, so it is released by hand.
    menu->Release();

    IVaultShellVersionPtr versions(shell);
    ASSERT_TRUE(versions != nullptr);
    // Writes version 2's content over the local copy. The copy in folder 1, the root, now counts
    // as version 2.
    EXPECT_EQ(versions->raw_GetVersion(0, pidl, 2), S_OK);
    EXPECT_EQ(ReadLocalFile(Local(L"\\a.dwg")), "a two");
    EXPECT_EQ(a.file->GetLocalVersion(_variant_t(1L)), 2);
    // Zero, a number above the latest version 4, and the largest unsigned value are all refused
    // with the same code.
    for (unsigned long bad : {0UL, 9UL, 0xFFFFFFFFUL})
        EXPECT_EQ(versions->raw_GetVersion(0, pidl, bad), static_cast<HRESULT>(0x80040224UL));
    // The pidl from ParseDisplayName is task-allocated and is freed only here, after its last use.
    CoTaskMemFree(pidl);
}

TEST_F(StandInTest, GetFileCopyWritesTheLatestVersionWithItsDate)
{
    IVaultSessionPtr session = Connect();
    LogIn(session);
    Found b = Lookup(session, Local(L"\\sub\\b.dwg"));
    ASSERT_EQ(b.hr, S_OK);
    // Writes the latest version of b.dwg, version 2, to the path given as a VARIANT string. The
    // folder-2 copy then counts as version 2.
    EXPECT_EQ(b.file->GetFileCopy(0x1234, 0, _variant_t(Local(L"\\sub\\b.dwg").c_str()), 1, _bstr_t()), S_OK);
    EXPECT_EQ(ReadLocalFile(Local(L"\\sub\\b.dwg")), "b two");
    EXPECT_EQ(b.file->GetLocalVersion(_variant_t(2L)), 2);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    // The copy's last write time is set to that version's date. FileTimeToSystemTime gives UTC, so
    // version 2 dated 2024-04-02 08:00:00 yields day 2 and hour 8.
    ASSERT_TRUE(GetFileAttributesExW(Local(L"\\sub\\b.dwg").c_str(), GetFileExInfoStandard, &data));
    SYSTEMTIME st{};
    FileTimeToSystemTime(&data.ftLastWriteTime, &st);
    EXPECT_EQ(st.wDay, 2);
    EXPECT_EQ(st.wHour, 8);
    // A destination given as a number instead of a path string is refused with E_INVALIDARG.
    EXPECT_EQ(b.file->raw_GetFileCopy(0, 0, _variant_t(5L), 1, nullptr), E_INVALIDARG);
}

TEST_F(StandInTest, DataCardGivesMapsMappingsAndValuesPerLayout)
{
    // Card Title has a default, values for two layouts and two mappings, one of them without a
    // block. Card Flag has only a Model value and no default.
    vault->Apply(LR"(vault Demo
file \a.dwg
card Title default=s:"any layout"
  value Model s:"Model title"
  value Layout1 i:42
  mapping BORDER TITLE
  mapping (null) *NAME
card Flag
  value Model b:yes
)");
    IVaultSession2Ptr session = Connect2();
    LogIn(IVaultSessionPtr(session));
    IVaultFolderPtr folder;
    IVaultDocumentPtr document;
    ASSERT_EQ(session->raw_GetFileAndFolder(_bstr_t(Local(L"\\a.dwg").c_str()), &folder, &document), S_OK);
    IVaultVariableSetPtr set = document->GetVariables(L"");
    long count = 0;
    IVaultVariableMap** maps = nullptr;
    // Fills a task-allocated array of count map pointers, one per card in script order. The caller
    // releases each map and frees the array, as the loop at the end does.
    ASSERT_EQ(set->GetAttributeMaps(folder->GetFolderId(), &count, &maps), S_OK);
    ASSERT_EQ(count, 2);
    IVaultVariableMap* title = maps[0];
    IVaultPositionPtr position = title->GetHeadPosition();
    IVaultAttributeMappingPtr first = title->GetNext(position);
    EXPECT_STREQ(static_cast<const wchar_t*>(first->GetBlockName()), L"BORDER");
    IVaultAttributeMappingPtr second = title->GetNext(position);
    // A non-null sentinel that proves the mapping with no block writes null and still returns
    // S_OK.
    BSTR block = reinterpret_cast<BSTR>(1);
    EXPECT_EQ(second->raw_GetBlockName(&block), S_OK);
    EXPECT_EQ(block, nullptr);
    EXPECT_TRUE(position->IsNull());
    // Layout names match without case, so "model" finds the Model value.
    EXPECT_EQ(std::wstring(_bstr_t(title->GetValue(L"model"))), L"Model title");
    _variant_t layout1 = title->GetValue(L"Layout1");
    // The i: value keeps its integer type, VT_I4.
    EXPECT_EQ(layout1.vt, VT_I4);
    // A layout with no value of its own falls back to the card default.
    EXPECT_EQ(std::wstring(_bstr_t(title->GetValue(L"Layout7"))), L"any layout");
    // Flag has no default, so a layout it lacks gives VT_EMPTY.
    EXPECT_EQ(maps[1]->GetValue(L"Layout1").vt, VT_EMPTY);
    for (long i = 0; i < count; ++i)
        maps[i]->Release();
    CoTaskMemFree(maps);
}
