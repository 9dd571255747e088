// The xref check against the vault, on drawings of the stand-in vault client's
// vault opened in the stand-in host: results, batches, fetches and reloads,
// failures.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VaultAppFixture.h"
#include "arxheaders.h"
#include "standin/host_control.h"
#include "test_support.h"
#include "vault/VaultErrorMessages.h"
#include "workflows/XrefCheck.h"

namespace {

using vaulttest::AlphaPath;
using vaulttest::AlphaRoot;

// Prefix of the message shown when a check ends with a vault error; the text GetErrorMessage gives
// for the HRESULT follows it.
const wchar_t kCheckError[] = L"Error reading xref information from database.\nCause: ";

// A file statement with one version whose content is a drawing of the
// stand-in host made of `lines`.
std::wstring DrawingFile(const std::wstring& path, const std::wstring& lines, const std::wstring& more = L"")
{
    // The content is a heredoc closed by END on its own line, so each entry of lines must end with
    // a newline. more goes before content, e.g. another attribute of the version.
    return L"file " + path + L"\n  version 1 date=2024-04-01T08:00:00 " + more + L" content=<<END\ndrawing 1\n" +
           lines + L"END\n";
}

// The site drawing and its xrefs, all latest:
//   \Site\Host.dwg          Plan (..\Details\Plan.dwg), Frame (absolute path)
//   \Details\Plan.dwg       Door (Parts\Door.dwg, relative to Plan's folder)
//   \Details\Parts\Door.dwg
//   \Details\Frame.dwg      Door (Parts\Door.dwg): one file under two parents
std::wstring SiteScene()
{
    // Host attaches Plan by a relative path and Frame by an absolute one. Door is reached both
    // through Plan and through Frame, so one file has two parents.
    return L"client readonly=no\n" +
           DrawingFile(L"\\Site\\Host.dwg", L"xref Plan ..\\Details\\Plan.dwg\nxref Frame " +
                                                AlphaPath(L"\\Details\\Frame.dwg") +
                                                L"\ninsert 1A Plan in layout Model\ninsert 1B Frame in layout Model\n") +
           DrawingFile(L"\\Details\\Plan.dwg", L"xref Door Parts\\Door.dwg\n") +
           DrawingFile(L"\\Details\\Parts\\Door.dwg", L"") +
           DrawingFile(L"\\Details\\Frame.dwg", L"xref Door Parts\\Door.dwg\n");
}

// Another user checks in version 2 of a file: the vault's date moves on, the
// local copy stays.
std::wstring NewVersion(const std::wstring& path, const std::wstring& lines = L"")
{
    // Dated two months after DrawingFile's version 1, so the vault's date differs from the local
    // copy. Empty lines give a drawing without xrefs.
    return L"file " + path + L"\n  version 2 date=2024-06-01T09:00:00 content=<<END\ndrawing 1\n" + lines + L"END\n";
}

// Version 2 of the site drawing with other xrefs (its local copy).
std::wstring HostVersion2(const std::wstring& lines)
{
    // No date is given for this version, unlike NewVersion.
    return L"file \\Site\\Host.dwg\n  version 2 content=<<END\ndrawing 1\n" + lines + L"END\n";
}

using testsupport::Narrow;
using testsupport::ReadText;

bool SetLastWrite(const std::wstring& path, WORD hour, WORD minute, WORD second, WORD milliseconds)
{
    // Fields in SYSTEMTIME order: year 2024, month 5, day of week 1, day 6. The day of week is
    // ignored by SystemTimeToFileTime, so the time is 2024-05-06 at the given hour.
    SYSTEMTIME time{2024, 5, 1, 6, hour, minute, second, milliseconds};
    FILETIME fileTime{};
    SystemTimeToFileTime(&time, &fileTime);
    // Clears a read-only attribute first; otherwise opening for FILE_WRITE_ATTRIBUTES could fail.
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    // Null creation and access times leave those unchanged; only the last-write time is set.
    const BOOL set = SetFileTime(file, nullptr, nullptr, &fileTime);
    CloseHandle(file);
    return set != FALSE;
}

class XrefCheckTest : public vaulttest::VaultAppTest {
protected:
    // The host starts after the vault fixture and stops before it in TearDown, so both are up for
    // the whole test.
    void SetUp() override
    {
        VaultAppTest::SetUp();
        acadhost::Start();
    }

    void TearDown() override
    {
        // Checks run before Stop, while the host can still list objects a check left open or a
        // document lock it left held.
        EXPECT_EQ(0, acadhost::OpenObjectCount()) << testing::PrintToString(acadhost::OpenObjects());
        EXPECT_EQ(0, acadhost::DocumentLockCount(acDocManagerPtr()->curDocument()));
        acadhost::Stop();
        VaultAppTest::TearDown();
    }

    AcApDocument* OpenHost(const std::wstring& relative = L"\\Site\\Host.dwg")
    {
        AcApDocument* document = acadhost::OpenDrawing(AlphaPath(relative).c_str());
        EXPECT_NE(nullptr, document);
        // Clearing the journal here keeps the calls made while opening out of the counts a test
        // makes afterwards.
        ClearJournal();
        return document;
    }

    // The xref of that block name as the host has it now.
    acadhost::XrefInfo Xref(const std::wstring& blockName)
    {
        for (const acadhost::XrefInfo& xref : acadhost::Xrefs(acDocManagerPtr()->curDocument()))
            if (_wcsicmp(xref.blockName.c_str(), blockName.c_str()) == 0)
                return xref;
        ADD_FAILURE() << "no xref " << Narrow(blockName);
        return {};
    }

    size_t Count(const std::wstring& call) { return Calls(call).size(); }

    // The Doc_Pop_GMDM_Temp lines of the last batch.
    std::vector<std::wstring> PopLines()
    {
        std::vector<std::wstring> lines;
        const std::wstring batch = Vault().Query(L"sql");
        size_t start = 0;
        // The last line of a batch has no newline, so a missing '\n' ends the line at the batch's
        // end; 22 is the length of "Exec Doc_Pop_GMDM_Temp".
        while (start < batch.size()) {
            size_t end = batch.find(L'\n', start);
            if (end == std::wstring::npos)
                end = batch.size();
            const std::wstring line = batch.substr(start, end - start);
            if (line.compare(0, 22, L"Exec Doc_Pop_GMDM_Temp") == 0)
                lines.push_back(line);
            start = end + 1;
        }
        return lines;
    }
};

TEST_F(XrefCheckTest, DrawingWithoutXrefsHasNothingToCheckAndNoVaultConnection)
{
    Load(DrawingFile(L"\\Site\\Plain.dwg", L"line 1A in layout Model\n"));
    OpenHost(L"\\Site\\Plain.dwg");
    // No xrefs means the check ends before any vault client object is created.
    EXPECT_EQ(XrefCheckNothingToCheck, App().CheckLatestXrefs(true));
    EXPECT_EQ(0u, Count(L"Create.VaultConnection"));
    ExpectNoMessage();
}

TEST_F(XrefCheckTest, AllLatestThenAStaleNestedFileFoundWithoutFetching)
{
    Load(SiteScene());
    OpenHost();
    EXPECT_EQ(XrefCheckAllLatest, App().CheckLatestXrefs(false));
    // One connection and login, one batch with every vault file once: the
    // nested Door resolved against its parent's folder, and reached through
    // two parents.
    EXPECT_EQ(1u, Count(L"Create.VaultConnection"));
    EXPECT_EQ(1u, Count(L"IVaultClientLogin.LoginAsClient"));
    EXPECT_EQ(1u, Count(L"IVaultSqlQuery.ExecuteSql"));
    // The host drawing itself is not asked about. Door appears once although it is reached through
    // both Plan and Frame, and it is resolved against Plan's folder \Details\.
    EXPECT_EQ((std::vector<std::wstring>{L"Exec Doc_Pop_GMDM_Temp 'Frame.dwg', '\\Details\\'",
                                         L"Exec Doc_Pop_GMDM_Temp 'Door.dwg', '\\Details\\Parts\\'",
                                         L"Exec Doc_Pop_GMDM_Temp 'Plan.dwg', '\\Details\\'"}),
              PopLines());

    Apply(NewVersion(L"\\Details\\Parts\\Door.dwg"));
    ClearJournal();
    // With false the stale Door is only reported: nothing is fetched, the local content stays
    // version 1's, and Door stays loaded.
    EXPECT_EQ(XrefCheckNotAllLatest, App().CheckLatestXrefs(false));
    EXPECT_EQ(0u, Count(L"IVaultFile.GetFileCopy"));
    EXPECT_EQ(L"drawing 1\n", ReadText(AlphaPath(L"\\Details\\Parts\\Door.dwg")));
    EXPECT_TRUE(Xref(L"Door").loaded);
    ExpectNoMessage();
}

TEST_F(XrefCheckTest, GetLatestFetchesReloadsAndChecksTheNestedXrefsTheNewVersionBrings)
{
    // Frame's new version attaches Bolt, whose local copy is old too.
    Load(SiteScene() + DrawingFile(L"\\Details\\Bolt.dwg", L""));
    // Bolt's version 2 has the same content as version 1 but a later date. Frame's version 2
    // attaches Bolt, which the host only learns of after Frame is fetched and reloaded.
    Apply(NewVersion(L"\\Details\\Bolt.dwg") + NewVersion(L"\\Details\\Frame.dwg", L"xref Bolt Bolt.dwg\n"));
    OpenHost();
    ASSERT_TRUE(Xref(L"Frame").loaded);

    // The first pass found Frame stale, so the result is NotAllLatest even though the second pass
    // fetched Bolt.
    EXPECT_EQ(XrefCheckNotAllLatest, App().CheckLatestXrefs(true));
    EXPECT_EQ(L"drawing 1\nxref Bolt Bolt.dwg\n", ReadText(AlphaPath(L"\\Details\\Frame.dwg")));
    EXPECT_EQ(L"drawing 1\n", ReadText(AlphaPath(L"\\Details\\Bolt.dwg")));
    EXPECT_TRUE(Xref(L"Frame").loaded);
    EXPECT_TRUE(Xref(L"Bolt").loaded);
    // Two passes over one connection; the second asks only for Bolt.
    EXPECT_EQ(1u, Count(L"Create.VaultConnection"));
    EXPECT_EQ(1u, Count(L"IVaultClientLogin.LoginAsClient"));
    EXPECT_EQ(2u, Count(L"IVaultSqlQuery.ExecuteSql"));
    // PopLines reads the last batch, the second pass's, which asks only for Bolt, the file the
    // reload of Frame added.
    EXPECT_EQ((std::vector<std::wstring>{L"Exec Doc_Pop_GMDM_Temp 'Bolt.dwg', '\\Details\\'"}), PopLines());
    EXPECT_EQ(2u, Count(L"IVaultFile.GetFileCopy"));

    ClearJournal();
    // Everything fetched by the previous call now counts as latest.
    EXPECT_EQ(XrefCheckAllLatest, App().CheckLatestXrefs(false));
    ExpectNoMessage();
}

TEST_F(XrefCheckTest, GetLatestEndsWhenTheVaultDateHasOddSeconds)
{
    // The fetched copies get the vault's date, 09:00:01, and compare as
    // 09:00:00: they never count as latest, yet every call ends after the
    // pass that reloaded them.
    Load(SiteScene());
    Apply(L"file \\Details\\Plan.dwg\n  version 2 date=2024-06-01T09:00:01 content=<<END\ndrawing 1\n"
          L"xref Door Parts\\Door.dwg\nEND\n"
          L"file \\Details\\Parts\\Door.dwg\n  version 2 date=2024-06-01T09:00:03 content=\"drawing 1\\n\"\n");
    OpenHost();
    EXPECT_EQ(XrefCheckNotAllLatest, App().CheckLatestXrefs(true));
    EXPECT_EQ(2u, Count(L"IVaultFile.GetFileCopy"));
    ClearJournal();
    // A second call fetches the same two files again and still ends, with Plan loaded.
    EXPECT_EQ(XrefCheckNotAllLatest, App().CheckLatestXrefs(true));
    EXPECT_EQ(2u, Count(L"IVaultFile.GetFileCopy"));
    EXPECT_TRUE(Xref(L"Plan").loaded);
    ExpectNoMessage();
}

// The local last-write time is rounded down to an even second and the vault date is taken as it
// is, so only an exact 10:15:30 counts as latest; being one second later or earlier both count as
// stale.
TEST_F(XrefCheckTest, LocalTimeIsRoundedDownToEvenSecondsAndAnyDifferenceCounts)
{
    // The local copy was written at 10:15:31.700, compared as 10:15:30.
    struct Case {
        const wchar_t* vaultDate;
        XrefCheckResult expected;
    } cases[] = {
        {L"2024-05-06T10:15:30", XrefCheckAllLatest},
        {L"2024-05-06T10:15:31", XrefCheckNotAllLatest},
        {L"2024-05-06T10:15:32", XrefCheckNotAllLatest},   // vault later
        {L"2024-05-06T10:15:28", XrefCheckNotAllLatest},   // vault earlier
    };
    for (const Case& c : cases) {
        Load(DrawingFile(L"\\Site\\Host.dwg", L"xref Tee ..\\Tee.dwg\n") + L"file \\Tee.dwg\n  version 1 date=" +
             c.vaultDate + L" content=\"drawing 1\\n\"\n");
        // Set after Load, which writes the local copy, so the write time the check sees is the one
        // under test.
        ASSERT_TRUE(SetLastWrite(AlphaPath(L"\\Tee.dwg"), 10, 15, 31, 700));
        OpenHost();
        EXPECT_EQ(c.expected, App().CheckLatestXrefs(false)) << Narrow(c.vaultDate);
        // Closing the drawings lets the next case load a new scene and reopen the host.
        acadhost::CloseAllDrawings();
    }
    ExpectNoMessage();
}

TEST_F(XrefCheckTest, SkippedUnansweredAndMissingFilesCountAsLatest)
{
    // Door is stale but the vault says not to compare it; Ghost lies in the
    // vault's folder but the vault does not know it; Frame is stale but has
    // no local copy.
    Load(SiteScene() + L"file \\Details\\Frame.dwg local=none\n" +
         HostVersion2(L"xref Plan ..\\Details\\Plan.dwg\nxref Frame ..\\Details\\Frame.dwg\n"
                      L"xref Ghost ..\\Details\\Ghost.dwg\n"));
    // Door is made stale and then marked skip=-1. Frame is stale, but the Load declared it
    // local=none.
    Apply(NewVersion(L"\\Details\\Parts\\Door.dwg") + L"file \\Details\\Parts\\Door.dwg skip=-1\n" +
          NewVersion(L"\\Details\\Frame.dwg"));
    // Ghost exists only locally, under the vault's folder, so the vault returns no row for it.
    HANDLE ghost = CreateFileW(AlphaPath(L"\\Details\\Ghost.dwg").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, ghost);
    DWORD written = 0;
    WriteFile(ghost, "drawing 1\n", 10, &written, nullptr);
    CloseHandle(ghost);

    OpenHost();
    EXPECT_EQ(XrefCheckAllLatest, App().CheckLatestXrefs(true));
    // None of the three may be fetched, and the check still reports all latest.
    EXPECT_EQ(0u, Count(L"IVaultFile.GetFileCopy"));
    DeleteFileW(AlphaPath(L"\\Details\\Ghost.dwg").c_str());
    ExpectNoMessage();
}

TEST_F(XrefCheckTest, XrefsOutsideTheVaultAndDrawingsOutsideEveryVault)
{
    const std::wstring outside = L"C:\\quarvel-xrefcheck-outside";
    CreateDirectoryW(outside.c_str(), nullptr);
    // Both files are written outside the vault folder. Host attaches the vault's Frame by its
    // absolute path.
    for (const wchar_t* name : {L"\\Other.dwg", L"\\Host.dwg"}) {
        HANDLE file = CreateFileW((outside + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, file);
        const std::string text = name == std::wstring(L"\\Host.dwg")
                                     ? "drawing 1\nxref Frame " + Narrow(AlphaPath(L"\\Details\\Frame.dwg")) + "\n"
                                     : "drawing 1\n";
        DWORD written = 0;
        WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        CloseHandle(file);
    }

    // A drawing in the vault whose only xref lies outside it: no batch.
    Load(SiteScene() + DrawingFile(L"\\Site\\Lonely.dwg", L"xref Other " + outside + L"\\Other.dwg\n"));
    OpenHost(L"\\Site\\Lonely.dwg");
    // An xref outside the vault is left out of the batch. With nothing left to ask about, the
    // result is AllLatest and no SQL runs.
    EXPECT_EQ(XrefCheckAllLatest, App().CheckLatestXrefs(true));
    EXPECT_EQ(0u, Count(L"IVaultSqlQuery.ExecuteSql"));

    // A drawing outside every vault, even with an xref in the vault.
    ASSERT_NE(nullptr, acadhost::OpenDrawing((outside + L"\\Host.dwg").c_str()));
    ClearJournal();
    // A host outside every vault has nothing to check, even though its xref lies inside a vault.
    EXPECT_EQ(XrefCheckNothingToCheck, App().CheckLatestXrefs(false));
    EXPECT_EQ(0u, Count(L"IVaultSqlQuery.ExecuteSql"));

    acadhost::CloseAllDrawings();
    DeleteFileW((outside + L"\\Other.dwg").c_str());
    DeleteFileW((outside + L"\\Host.dwg").c_str());
    RemoveDirectoryW(outside.c_str());
    ExpectNoMessage();
}

TEST_F(XrefCheckTest, OneFileAttachedInTwoLetterCasesIsFetchedOnceForTheBlockMetLast)
{
    // Host version 2 attaches the same file twice, once under each letter case.
    Load(SiteScene() + HostVersion2(L"xref Frame ..\\Details\\Frame.dwg\nxref FRAME2 ..\\DETAILS\\FRAME.DWG\n"));
    Apply(NewVersion(L"\\Details\\Frame.dwg"));
    OpenHost();
    acadhost::ClearJournal();
    EXPECT_EQ(XrefCheckNotAllLatest, App().CheckLatestXrefs(true));
    // Both spellings are asked for (upper case first); the file is fetched once.
    EXPECT_EQ((std::vector<std::wstring>{L"Exec Doc_Pop_GMDM_Temp 'FRAME.DWG', '\\DETAILS\\'",
                                         L"Exec Doc_Pop_GMDM_Temp 'Frame.dwg', '\\Details\\'",
                                         L"Exec Doc_Pop_GMDM_Temp 'Door.dwg', '\\Details\\Parts\\'"}),
              PopLines());
    EXPECT_EQ(1u, Count(L"IVaultFile.GetFileCopy"));
    std::vector<std::wstring> xrefCalls;
    // Only the unload and reload calls of the host are kept, matched by their first ten
    // characters.
    for (const std::wstring& entry : acadhost::Journal())
        if (entry.compare(0, 10, L"acedXrefUn") == 0 || entry.compare(0, 10, L"acedXrefRe") == 0)
            xrefCalls.push_back(entry);
    // Only FRAME2, the block met last, is unloaded and reloaded; Frame is left alone.
    EXPECT_EQ((std::vector<std::wstring>{L"acedXrefUnload(FRAME2, true, null)", L"acedXrefReload(FRAME2, true, null)"}),
              xrefCalls);
    ExpectNoMessage();
}

TEST_F(XrefCheckTest, NamesWithQuotesBlanksAndAccentsAreQuotedAndMatched)
{
    // A description path with a blank is quoted and its apostrophe doubled; in the xref line it
    // stays single inside double quotes.
    const std::wstring quoted = L"'\\Détails\\O''Brien plan.dwg'";
    Load(SiteScene() + HostVersion2(L"xref Obrien \"..\\Détails\\O'Brien plan.dwg\"\n") + DrawingFile(quoted, L""));
    Apply(NewVersion(quoted));
    OpenHost();
    // Checking without fetching reports the file stale; fetching still reports NotAllLatest for
    // that pass, and only a third check finds everything latest.
    EXPECT_EQ(XrefCheckNotAllLatest, App().CheckLatestXrefs(false));
    EXPECT_EQ((std::vector<std::wstring>{L"Exec Doc_Pop_GMDM_Temp 'O''Brien plan.dwg', '\\Détails\\'"}), PopLines());
    EXPECT_EQ(XrefCheckNotAllLatest, App().CheckLatestXrefs(true));
    EXPECT_EQ(XrefCheckAllLatest, App().CheckLatestXrefs(false));
    ExpectNoMessage();
}

TEST_F(XrefCheckTest, AnXrefWhoseFileIsNoDrawingIsComparedByItsFile)
{
    // Junk's content is no drawing, yet it is still asked about, fetched, and compared by its file
    // date.
    Load(SiteScene() + HostVersion2(L"xref Junk ..\\Details\\Junk.dwg\n") +
         L"file \\Details\\Junk.dwg\n  version 1 content=\"not a drawing\\n\"\n");
    Apply(L"file \\Details\\Junk.dwg\n  version 2 date=2024-06-01T09:00:00 content=\"still no drawing\\n\"\n");
    OpenHost();
    EXPECT_EQ(XrefCheckNotAllLatest, App().CheckLatestXrefs(false));
    EXPECT_EQ(XrefCheckNotAllLatest, App().CheckLatestXrefs(true));
    EXPECT_EQ(L"still no drawing\n", ReadText(AlphaPath(L"\\Details\\Junk.dwg")));
    EXPECT_EQ(XrefCheckAllLatest, App().CheckLatestXrefs(false));
    ExpectNoMessage();
}

TEST_F(XrefCheckTest, XrefCyclesEndTheWalks)
{
    // The host drawing attaches itself, and Plan and Loop attach each other.
    // Left to itself the stand-in host leaves out the attachments that close
    // the cycles; kept, the graph holds Self -> Self, Self -> Plan and
    // Loop -> Plan, and only walks that stop at nodes they met end.
    for (const bool kept : {false, true}) {
        SCOPED_TRACE(kept ? "cycles kept" : "cycles left out");
        // The same scene runs with the cycle-closing attachments left out and with them kept; the
        // checks below must give the same counts both ways.
        acadhost::SetXrefCyclesKept(kept);
        Load(L"client readonly=no\n" +
             DrawingFile(L"\\Site\\Host.dwg", L"xref Self Host.dwg\nxref Plan ..\\Details\\Plan.dwg\n") +
             DrawingFile(L"\\Details\\Plan.dwg", L"xref Loop Loop.dwg\n") +
             DrawingFile(L"\\Details\\Loop.dwg", L"xref Plan Plan.dwg\n"));
        Apply(NewVersion(L"\\Details\\Loop.dwg", L"xref Plan Plan.dwg\n"));
        OpenHost();
        EXPECT_EQ((kept ? std::vector<std::wstring>{L"Self", L"Plan"} : std::vector<std::wstring>{}),
                  Xref(L"Self").children);
        EXPECT_EQ(kept ? std::vector<std::wstring>{L"Plan"} : std::vector<std::wstring>{}, Xref(L"Loop").children);

        acadhost::ClearJournal();
        EXPECT_EQ(XrefCheckNotAllLatest, App().CheckLatestXrefs(true));
        // Each block read once, each file asked for in the one batch once,
        // the stale Loop fetched and reloaded once.
        for (const wchar_t* name : {L"Self", L"Plan", L"Loop"}) {
            size_t reads = 0;
            for (const std::wstring& entry : acadhost::Journal())
                reads += entry == L"acdbOpenObject(AcDbBlockTableRecord, " + std::wstring(name) + L", read)";
            EXPECT_EQ(1u, reads) << Narrow(name);
        }
        EXPECT_EQ(1u, Count(L"IVaultSqlQuery.ExecuteSql"));
        // Host.dwg appears in the batch here because Self attaches it.
        EXPECT_EQ((std::vector<std::wstring>{L"Exec Doc_Pop_GMDM_Temp 'Loop.dwg', '\\Details\\'",
                                             L"Exec Doc_Pop_GMDM_Temp 'Plan.dwg', '\\Details\\'",
                                             L"Exec Doc_Pop_GMDM_Temp 'Host.dwg', '\\Site\\'"}),
                  PopLines());
        EXPECT_EQ(1u, Count(L"IVaultFile.GetFileCopy"));
        size_t reloads = 0;
        for (const std::wstring& entry : acadhost::Journal())
            reloads += entry.compare(0, 15, L"acedXrefReload(") == 0;
        EXPECT_EQ(1u, reloads);
        // After Loop's reload its children are as they were before: Plan when cycles are kept,
        // none otherwise.
        EXPECT_EQ(kept ? std::vector<std::wstring>{L"Plan"} : std::vector<std::wstring>{}, Xref(L"Loop").children);

        ClearJournal();
        EXPECT_EQ(XrefCheckAllLatest, App().CheckLatestXrefs(false));
        EXPECT_EQ(1u, Count(L"IVaultSqlQuery.ExecuteSql"));
        // The recheck sends the same three files again, now without fetching.
        EXPECT_EQ(3u, PopLines().size());
        ExpectNoMessage();
        acadhost::CloseAllDrawings();
    }
}

TEST_F(XrefCheckTest, WithoutADrawingFolderLockOrGraphTheCheckCannotRun)
{
    Load(SiteScene());
    // With no drawing open, and then with a new drawing that has no folder, the check cannot run.
    acadhost::CloseAllDrawings();
    EXPECT_EQ(XrefCheckCannotCheck, App().CheckLatestXrefs(true));
    ASSERT_NE(nullptr, acadhost::NewDrawing());
    EXPECT_EQ(XrefCheckCannotCheck, App().CheckLatestXrefs(true));

    OpenHost();
    // A failing document lock and a failing xref graph also stop the check, in each case before
    // any vault connection is made.
    acadhost::FailDocLock(Acad::eLockViolation);
    EXPECT_EQ(XrefCheckCannotCheck, App().CheckLatestXrefs(true));
    acadhost::FailXrefGraph(Acad::eNotApplicable);
    EXPECT_EQ(XrefCheckCannotCheck, App().CheckLatestXrefs(true));
    EXPECT_EQ(0u, Count(L"Create.VaultConnection"));
    ExpectNoMessage();
}

TEST_F(XrefCheckTest, VaultFailuresEndTheCheckWithTheirResult)
{
    struct Case {
        const wchar_t* statements;
        XrefCheckResult expected;
        HRESULT shown;   // S_OK: no message
    } cases[] = {
        {L"vault Alpha offline=yes\n", XrefCheckNothingToCheck, S_OK},
        {L"fault VaultConnection.QueryInterface arg=IVaultSessionInfo hr=E_NOINTERFACE\n", XrefCheckCannotCheck,
         S_OK},
        {L"fault IVaultSqlQuery.ExecuteSql hr=0x80040E14\n", XrefCheckVaultError, static_cast<HRESULT>(0x80040E14)},
        {L"fault SqlResult.QueryInterface arg=IVaultRecordset hr=E_NOINTERFACE\n", XrefCheckVaultError,
         E_NOINTERFACE},
        {L"fault IVaultRecordset.GetDate hr=E_UNEXPECTED\n", XrefCheckVaultError, E_UNEXPECTED},
    };
    // Messages() keeps the messages of earlier cases, so the expected count grows by one for each
    // case that shows a message.
    size_t shownSoFar = 0;
    for (const Case& c : cases) {
        // Load replaces the previous case's scene, so each fault statement applies to its own case
        // only.
        Load(SiteScene() + c.statements);
        OpenHost();
        EXPECT_EQ(c.expected, App().CheckLatestXrefs(true)) << Narrow(c.statements);
        // An offline vault and a missing session-info interface end the check without a message.
        // SQL and recordset faults end it as a vault error with kCheckError plus the cause.
        if (c.shown != S_OK) {
            _bstr_t cause;
            GetErrorMessage(c.shown, cause);
            ASSERT_EQ(shownSoFar + 1, Messages().size()) << Narrow(c.statements);
            EXPECT_EQ(std::wstring(kCheckError) + static_cast<const wchar_t*>(cause), Messages().back().text);
            ++shownSoFar;
        }
        EXPECT_EQ(shownSoFar, Messages().size());
        acadhost::CloseAllDrawings();
    }
}

TEST_F(XrefCheckTest, AnXrefWhoseFileCannotBeFetchedIsReloadedAsItWas)
{
    Load(SiteScene());
    // The fault fires once, on looking up Frame.dwg, so the first pass cannot fetch Frame.
    Apply(NewVersion(L"\\Details\\Frame.dwg") +
          L"fault IVaultSession.GetFileAndFolder hr=E_KIV_FILE_NOT_FOUND arg=Frame.dwg once\n");
    OpenHost();
    // The failed lookup gives no message, and Frame is reloaded as it was.
    EXPECT_EQ(XrefCheckNotAllLatest, App().CheckLatestXrefs(true));
    EXPECT_TRUE(Xref(L"Frame").loaded);
    EXPECT_EQ(0u, Count(L"IVaultFile.GetFileCopy"));
    ExpectNoMessage();

    // This fault also fires once, now on the copy itself. Unlike the failed lookup, it ends the
    // check as a vault error and shows a message, while Frame is still reloaded.
    Apply(L"fault IVaultFile.GetFileCopy hr=E_KIV_FILE_SHARE_ERROR once\n");
    ClearJournal();
    EXPECT_EQ(XrefCheckVaultError, App().CheckLatestXrefs(true));
    EXPECT_TRUE(Xref(L"Frame").loaded);
    _bstr_t cause;
    GetErrorMessage(E_KIV_FILE_SHARE_ERROR, cause);
    ExpectMessage(std::wstring(kCheckError) + static_cast<const wchar_t*>(cause));
}

} // namespace
