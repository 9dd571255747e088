// Xref paths: the current drawing's folder from the stand-in host, full paths
// of stored xref paths, and paths relative to a vault root.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include <ui_driver.h>
#include <vault_standin_control.h>

#include "arxheaders.h"
#include "framework/TranslatedTexts.h"
#include "standin/host_control.h"
#include "test_support.h"
#include "workflows/XrefPaths.h"

namespace {

const wchar_t kRoot[] = L"C:\\quarvel-xrefpaths-test";
const wchar_t kDrawingFolder[] = L"C:\\quarvel-xrefpaths-test\\V\\dwg\\";
const wchar_t kDrawing[] = L"C:\\quarvel-xrefpaths-test\\V\\dwg\\a.dwg";
// Text 1 as the test's language table gives it.
const wchar_t kNoDrawingText[] = L"Keine Zeichnung ist offen.";

std::wstring W(const CString& text) { return std::wstring(text); }

// Base name of this program's file: the string table TranslateText opens.
using testsupport::ProgramName;

// A folder name of `length` characters.
std::wstring Name(size_t length) { return std::wstring(length, L'n'); }

// ------------------------------------------------------------ relative paths

struct RelativeCase {
    std::string label;
    std::wstring path;
    const wchar_t* base;   // null: no base folder
    std::wstring from;
    std::wstring result;   // empty: the call fails
};

void PrintTo(const RelativeCase& c, std::ostream* os) { *os << c.label; }

class MakeRelativePathTest : public testing::TestWithParam<RelativeCase> {};

TEST_P(MakeRelativePathTest, GivesPathBelowTheFolderOrLeavesResultUntouched)
{
    const RelativeCase& c = GetParam();
    const bool expected = !c.result.empty();
    CString result(L"untouched");
    EXPECT_EQ(expected, MakeRelativePath(c.path.c_str(), c.base, c.from.c_str(), result));
    EXPECT_EQ(expected ? c.result : std::wstring(L"untouched"), W(result));
}

// Long names: C:\V\ and 250 characters make 255; three or four characters more
// after a backslash make 259 (the longest path that fits in MAX_PATH) or 260.
const std::wstring kLong = Name(250);
const std::wstring kLongBase = L"C:\\V\\" + kLong;
const std::wstring kLongBase260 = kLongBase + L"\\abcd";

INSTANTIATE_TEST_SUITE_P(
    Cases, MakeRelativePathTest,
    testing::Values(
        RelativeCase{"file in a subfolder", L"C:\\V\\sub\\x.dwg", nullptr, L"C:\\V", L"\\sub\\x.dwg"},
        RelativeCase{"file in the folder", L"C:\\V\\x.dwg", nullptr, L"C:\\V", L"\\x.dwg"},
        RelativeCase{"from folder with backslash", L"C:\\V\\sub\\x.dwg", nullptr, L"C:\\V\\", L"\\sub\\x.dwg"},
        RelativeCase{"case of the folder differs", L"c:\\v\\Sub\\x.dwg", nullptr, L"C:\\V", L"\\Sub\\x.dwg"},
        RelativeCase{"relative path up from the base", L"..\\lib\\x.dwg", L"C:\\V\\dwg\\", L"C:\\V",
                     L"\\lib\\x.dwg"},
        RelativeCase{"relative path down from a base without backslash", L"sub\\x.dwg", L"C:\\V\\dwg", L"C:\\V",
                     L"\\dwg\\sub\\x.dwg"},
        RelativeCase{"dot steps folded inside", L"C:\\V\\a\\.\\b\\..\\x.dwg", nullptr, L"C:\\V", L"\\a\\x.dwg"},
        RelativeCase{"file in the parent folder", L"C:\\x.dwg", nullptr, L"C:\\V", L""},
        RelativeCase{"sibling folder with the same start", L"C:\\VX\\x.dwg", nullptr, L"C:\\V", L""},
        RelativeCase{"another drive", L"D:\\V\\x.dwg", nullptr, L"C:\\V", L""},
        RelativeCase{"climbs out through dot steps", L"C:\\V\\sub\\..\\..\\W\\x.dwg", nullptr, L"C:\\V", L""},
        RelativeCase{"relative path climbs out", L"..\\..\\x.dwg", L"C:\\V\\dwg\\", L"C:\\V", L""},
        RelativeCase{"relative path without base folder", L"x.dwg", nullptr, L"C:\\V", L""},
        RelativeCase{"path of 259 characters", kLongBase + L"\\x.d", nullptr, L"C:\\V", L"\\" + kLong + L"\\x.d"},
        RelativeCase{"path of 260 characters", kLongBase + L"\\x.dw", nullptr, L"C:\\V", L""},
        RelativeCase{"base and path make 259 characters", L"x.d", kLongBase.c_str(), L"C:\\V",
                     L"\\" + kLong + L"\\x.d"},
        RelativeCase{"base and path make 260 characters", L"x.dw", kLongBase.c_str(), L"C:\\V", L""},
        RelativeCase{"base folder of 260 characters", L"x.dwg", kLongBase260.c_str(), L"C:\\V", L""}));

// ------------------------------------------------------------ folder of a file

TEST(FolderOfFileTest, GivesTheFolderOrNothingForANameWithoutOne)
{
    struct Case {
        const wchar_t* path;
        const wchar_t* folder;   // null: no folder
    } cases[] = {
        {L"C:\\V\\dwg\\a.dwg", L"C:\\V\\dwg\\"},
        {L"C:\\a.dwg", L"C:\\"},
        {L"\\\\server\\share\\a.dwg", L"\\\\server\\share\\"},
        {L"sub\\a.dwg", L"sub\\"},
        // A bare name, as a drawing reports that was never given a folder.
        {L"Drawing1.dwg", nullptr},
        {L"", nullptr},
        {nullptr, nullptr},
    };
    for (const Case& c : cases) {
        CString folder(L"untouched");
        EXPECT_EQ(c.folder != nullptr, FolderOfFile(c.path, folder)) << testing::PrintToString(c.path);
        EXPECT_EQ(c.folder ? c.folder : L"untouched", W(folder));
    }
}

// ------------------------------------------------------------ with the host

class XrefPathsHostTest : public testing::Test {
protected:
    void SetUp() override
    {
        testsupport::ClearLeftovers();
        m_comInitialised = SUCCEEDED(CoInitialize(nullptr));
        m_vault = std::make_unique<vaultstandin::Control>();
        m_vault->Load(L"text " + ProgramName() + L" 1 \"" + kNoDrawingText + L"\"\n");

        const int created = SHCreateDirectoryExW(nullptr, kDrawingFolder, nullptr);
        ASSERT_TRUE(created == ERROR_SUCCESS || created == ERROR_ALREADY_EXISTS) << created;
        WriteDrawing(kDrawing);
        acadhost::Start();
        m_driver = std::make_unique<uidriver::ModalDriver>(3000);
        for (int i = 0; i < 4; ++i)
            m_driver->AnswerMessageBox(IDOK);
    }

    void TearDown() override
    {
        for (const uidriver::MessageBoxSeen& box : m_driver->MessageBoxes())
            EXPECT_FALSE(box.answeredByTimeout);
        m_driver.reset();
        acadhost::Stop();
        ReleaseLanguageStrings();
        m_vault->Reset();
        m_vault.reset();
        DeleteFileW(kDrawing);
        RemoveDirectoryW(kDrawingFolder);
        RemoveDirectoryW((std::wstring(kRoot) + L"\\V").c_str());
        RemoveDirectoryW(kRoot);
        if (m_comInitialised)
            CoUninitialize();
    }

    static void WriteDrawing(const std::wstring& path)
    {
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                  nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, file);
        const char text[] = "drawing 1\n";
        DWORD written = 0;
        WriteFile(file, text, sizeof text - 1, &written, nullptr);
        CloseHandle(file);
    }

    void OpenSavedDrawing() { ASSERT_NE(nullptr, acadhost::OpenDrawing(kDrawing)); }

    void ExpectNoMessage()
    {
        EXPECT_TRUE(m_driver->MessageBoxes().empty())
            << "shown: " << testing::PrintToString(m_driver->MessageBoxes().front().text);
    }

    // Exactly one box: text 1 with OK and the information icon.
    void ExpectNoDrawingMessage()
    {
        const auto& boxes = m_driver->MessageBoxes();
        ASSERT_EQ(1u, boxes.size());
        EXPECT_EQ(std::wstring(kNoDrawingText), boxes[0].text);
        EXPECT_EQ(static_cast<UINT>(MB_OK), boxes[0].buttons);
        EXPECT_EQ(static_cast<UINT>(MB_ICONINFORMATION), boxes[0].icon);
    }

    // What CurrentDrawingFolder gives: "folder <folder>" or "error <message
    // of the std::runtime_error>".
    static std::wstring CallCurrentDrawingFolder()
    {
        try {
            return L"folder " + W(CurrentDrawingFolder());
        } catch (const std::runtime_error& error) {
            const std::string message = error.what();
            return L"error " + std::wstring(message.begin(), message.end());
        }
    }

    std::unique_ptr<vaultstandin::Control> m_vault;
    std::unique_ptr<uidriver::ModalDriver> m_driver;
    bool m_comInitialised = false;
};

TEST_F(XrefPathsHostTest, CurrentDrawingFolderIsTheSavedDrawingsFolder)
{
    OpenSavedDrawing();
    EXPECT_EQ(L"folder " + std::wstring(kDrawingFolder), CallCurrentDrawingFolder());
    ExpectNoMessage();
}

TEST_F(XrefPathsHostTest, CurrentDrawingFolderOfDrawingNeverSavedFailsSilently)
{
    // The host starts with a new drawing that has no file name.
    ASSERT_EQ(1u, acadhost::Drawings().size());
    EXPECT_EQ(L"error Could not get path of current drawing.", CallCurrentDrawingFolder());
    ExpectNoMessage();
}

TEST_F(XrefPathsHostTest, CurrentDrawingFolderWithoutDrawingShowsTextOne)
{
    acadhost::CloseAllDrawings();
    EXPECT_EQ(L"error Could not get current drawing.", CallCurrentDrawingFolder());
    ExpectNoDrawingMessage();
}

TEST_F(XrefPathsHostTest, WorkingDatabaseOfNoDocumentCountsAsNoDrawing)
{
    OpenSavedDrawing();
    AcDbDatabase* previous = acdbHostApplicationServices()->workingDatabase();
    AcDbDatabase loose(true, true);
    acdbHostApplicationServices()->setWorkingDatabase(&loose);
    const std::wstring folderResult = CallCurrentDrawingFolder();
    CString path(L"x.dwg");
    const bool made = MakeAbsolutePath(path);
    acdbHostApplicationServices()->setWorkingDatabase(previous);

    EXPECT_EQ(L"error Could not get current drawing.", folderResult);
    EXPECT_FALSE(made);
    EXPECT_EQ(L"x.dwg", W(path));
    EXPECT_EQ(2u, m_driver->MessageBoxes().size());
}

TEST_F(XrefPathsHostTest, MakeAbsolutePathResolvesAgainstTheCurrentDrawing)
{
    OpenSavedDrawing();
    const std::wstring folder = kDrawingFolder;
    const std::wstring room = Name(MAX_PATH - 1 - folder.size() - 4);
    struct Case {
        std::wstring path;
        std::wstring expected;
    } cases[] = {
        {L"x.dwg", folder + L"x.dwg"},
        {L"..\\x.dwg", std::wstring(kRoot) + L"\\V\\x.dwg"},
        {L"sub\\.\\y.dwg", folder + L"sub\\y.dwg"},
        {L"D:\\other\\y.dwg", L"D:\\other\\y.dwg"},
        {L"\\x.dwg", L"\\x.dwg"},
        {L"\\\\server\\share\\x.dwg", L"\\\\server\\share\\x.dwg"},
        {room + L"\\x.d", folder + room + L"\\x.d"},   // 259 characters: fits
    };
    for (const Case& c : cases) {
        CString path(c.path.c_str());
        EXPECT_TRUE(MakeAbsolutePath(path)) << testing::PrintToString(c.path);
        EXPECT_EQ(c.expected, W(path));
    }

    // 260 characters after the folder, or a base folder of 260 characters.
    CString tooLong((room + L"\\x.dw").c_str());
    EXPECT_FALSE(MakeAbsolutePath(tooLong));
    EXPECT_EQ(room + L"\\x.dw", W(tooLong));
    CString longBase((std::wstring(kDrawingFolder) + Name(MAX_PATH - folder.size())).c_str());
    CString shortPath(L"x.dwg");
    EXPECT_FALSE(MakeAbsolutePath(shortPath, &longBase));
    EXPECT_EQ(L"x.dwg", W(shortPath));
    ExpectNoMessage();
}

TEST_F(XrefPathsHostTest, MakeAbsolutePathFailsWithoutAFolderAndKeepsThePath)
{
    // Empty path: false before anything else, nothing shown even without a drawing.
    acadhost::CloseAllDrawings();
    CString empty;
    EXPECT_FALSE(MakeAbsolutePath(empty));
    ExpectNoMessage();

    // No drawing and no base folder: even an absolute path fails, after text 1.
    CString absolute(L"C:\\V\\x.dwg");
    EXPECT_FALSE(MakeAbsolutePath(absolute));
    EXPECT_EQ(L"C:\\V\\x.dwg", W(absolute));
    ExpectNoDrawingMessage();

    // A drawing never saved gives no folder: false without a message.
    ASSERT_NE(nullptr, acadhost::NewDrawing());
    CString relative(L"x.dwg");
    CString base;
    EXPECT_FALSE(MakeAbsolutePath(relative, &base));
    EXPECT_EQ(L"x.dwg", W(relative));
    EXPECT_EQ(L"", W(base));
    EXPECT_EQ(1u, m_driver->MessageBoxes().size());
}

TEST_F(XrefPathsHostTest, MakeAbsolutePathUsesOrFillsTheBaseFolder)
{
    // A given base folder is used as it is, without asking the host.
    acadhost::CloseAllDrawings();
    CString given(L"C:\\V\\lib");
    CString path(L"..\\x.dwg");
    EXPECT_TRUE(MakeAbsolutePath(path, &given));
    EXPECT_EQ(L"C:\\V\\x.dwg", W(path));
    EXPECT_EQ(L"C:\\V\\lib", W(given));
    ExpectNoMessage();

    // An empty one receives the current drawing's folder, which later calls use.
    OpenSavedDrawing();
    CString base;
    CString first(L"x.dwg");
    EXPECT_TRUE(MakeAbsolutePath(first, &base));
    EXPECT_EQ(std::wstring(kDrawingFolder) + L"x.dwg", W(first));
    EXPECT_EQ(std::wstring(kDrawingFolder), W(base));

    // A relative folder makes no full path: the call fails and keeps the path;
    // an absolute path needs no folder and stays as it is.
    CString relativeBase(L"lib");
    for (const wchar_t* stored : {L"sub\\x.dwg", L"..\\x.dwg"}) {
        CString stillRelative(stored);
        EXPECT_FALSE(MakeAbsolutePath(stillRelative, &relativeBase)) << testing::PrintToString(stored);
        EXPECT_EQ(stored, W(stillRelative));
    }
    EXPECT_EQ(L"lib", W(relativeBase));
    CString absolute(L"C:\\V\\x.dwg");
    EXPECT_TRUE(MakeAbsolutePath(absolute, &relativeBase));
    EXPECT_EQ(L"C:\\V\\x.dwg", W(absolute));

    acadhost::CloseAllDrawings();
    CString second(L"y.dwg");
    EXPECT_TRUE(MakeAbsolutePath(second, &base));
    EXPECT_EQ(std::wstring(kDrawingFolder) + L"y.dwg", W(second));
    ExpectNoMessage();
}

} // namespace
