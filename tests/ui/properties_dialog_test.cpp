// The properties command and dialog: the vault properties of the current
// drawing or of the pre-selected xref's file, and the cases that show no
// dialog.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "AddinUiFixture.h"
#include "standin/host_control.h"
#include "ui/PropertiesDialog.h"
#include "ui/resource.h"

namespace uitest {
namespace {

// Part.dwg attaches Base.dwg of its folder by a relative path and holds a line.
// Part.dwg: version 2 local, latest 4, state "In review", checked out by anna
// on PC7 into C:\Vault\Plans\. Base.dwg: no local copy, latest -2, not
// checked out, an empty workflow state name.
std::wstring PropertiesVault()
{
    return L"file \\Plans\\Part.dwg state=\"In review\" local=2 latest=4\n"
           L"  version 1\n"
           L"  version 2 " + DrawingContent(L"xref BASE Base.dwg\ninsert 1A BASE in layout Model\nline 1B in layout Model\n") +
           L"  checkout user=anna computer=PC7 path='C:\\Vault\\Plans\\'\n"
           L"file \\Plans\\Base.dwg state=\"\" local=none latest=-2\n"
           L"  version 1 " + DrawingContent(L"");
}

// What the dialog showed.
struct Shown {
    std::wstring title, location, localVersion, latestVersion, checkedOutBy, checkedOutIn, state, ok;
    std::wstring labels[6];
};

class PropertiesTest : public AddinUiTest {
protected:
    void SetUp() override
    {
        AddinUiTest::SetUp();
        LoadVault(PropertiesVault());
    }
    // Runs the command body; the dialog, when one opens, is read and closed
    // with OK.
    Shown RunProperties()
    {
        Shown shown;
        Driver().HandleDialog([&](HWND dialog) {
            EXPECT_EQ(MainWindow(), GetWindow(dialog, GW_OWNER));
            shown.title = TextOf(dialog);
            auto text = [&](int id) { return uidriver::ControlText(dialog, id); };
            shown.location = text(IDC_PROPERTIES_LOCATION);
            shown.localVersion = text(IDC_PROPERTIES_LOCALVERSION);
            shown.latestVersion = text(IDC_PROPERTIES_LATESTVERSION);
            shown.checkedOutBy = text(IDC_PROPERTIES_CHECKEDOUTBY);
            shown.checkedOutIn = text(IDC_PROPERTIES_CHECKEDOUTIN);
            shown.state = text(IDC_PROPERTIES_STATE);
            shown.ok = text(IDOK);
            const int labels[6] = {IDC_PROPERTIES_LOCATION_LABEL,     IDC_PROPERTIES_LOCALVERSION_LABEL,
                                   IDC_PROPERTIES_LATESTVERSION_LABEL, IDC_PROPERTIES_CHECKEDOUTBY_LABEL,
                                   IDC_PROPERTIES_CHECKEDOUTIN_LABEL, IDC_PROPERTIES_STATE_LABEL};
            for (int i = 0; i < 6; ++i)
                shown.labels[i] = text(labels[i]);
            uidriver::ClickButton(dialog, IDOK);
        });
        App().ShowProperties();
        return shown;
    }
    bool DialogShown() const { return !const_cast<PropertiesTest*>(this)->Driver().Dialogs().empty(); }
};

TEST_F(PropertiesTest, CurrentDrawingWithoutSelection)
{
    Open(L"\\Plans\\Part.dwg");
    const Shown shown = RunProperties();
    ASSERT_TRUE(DialogShown());
    EXPECT_EQ(L"Part.dwg - Properties", shown.title);
    EXPECT_EQ(GammaPath(L"\\Plans\\Part.dwg"), shown.location);
    EXPECT_EQ(L"2", shown.localVersion);
    EXPECT_EQ(L"4", shown.latestVersion);
    EXPECT_EQ(L"anna", shown.checkedOutBy);
    EXPECT_EQ(L"<PC7> C:\\Vault\\Plans\\", shown.checkedOutIn);
    EXPECT_EQ(L"In review", shown.state);
    EXPECT_EQ(L"OK", shown.ok);
    const std::wstring labels[6] = {L"Location:",       L"Local version:",  L"Latest version:",
                                    L"Checked out by:", L"Checked out in:", L"Workflow state:"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(labels[i], shown.labels[i]);
    EXPECT_TRUE(MessageTexts().empty());
}

TEST_F(PropertiesTest, EveryTextComesFromTheLanguageService)
{
    LoadTexts({{240, L"Eigenschaften von %s"}, {241, L"Ort:"}, {242, L"Lokal:"}, {243, L"Neueste:"},
               {244, L"Ausgecheckt von:"}, {245, L"Ausgecheckt in:"}, {246, L"Status:"}, {180, L"Gut"}});
    Open(L"\\Plans\\Part.dwg");
    const Shown shown = RunProperties();
    EXPECT_EQ(L"Eigenschaften von Part.dwg", shown.title);
    const std::wstring labels[6] = {L"Ort:", L"Lokal:", L"Neueste:", L"Ausgecheckt von:", L"Ausgecheckt in:", L"Status:"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(labels[i], shown.labels[i]);
    EXPECT_EQ(L"Gut", shown.ok);
}

TEST_F(PropertiesTest, PreselectedXrefShowsItsFileResolvedAgainstTheDrawingsFolder)
{
    AcApDocument* part = Open(L"\\Plans\\Part.dwg");
    ASSERT_TRUE(acadhost::SetPickfirst(part, {L"1A"}));
    const Shown shown = RunProperties();
    ASSERT_TRUE(DialogShown());
    EXPECT_EQ(L"Base.dwg - Properties", shown.title);
    EXPECT_EQ(GammaPath(L"\\Plans\\Base.dwg"), shown.location);
    // No local copy: a hyphen; a negative latest version keeps its sign.
    EXPECT_EQ(L"-", shown.localVersion);
    EXPECT_EQ(L"-2", shown.latestVersion);
    EXPECT_EQ(L"", shown.checkedOutBy);
    EXPECT_EQ(L"", shown.checkedOutIn);
    EXPECT_EQ(L"", shown.state);
}

TEST_F(PropertiesTest, PreselectedObjectThatIsNoXrefFallsBackToTheDrawing)
{
    AcApDocument* part = Open(L"\\Plans\\Part.dwg");
    ASSERT_TRUE(acadhost::SetPickfirst(part, {L"1B"}));
    const Shown shown = RunProperties();
    ASSERT_TRUE(DialogShown());
    EXPECT_EQ(L"Part.dwg - Properties", shown.title);
    EXPECT_NE(std::wstring::npos, acadhost::CommandLineText().find(L"Selected object must be a Xref."));
}

TEST_F(PropertiesTest, NoDrawingOpenIsReported)
{
    acadhost::CloseAllDrawings();
    Driver().AnswerMessageBox(IDOK);
    RunProperties();
    EXPECT_FALSE(DialogShown());
    EXPECT_EQ(std::vector<std::wstring>{L"This command is only available if you have a drawing open."}, MessageTexts());
}

TEST_F(PropertiesTest, DrawingInNoVaultShowsNothing)
{
    // The host's first drawing was never saved; its empty path lies in no vault.
    RunProperties();
    EXPECT_FALSE(DialogShown());
    EXPECT_TRUE(MessageTexts().empty());
}

TEST_F(PropertiesTest, VaultErrorIsShownWithoutDialog)
{
    Open(L"\\Plans\\Part.dwg");
    Vault().Apply(L"fault IVaultFile.GetLatestVersion hr=0x80040200\n");
    Driver().AnswerMessageBox(IDOK);
    RunProperties();
    EXPECT_FALSE(DialogShown());
    EXPECT_EQ(1u, MessageTexts().size());
}

} // namespace
} // namespace uitest
