// The xref context menu and the look-up of a drawing open for editing, with a
// test application object in the stand-in host over the stand-in vault client.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AddinUiFixture.h"
#include "arxheaders.h"
#include "standin/host_control.h"
#include "ui/XRefContext.h"

namespace uitest {
namespace {

// Site.dwg attaches Plan and Frame, both in the vault; 1A and 1B reference them.
const wchar_t kVaultFiles[] =
    L"file \\Site\\Site.dwg\n"
    L"  version 1 content=<<END\n"
    L"drawing 1\n"
    L"xref Plan ..\\Details\\Plan.dwg\n"
    L"xref Frame ..\\Details\\Frame.dwg\n"
    L"insert 1A Plan in layout Model\n"
    L"insert 1B Frame in layout Model\n"
    L"END\n"
    L"file \\Details\\Plan.dwg\n"
    L"  version 1 content=\"drawing 1\\n\"\n"
    L"file \\Details\\Frame.dwg\n"
    L"  version 1 content=\"drawing 1\\n\"\n";

class XrefContextTest : public AddinUiTest {
protected:
    void SetUp() override
    {
        AddinUiTest::SetUp();
        LoadVault(kVaultFiles);
        m_site = Open(L"\\Site\\Site.dwg");
        ASSERT_NE(nullptr, m_site);
        ASSERT_TRUE(acedAddObjectContextMenu(AcDbBlockReference::desc(), &m_context, nullptr));
    }
    void TearDown() override
    {
        acedRemoveObjectContextMenu(AcDbBlockReference::desc(), &m_context);
        AddinUiTest::TearDown();
    }

    // The menu of a right-click on these references, as lines.
    std::vector<std::wstring> MenuOn(const std::vector<std::wstring>& handles)
    {
        EXPECT_TRUE(acadhost::SetPickfirst(m_site, handles));
        const acadhost::RightClickResult result = acadhost::RightClick(L"");
        EXPECT_TRUE(result.asked);
        return acadhost::MenuLines(result.items);
    }

    XRefContext m_context;
    AcApDocument* m_site = nullptr;
};

TEST_F(XrefContextTest, SeveralXrefsNoneCheckedOutOfferOnlyTheCheckOut)
{
    EXPECT_EQ((std::vector<std::wstring>{L"1 Check out this Xref"}), MenuOn({L"1A", L"1B"}));
    // Without versions asked for: several xrefs get no version list.
    EXPECT_TRUE(Calls(L"IVaultDocument.GetVersions").empty());
    EXPECT_TRUE(MessageTexts().empty());
}

TEST_F(XrefContextTest, NothingSelectedGetsNoMenu)
{
    // A menu built for the xrefs before must not be offered for nothing.
    EXPECT_FALSE(MenuOn({L"1A", L"1B"}).empty());
    EXPECT_EQ(nullptr, m_context.BuildMenu(AcDbBlockReference::desc(), AcDbObjectIdArray()));
    EXPECT_TRUE(MessageTexts().empty());
}

// ------------------------------------------------------------ drawing open for editing

TEST_F(XrefContextTest, ADrawingOpenForEditingIsFoundByItsNameInAnyCase)
{
    const std::wstring site = GammaPath(L"\\Site\\Site.dwg");
    std::wstring upper = site, lower = site;
    CharUpperW(&upper[0]);
    CharLowerW(&lower[0]);
    ASSERT_NE(site, upper);
    ASSERT_NE(site, lower);
    // Plan.dwg is open too, but only read-only: it is not open for editing.
    ASSERT_NE(nullptr, acadhost::OpenDrawing(GammaPath(L"\\Details\\Plan.dwg").c_str(), true));
    const struct {
        std::wstring name;
        bool found;
    } cases[] = {
        {site, true},
        {upper, true},
        {lower, true},
        {GammaPath(L"\\Details\\Frame.dwg"), false},
        {GammaPath(L"\\Details\\Plan.dwg"), false},
        {GammaPath(L"\\Site"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.found, App().FindDocumentByFileName(CString(c.name.c_str()))) << testing::PrintToString(c.name);
}

} // namespace
} // namespace uitest
