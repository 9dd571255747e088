// The drawing border update ("update" and "updatecurrent") over the stand-in
// host's drawings and the stand-in vault client's data cards: which references
// get which value, how card values become text, and what the failures show.
// The fixture checks that no database object is left open and no vault
// object alive.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "AddinUiFixture.h"
#include "framework/TranslatedTexts.h"
#include "standin/host_control.h"

namespace uitest {
namespace {

// The title block TITLE in model space (1A), in Layout1 (1B), in "Sheet 2"
// (1C) and nested in the block FRAME (1D); PLAIN has no attribute definitions
// but its reference carries a TITLE attribute.
const wchar_t kSiteDrawing[] =
    L"layout Layout1\n"
    L"layout \"Sheet 2\"\n"
    L"active Layout1\n"
    L"block TITLE attdefs\n"
    L"block FRAME\n"
    L"block PLAIN\n"
    L"insert 1A TITLE in layout Model\n"
    L"attrib DRAWNO old\n"
    L"attrib TITLE old\n"
    L"attrib TITLE2 old\n"
    L"insert 1B TITLE in layout Layout1\n"
    L"attrib DRAWNO old\n"
    L"attrib TITLE old\n"
    L"insert 1C TITLE in layout \"Sheet 2\"\n"
    L"attrib DRAWNO old\n"
    L"attrib TITLE old\n"
    L"insert 1D TITLE in block FRAME\n"
    L"attrib TITLE old\n"
    L"insert 1E FRAME in layout Model\n"
    L"insert 1F PLAIN in layout Model\n"
    L"attrib TITLE old\n";

// The card of the default tests: a title per layout, one number for all.
const wchar_t kSiteCard[] =
    L"  card Title default=s:\"Default title\"\n"
    L"    value Model s:\"Model title\"\n"
    L"    value Layout1 s:\"First sheet\"\n"
    L"    mapping TITLE TITLE\n"
    L"  card Number default=i:42\n"
    L"    mapping TITLE DRAWNO\n"
    L"    mapping PLAIN TITLE\n";

class BorderTest : public AddinUiTest {
protected:
    // Site.dwg of the vault with these card statements (and file options).
    AcApDocument* OpenSite(const std::wstring& card, const std::wstring& clientAndVault = L"")
    {
        LoadVault(clientAndVault + L"file \\Plans\\Site.dwg\n  version 1 " + DrawingContent(kSiteDrawing) + card);
        m_site = Open(L"\\Plans\\Site.dwg");
        return m_site;
    }
    std::wstring Attribute(const wchar_t* handle, const wchar_t* tag)
    {
        std::wstring text;
        EXPECT_TRUE(acadhost::AttributeText(m_site, handle, tag, &text)) << testing::PrintToString(handle);
        return text;
    }
    // The TITLE and DRAWNO texts of 1A, 1B, 1C and the TITLE of 1D and 1F.
    std::vector<std::wstring> Texts()
    {
        return {Attribute(L"1A", L"TITLE"), Attribute(L"1B", L"TITLE"),  Attribute(L"1C", L"TITLE"),
                Attribute(L"1A", L"DRAWNO"), Attribute(L"1B", L"DRAWNO"), Attribute(L"1C", L"DRAWNO"),
                Attribute(L"1D", L"TITLE"), Attribute(L"1F", L"TITLE")};
    }
    const std::vector<std::wstring> kUntouched{L"old", L"old", L"old", L"old", L"old", L"old", L"old", L"old"};
    AcApDocument* m_site = nullptr;
};

TEST_F(BorderTest, UpdateWritesEveryLayoutWithItsOwnValueAndTheSavedDrawingKeepsThem)
{
    OpenSite(kSiteCard);
    App().UpdateDrawingBorder(false);
    // Nested references and blocks without attribute definitions are left.
    const std::vector<std::wstring> expected{L"Model title", L"First sheet", L"Default title", L"42", L"42", L"42",
                                             L"old",         L"old"};
    EXPECT_EQ(expected, Texts());
    EXPECT_EQ(L"old", Attribute(L"1A", L"TITLE2"));
    EXPECT_TRUE(MessageTexts().empty());
    // The value is asked for each reference that passes, by its layout's name.
    EXPECT_EQ(6u, Calls(L"IVaultVariableMap.GetValue").size());

    ASSERT_TRUE(acadhost::SaveDrawing(m_site));
    const std::wstring path = GammaPath(L"\\Plans\\Site.dwg");
    std::ifstream file(std::string(path.begin(), path.end()), std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    EXPECT_NE(std::string::npos, content.str().find("insert 1A TITLE in layout Model\nattrib DRAWNO 42\n"
                                                    "attrib TITLE \"Model title\"\n"))
        << content.str();
}

TEST_F(BorderTest, UpdateCurrentWritesOnlyTheActiveLayout)
{
    OpenSite(kSiteCard);
    App().UpdateDrawingBorder(true);
    EXPECT_EQ((std::vector<std::wstring>{L"old", L"First sheet", L"old", L"old", L"42", L"old", L"old", L"old"}),
              Texts());

    ASSERT_TRUE(acadhost::SetActiveLayout(m_site, L"Model"));
    App().UpdateDrawingBorder(true);
    EXPECT_EQ(L"Model title", Attribute(L"1A", L"TITLE"));
    EXPECT_EQ(L"old", Attribute(L"1C", L"TITLE"));
    EXPECT_TRUE(MessageTexts().empty());
}

// Without an active layout no reference stands in it: nothing is written, the
// nested one (which has no layout name) included.
TEST_F(BorderTest, UpdateCurrentWithoutAnActiveLayoutWritesNothing)
{
    OpenSite(kSiteCard);
    ASSERT_TRUE(acadhost::SetActiveLayout(m_site, nullptr));
    App().UpdateDrawingBorder(true);
    EXPECT_EQ(kUntouched, Texts());
    EXPECT_TRUE(Calls(L"IVaultVariableMap.GetValue").empty());
    EXPECT_TRUE(MessageTexts().empty());
}

struct ValueCase {
    const char* name;
    const wchar_t* value;      // as the description writes it
    std::wstring expected;     // the attribute's text afterwards
};

void PrintTo(const ValueCase& c, std::ostream* out) { *out << c.name; }

class BorderValueTest : public BorderTest, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(BorderValueTest, CardValueBecomesTheAttributesText)
{
    const ValueCase& c = GetParam();
    OpenSite(std::wstring(L"  card Title default=") + c.value + L"\n    mapping TITLE TITLE\n");
    App().UpdateDrawingBorder(false);
    EXPECT_EQ(c.expected, Attribute(L"1A", L"TITLE"));
    EXPECT_EQ(c.expected, Attribute(L"1C", L"TITLE"));
    EXPECT_TRUE(MessageTexts().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Types, BorderValueTest,
    ::testing::Values(ValueCase{"Text", L"s:\"Ground floor\"", L"Ground floor"},
                      ValueCase{"EmptyText", L"s:\"\"", L""},
                      ValueCase{"Integer", L"i:-17", L"-17"},
                      ValueCase{"Real", L"r:2.5", L"2.5"},
                      // Values that cannot become text give the empty text.
                      ValueCase{"Empty", L"empty", L""},
                      ValueCase{"Null", L"null", L""},
                      ValueCase{"Object", L"unknown", L""},
                      // Longer than any attribute text of the drawing: written whole.
                      ValueCase{"LongText", L"s:\"" L"0123456789012345678901234567890123456789012345678901234567890123456789"
                                             L"0123456789012345678901234567890123456789012345678901234567890123456789"
                                             L"0123456789012345678901234567890123456789012345678901234567890123456789"
                                             L"0123456789012345678901234567890123456789\"",
                                std::wstring(L"0123456789012345678901234567890123456789012345678901234567890123456789"
                                             L"0123456789012345678901234567890123456789012345678901234567890123456789"
                                             L"0123456789012345678901234567890123456789012345678901234567890123456789"
                                             L"0123456789012345678901234567890123456789")}),
    [](const ::testing::TestParamInfo<ValueCase>& info) { return std::string(info.param.name); });

TEST_F(BorderTest, OnlyTheFirstMatchingTagOfAReferenceIsWritten)
{
    OpenSite(L"  card Title default=s:New\n    mapping TITLE TITLE*\n");
    App().UpdateDrawingBorder(false);
    EXPECT_EQ(L"New", Attribute(L"1A", L"TITLE"));
    EXPECT_EQ(L"old", Attribute(L"1A", L"TITLE2"));
    EXPECT_EQ(L"old", Attribute(L"1A", L"DRAWNO"));
}

TEST_F(BorderTest, MappingsThatResolveToNothingChangeNothing)
{
    // A block the drawing lacks (twice), a tag no reference has, a null block
    // name; then one mapping that works.
    OpenSite(L"  card Title default=s:New\n"
             L"    mapping MISSING TITLE\n"
             L"    mapping MISSING TITLE\n"
             L"    mapping TITLE NOSUCHTAG\n"
             L"    mapping (null) TITLE\n"
             L"    mapping TITLE (null)\n"
             L"  card Number default=i:7\n"
             L"    mapping TITLE DRAWNO\n");
    App().UpdateDrawingBorder(false);
    EXPECT_EQ((std::vector<std::wstring>{L"old", L"old", L"old", L"7", L"7", L"7", L"old", L"old"}), Texts());
    EXPECT_TRUE(MessageTexts().empty());
}

TEST_F(BorderTest, CardWithoutMappedVariablesChangesNothing)
{
    OpenSite(L"");
    App().UpdateDrawingBorder(false);
    EXPECT_EQ(kUntouched, Texts());
    EXPECT_TRUE(MessageTexts().empty());
    EXPECT_EQ(0, acadhost::DrawingDbmod(m_site));
}

struct VersionCase {
    const char* name;
    const wchar_t* version;
    bool passes;
};

void PrintTo(const VersionCase& c, std::ostream* out) { *out << c.name; }

class BorderClientVersionTest : public BorderTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(BorderClientVersionTest, OlderThanFiveZeroIsRefused)
{
    const VersionCase& c = GetParam();
    OpenSite(kSiteCard, std::wstring(L"client version=") + c.version + L"\n");
    if (!c.passes)
        Driver().AnswerMessageBox(IDOK);
    App().UpdateDrawingBorder(false);
    if (c.passes) {
        EXPECT_EQ(L"Model title", Attribute(L"1A", L"TITLE"));
        EXPECT_TRUE(MessageTexts().empty());
    } else {
        EXPECT_EQ(kUntouched, Texts());
        EXPECT_EQ(std::vector<std::wstring>{std::wstring(L"You must have at least Quarvel version 5.0 to run this "
                                                         L"command.\nYour current version is ") +
                                            c.version + L"."},
                  MessageTexts());
        EXPECT_TRUE(Calls(L"IVaultSession2.GetVaultNameForPath").empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, BorderClientVersionTest,
                         ::testing::Values(VersionCase{"FourNine", L"4.9", false}, VersionCase{"FiveZero", L"5.0", true},
                                           VersionCase{"SixZero", L"6.0", true}, VersionCase{"ZeroNine", L"0.9", false}),
                         [](const ::testing::TestParamInfo<VersionCase>& info) { return std::string(info.param.name); });

TEST_F(BorderTest, VaultErrorDuringTheWalkIsReportedOnceAndKeepsWhatWasWritten)
{
    OpenSite(L"  card Title default=s:New\n"
             L"    mapping TITLE TITLE\n"
             L"    mapping TITLE DRAWNO\n"
             L"  card Number default=i:7\n"
             L"    mapping TITLE TITLE2\n"
             L"    mapping TITLE DRAWNO\n");
    Vault().Apply(L"fault IVaultAttributeMapping.GetBlockName from=3 hr=0x80040200\n"
                  L"errortext 0x80040200 \"The card is locked.\"\n");
    Driver().AnswerMessageBox(IDOK);
    App().UpdateDrawingBorder(false);
    EXPECT_EQ(L"New", Attribute(L"1A", L"TITLE"));
    EXPECT_EQ(L"New", Attribute(L"1A", L"DRAWNO"));
    EXPECT_EQ(L"old", Attribute(L"1A", L"TITLE2"));
    EXPECT_EQ(std::vector<std::wstring>{L"Could not update the drawing border.\nThe card is locked."}, MessageTexts());
}

TEST_F(BorderTest, MissingVariableSetIsReported)
{
    LoadVault(L"file \\Plans\\Site.dwg variables=(null)\n  version 1 " + DrawingContent(kSiteDrawing));
    m_site = Open(L"\\Plans\\Site.dwg");
    Driver().AnswerMessageBox(IDOK);
    App().UpdateDrawingBorder(false);
    EXPECT_EQ(kUntouched, Texts());
    ASSERT_EQ(1u, MessageTexts().size());
    EXPECT_EQ(0u, MessageTexts()[0].find(L"Could not update the drawing border.\n"));
}

TEST_F(BorderTest, LookupFailures)
{
    struct Case {
        const char* name;
        const wchar_t* setup;   // applied to the vault before the run
        bool closeAll;
        bool openLoose;
        std::vector<std::wstring> shown;
    };
    const std::wstring noVault =
        L"You have to save your drawing into a Quarvel file vault before you can use this command.";
    const Case cases[] = {
        {"Offline", L"vault Gamma offline=yes\n", false, false, {}},
        {"FileNotInVault", L"", false, true, {noVault}},
        {"NoDrawingOpen", L"", true, false, {L"This command is only available if you have a drawing open."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenSite(kSiteCard);
        Vault().Apply(c.setup);
        if (c.openLoose) {
            // A drawing saved beside the vault's file, under a name the vault lacks.
            ASSERT_TRUE(acadhost::SaveDrawing(m_site, GammaPath(L"\\Plans\\Copy.dwg").c_str()));
        }
        if (c.closeAll)
            acadhost::CloseAllDrawings();
        for (size_t i = 0; i < c.shown.size(); ++i)
            Driver().AnswerMessageBox(IDOK);
        const size_t before = Driver().MessageBoxes().size();
        App().UpdateDrawingBorder(false);
        std::vector<std::wstring> shown;
        for (size_t i = before; i < Driver().MessageBoxes().size(); ++i)
            shown.push_back(Driver().MessageBoxes()[i].text);
        EXPECT_EQ(c.shown, shown);
        if (!c.closeAll) {
            EXPECT_EQ(L"old", Attribute(L"1A", L"TITLE"));
        }
        acadhost::CloseAllDrawings();
        DeleteFileW(GammaPath(L"\\Plans\\Copy.dwg").c_str());
        // The language object that the messages' texts came from is kept on purpose.
        ReleaseLanguageStrings();
        EXPECT_EQ(0, Vault().LiveObjects());
    }
}

} // namespace
} // namespace uitest
