// Hostile paths for the real module in the stand-in host over the stand-in
// vault client: names that look like printf formats, quotes and non-ASCII
// letters; drawing and xref paths of 259, 260 and 261 characters; UNC paths;
// relative xref paths that climb above the vault root; trailing dots and
// blanks. Each row drives the commands and notifications that take a
// drawing's or an xref's path and checks the row's documented result; the
// fixture checks that nothing was left open or alive and no exception reached
// the host.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "HostileModuleFixture.h"
#include "ui/resource.h"

namespace {

using hostile::Has;
using hostile::VaultWord;

const wchar_t kRoot[] = L"C:\\quarvel-hostile-paths";
const wchar_t kVaultRoot[] = L"C:\\quarvel-hostile-paths\\Vault";
const wchar_t kOutside[] = L"C:\\quarvel-hostile-paths\\Outside";

std::wstring InVault(const std::wstring& relative) { return kVaultRoot + relative; }

// `text` with each "%s" replaced by `value` as it stands (no printf).
std::wstring Filled(std::wstring text, const std::wstring& value)
{
    for (size_t at = text.find(L"%s"); at != std::wstring::npos; at = text.find(L"%s", at + value.size()))
        text.replace(at, 2, value);
    return text;
}

// A text with every single quote doubled, as the modified-dates batch sends it.
std::wstring Doubled(std::wstring text)
{
    for (size_t at = text.find(L'\''); at != std::wstring::npos; at = text.find(L'\'', at + 2))
        text.insert(at, 1, L'\'');
    return text;
}

// The English defaults of the texts that take a name.
const wchar_t kCheckOutQuestion[] = L"Are you sure you want to check out the file '%s'?";
const wchar_t kCheckOutModifiedQuestion[] =
    L"The file '%s' has been modified since opened. If you check out the file now any changes you have made will "
    L"be lost. Do you want to continue?";
const wchar_t kSaveAndCheckInQuestion[] = L"This will save  your changes to the file '%s' and close it before "
                                          L"checking in. Are you sure you want to continue?";
const wchar_t kCheckOutNowQuestion[] = L"You are trying to modify this drawing without having it checked out in "
                                       L"Quarvel.\nDo you want to check out the file '%s' now?";
const wchar_t kCheckedOutElsewhere[] =
    L"The drawing '%s' is checked out somewhere else.\nYou will not be able to save this file after making changes.";
const wchar_t kCheckOutBeforeOpening[] =
    L"This file is not checked out in Quarvel. Do you want to check out it before opening?";
const wchar_t kNotInVault[] = L"Xref was not located in any filevault.";

// A vault file: one version, or two with the local copy the first (stale).
std::wstring VaultFile(const std::wstring& relative, const std::wstring& drawing, bool stale,
                       const std::wstring& more = L"")
{
    std::wstring text = L"file " + VaultWord(relative) + (stale ? L" local=1\n" : L"\n");
    text += L"  version 1 content=<<END\n" + drawing + L"END\n";
    if (stale)
        text += L"  version 2 content=<<END\n" + drawing + L"line 9F in layout Model\nEND\n";
    return text + more;
}

std::wstring VaultHeader(const std::wstring& vaultName = L"Works")
{
    return L"client readonly=no checkincomment=Hostile\nvault " + VaultWord(vaultName) +
           L" root=" + VaultWord(kVaultRoot) + L"\n";
}

template <typename Base>
class PathFixture : public hostile::ModuleFixture<Base> {
protected:
    void TearDown() override
    {
        hostile::ModuleFixture<Base>::TearDown();
        hostile::RemoveTree(std::wstring(L"\\\\?\\") + kRoot);
    }

    AcApDocument* Open(const std::wstring& path)
    {
        AcApDocument* document = acadhost::OpenDrawing(path.c_str());
        EXPECT_NE(nullptr, document) << testing::PrintToString(path);
        return document;
    }

    // Runs a command on the reference `handle` of `document`, pre-selected.
    std::wstring RunOn(AcApDocument* document, const wchar_t* handle, const std::wstring& line)
    {
        acadhost::ActivateDrawing(document);
        EXPECT_TRUE(acadhost::SetPickfirst(document, {handle}));
        return this->Run(line);
    }

    std::wstring FileState(const std::wstring& path) { return this->m_vault->Query(L"file " + path); }
    bool CheckedOut(const std::wstring& path) { return Has(FileState(path), L"checkedout=yes"); }

    std::vector<std::wstring> BoxTexts() const
    {
        std::vector<std::wstring> texts;
        for (const uidriver::MessageBoxSeen& box : this->Boxes())
            texts.push_back(box.text);
        return texts;
    }
};

// ------------------------------------------------------------ names that look like formats

struct NameRow {
    std::string label;
    std::wstring name;
};

void PrintTo(const NameRow& row, std::ostream* os) { *os << row.label; }

// The name N is the vault's name (with a double quote added), the folder
// \N\ and part of every file name in it: Free N.dwg (attaching the stale Xref
// N.dwg as block "B N" through reference 1A), Mine N.dwg (checked out here),
// Held N.dwg (checked out elsewhere). The vault's error text and a version
// comment are N too.
class HostileNameTest : public PathFixture<testing::TestWithParam<NameRow>> {
protected:
    void SetUp() override
    {
        PathFixture::SetUp();
        const std::wstring& n = GetParam().name;
        const std::wstring folder = L"\\" + n + L"\\";
        m_free = InVault(folder + L"Free " + n + L".dwg");
        m_mine = InVault(folder + L"Mine " + n + L".dwg");
        m_held = InVault(folder + L"Held " + n + L".dwg");
        m_xref = InVault(folder + L"Xref " + n + L".dwg");
        const std::wstring host = L"drawing 1\nxref " + hostile::DwgWord(L"B " + n) + L" " +
                                  hostile::DwgWord(L"Xref " + n + L".dwg") + L"\ninsert 1A " +
                                  hostile::DwgWord(L"B " + n) + L" in layout Model\n";
        m_vault->Load(VaultHeader(n + L"\"") + VaultFile(folder + L"Free " + n + L".dwg", host, false) +
                      VaultFile(folder + L"Mine " + n + L".dwg", L"drawing 1\n", false, L"  checkout\n") +
                      VaultFile(folder + L"Held " + n + L".dwg", L"drawing 1\n", false,
                                L"  checkout user=bob computer=FARAWAY\n") +
                      L"file " + VaultWord(folder + L"Xref " + n + L".dwg") + L" local=1\n" +
                      L"  version 1 content=<<END\ndrawing 1\nEND\n" + L"  version 2 comment=" + VaultWord(n) +
                      L" content=<<END\ndrawing 1\nline 2B in layout Model\nEND\n" + L"errortext 0x80040212 " +
                      VaultWord(n) + L"\n");
    }

    std::wstring m_free, m_mine, m_held, m_xref;
};

TEST_P(HostileNameTest, TextsOfTheCurrentDrawingShowTheNameAsItIs)
{
    const std::wstring& n = GetParam().name;
    std::vector<std::wstring> expected;

    AcApDocument* free = Open(m_free);
    m_driver->AnswerMessageBox(IDNO);
    Run(L"_Quarvel_lock");
    expected.push_back(Filled(kCheckOutQuestion, L"Free " + n + L".dwg"));

    // The edit warning: asklock, then telllockedelsewhere, with the full path.
    hostile::WriteSetting(L"EditWarning", 1);
    m_driver->AnswerMessageBox(IDNO);
    EXPECT_NO_THROW(acadhost::ModifyDrawing(free));
    acadhost::PumpMessages();
    expected.push_back(Filled(kCheckOutNowQuestion, m_free));
    m_driver->AnswerMessageBox(IDNO);
    Run(L"_Quarvel_lock");
    expected.push_back(Filled(kCheckOutModifiedQuestion, L"Free " + n + L".dwg"));
    AcApDocument* held = Open(m_held);
    m_driver->AnswerMessageBox(IDOK);
    EXPECT_NO_THROW(acadhost::ModifyDrawing(held));
    acadhost::PumpMessages();
    expected.push_back(Filled(kCheckedOutElsewhere, m_held));
    hostile::WriteSetting(L"EditWarning", 0);

    Open(m_mine);
    m_driver->AnswerMessageBox(IDNO);
    Run(L"_Quarvel_unlock");
    expected.push_back(Filled(kSaveAndCheckInQuestion, L"Mine " + n + L".dwg"));

    // The vault's own text, here the name, follows the context text.
    acadhost::ActivateDrawing(free);
    m_vault->Apply(L"fault IVaultFile.CheckOut hr=0x80040212 once\n");
    m_driver->AnswerMessageBox(IDOK);
    Run(L"_Quarvel_locksilent");
    expected.push_back(L"Error checking out file.\n" + n);
    EXPECT_NE(nullptr, acadhost::FindDrawing(m_free.c_str()));

    // The select-file callback offers the check-out of the chosen file.
    hostile::WriteSetting(L"Autolock", 1);
    acadhost::ChooseFileInNextDialog(m_xref.c_str());
    m_driver->AnswerMessageBox(IDNO);
    EXPECT_NE(nullptr, acadhost::OpenWithFileDialog());
    expected.push_back(kCheckOutBeforeOpening);

    // The properties of the current drawing: the title names the file.
    std::wstring title;
    m_driver->HandleDialog([&title](HWND dialog) {
        wchar_t text[512] = {};
        GetWindowTextW(dialog, text, 512);
        title = text;
        uidriver::ClickButton(dialog, IDOK);
    });
    Run(L"_Quarvel_properties");
    EXPECT_EQ(L"Xref " + n + L".dwg - Properties", title);

    EXPECT_EQ(expected, BoxTexts());
    EXPECT_FALSE(CheckedOut(m_free));
    EXPECT_TRUE(CheckedOut(m_mine));
}

TEST_P(HostileNameTest, XrefCommandsAndTheXrefCheckHandleTheXref)
{
    const std::wstring& n = GetParam().name;
    AcApDocument* free = Open(m_free);
    m_vault->ClearJournal();

    // getlatestxrefs: the name and folder go into the batch with quotes doubled,
    // and the stale file is fetched.
    EXPECT_EQ(L"", Run(L"_Quarvel_getlatestxrefs"));
    EXPECT_TRUE(Has(m_vault->Query(L"sql"), L"Exec Doc_Pop_GMDM_Temp '" + Doubled(L"Xref " + n + L".dwg") + L"', '" +
                                                 Doubled(L"\\" + n + L"\\") + L"'\n"));
    EXPECT_EQ(std::vector<std::wstring>{m_xref}, CopiedTo());
    EXPECT_TRUE(Has(hostile::ReadText(m_xref), L"line 2B"));
    EXPECT_TRUE(Loaded(free, L"B " + n));

    // The context menu lists the version whose comment is the name.
    ASSERT_TRUE(acadhost::SetPickfirst(free, {L"1A"}));
    const std::vector<std::wstring> menu = acadhost::MenuLines(acadhost::RightClick(L"").items);
    EXPECT_NE(menu.end(), std::find(menu.begin(), menu.end(), L"  12 2. " + n)) << testing::PrintToString(menu);

    // getxrefversion: the dialog's prompt names the file.
    std::wstring label;
    m_driver->HandleDialog([&label](HWND dialog) {
        label = uidriver::ControlText(dialog, IDC_GETVERSION_LABEL);
        uidriver::ClickButton(dialog, IDCANCEL);
    });
    RunOn(free, L"1A", L"_Quarvel_getxrefversion");
    EXPECT_EQ(L"Select version of Xref " + n + L".dwg to get", label);

    EXPECT_EQ(L"Enter revision number: 1\n", RunOn(free, L"1A", L"_Quarvel_getxrefver2 1"));
    EXPECT_FALSE(Has(hostile::ReadText(m_xref), L"line 2B"));

    // A vault error whose text is the name.
    m_vault->Apply(L"fault IVaultDocument.IsCheckedOut hr=0x80040212 once\n");
    m_driver->AnswerMessageBox(IDOK);
    RunOn(free, L"1A", L"_Quarvel_lockxref");
    RunOn(free, L"1A", L"_Quarvel_lockxref");
    EXPECT_TRUE(CheckedOut(m_xref));

    std::wstring caption;
    AnswerCheckIn(&caption);
    RunOn(free, L"1A", L"_Quarvel_unlockxref");
    EXPECT_EQ(L"Check in Xref " + n + L".dwg", caption);
    EXPECT_FALSE(CheckedOut(m_xref));

    // editxref opens the file and reloads the xref once it is closed again.
    const size_t drawings = acadhost::Drawings().size();
    RunOn(free, L"1A", L"_Quarvel_editxref");
    ASSERT_EQ(drawings + 1, acadhost::Drawings().size());
    AcApDocument* edited = acadhost::Drawings().back();
    EXPECT_EQ(0, lstrcmpiW(m_xref.c_str(), edited->fileName()));
    EXPECT_FALSE(Loaded(free, L"B " + n));
    EXPECT_TRUE(acadhost::CloseDrawing(edited));
    acadhost::PumpMessages();
    EXPECT_TRUE(Loaded(free, L"B " + n));

    ASSERT_EQ(1u, Boxes().size());
    EXPECT_EQ(L"Error checking out file.\n" + n, Boxes()[0].text);
}

INSTANTIATE_TEST_SUITE_P(
    Names, HostileNameTest,
    testing::Values(NameRow{"PrintfConversions", L"%s%s%s%n"},
                    NameRow{"PrintfNumbersAndWidths", L"%d%i%x%p%99999s%ls%%"},
                    NameRow{"SingleQuotes", L"O'Brien's 'plan'"},
                    NameRow{"NonAsciiLetters", L"Gr\u00f6\u00dfe \u00c6r\u00f8 \u65e5\u672c \u03a9\u03bc\u03ad\u03b3\u03b1"},
                    NameRow{"FormatsQuotesAndLetters", L"%s'\u00e4 %n"}),
    [](const testing::TestParamInfo<NameRow>& info) { return info.param.label; });

// ------------------------------------------------------------ 259, 260 and 261 characters

enum class LongKind { Drawing, XrefAbsolute, XrefRelative };

struct LengthRow {
    std::string label;
    LongKind kind;
    size_t length;
};

void PrintTo(const LengthRow& row, std::ostream* os) { *os << row.label; }

// A folder of the vault root holding a file `name` whose full path has
// `length` characters: \ppp...\name.
std::wstring LongFolder(size_t length, const std::wstring& name)
{
    const size_t fixed = wcslen(kVaultRoot) + 2 + name.size();
    return L"\\" + std::wstring(length - fixed, L'p') + L"\\";
}

class PathLengthTest : public PathFixture<testing::TestWithParam<LengthRow>> {
protected:
    // Paths below MAX_PATH work everywhere. At 260 characters and more the
    // add-in's path buffers refuse them: a relative xref path cannot be made
    // absolute (the command ends silently), and the xref check takes the file
    // for one outside the vault (not checked, nothing said).
    bool Fits() const { return GetParam().length < MAX_PATH; }
};

class DrawingPathLengthTest : public PathLengthTest {};
class XrefPathLengthTest : public PathLengthTest {};

// The current drawing's path has the row's length: \p...\Site.dwg attaching
// the stale Near.dwg beside it (same length) through reference 1A.
TEST_P(DrawingPathLengthTest, CommandsAndNotificationsOnTheDrawing)
{
    const std::wstring folder = LongFolder(GetParam().length, L"Site.dwg");
    const std::wstring site = InVault(folder + L"Site.dwg");
    const std::wstring nearFile = InVault(folder + L"Near.dwg");
    ASSERT_EQ(GetParam().length, site.size());
    m_vault->Load(VaultHeader() +
                  VaultFile(folder + L"Site.dwg", L"drawing 1\nxref Near Near.dwg\ninsert 1A Near in layout Model\n",
                            false) +
                  VaultFile(folder + L"Near.dwg", L"drawing 1\n", true));
    std::vector<std::wstring> expected;

    // The edit warning names the full path; lock drops the change and reopens.
    AcApDocument* drawing = Open(site);
    hostile::WriteSetting(L"EditWarning", 1);
    m_driver->AnswerMessageBox(IDNO);
    EXPECT_NO_THROW(acadhost::ModifyDrawing(drawing));
    acadhost::PumpMessages();
    expected.push_back(Filled(kCheckOutNowQuestion, site));
    m_driver->AnswerMessageBox(IDYES);
    Run(L"_Quarvel_lock");
    expected.push_back(Filled(kCheckOutModifiedQuestion, L"Site.dwg"));
    EXPECT_TRUE(CheckedOut(site));
    drawing = acadhost::FindDrawing(site.c_str());
    ASSERT_NE(nullptr, drawing);

    // The xref beside it, by its relative path.
    m_vault->ClearJournal();
    Run(L"_Quarvel_getlatestxrefs");
    EXPECT_EQ(Fits() ? std::vector<std::wstring>{nearFile} : std::vector<std::wstring>{}, CopiedTo());
    acadhost::ClearJournal();
    EXPECT_EQ(L"Enter revision number: 1\n", RunOn(drawing, L"1A", L"_Quarvel_getxrefver2 1"));
    EXPECT_EQ(Fits() ? 1u : 0u, HostCalls(L"acedXrefReload(Near").size());
    EXPECT_TRUE(Loaded(drawing, L"Near"));

    // unlock saves, closes and checks in.
    acadhost::ActivateDrawing(drawing);
    m_driver->AnswerMessageBox(IDYES);
    AnswerCheckIn();
    Run(L"_Quarvel_unlock");
    expected.push_back(Filled(kSaveAndCheckInQuestion, L"Site.dwg"));
    EXPECT_FALSE(CheckedOut(site));
    EXPECT_EQ(nullptr, acadhost::FindDrawing(site.c_str()));

    // The select-file callback offers the check-out.
    hostile::WriteSetting(L"Autolock", 1);
    acadhost::ChooseFileInNextDialog(site.c_str());
    m_driver->AnswerMessageBox(IDYES);
    EXPECT_NE(nullptr, acadhost::OpenWithFileDialog());
    expected.push_back(kCheckOutBeforeOpening);
    EXPECT_TRUE(CheckedOut(site));
    EXPECT_EQ(expected, BoxTexts());
}

// \Site\Host.dwg (\Host.dwg for a relative path) attaches Far.dwg, stale,
// whose path has the row's length, through reference 1A.
TEST_P(XrefPathLengthTest, XrefCommandsAndTheXrefCheck)
{
    const LengthRow& row = GetParam();
    const std::wstring folder = LongFolder(row.length, L"Far.dwg");
    const std::wstring farFile = InVault(folder + L"Far.dwg");
    ASSERT_EQ(row.length, farFile.size());
    const bool relative = row.kind == LongKind::XrefRelative;
    const std::wstring hostRelative = relative ? L"\\Host.dwg" : L"\\Site\\Host.dwg";
    const std::wstring stored = relative ? folder.substr(1) + L"Far.dwg" : farFile;
    m_vault->Load(VaultHeader() +
                  VaultFile(hostRelative, L"drawing 1\nxref Far " + stored + L"\ninsert 1A Far in layout Model\n",
                            false) +
                  VaultFile(folder + L"Far.dwg", L"drawing 1\n", true));
    AcApDocument* host = Open(InVault(hostRelative));
    ASSERT_TRUE(Loaded(host, L"Far"));
    // The commands find the file unless its relative path cannot be made absolute.
    const bool commandsWork = !relative || Fits();

    m_vault->ClearJournal();
    Run(L"_Quarvel_getlatestxrefs");
    EXPECT_EQ(Fits() ? std::vector<std::wstring>{farFile} : std::vector<std::wstring>{}, CopiedTo());
    EXPECT_EQ(Fits(), Has(hostile::ReadText(farFile), L"line 9F"));

    // The context menu offers the xref's commands when its file is found.
    ASSERT_TRUE(acadhost::SetPickfirst(host, {L"1A"}));
    EXPECT_EQ(commandsWork, !acadhost::RightClick(L"").items.empty());

    RunOn(host, L"1A", L"_Quarvel_lockxref");
    EXPECT_EQ(commandsWork, CheckedOut(farFile));

    acadhost::ClearJournal();
    EXPECT_EQ(L"Enter revision number: 1\n", RunOn(host, L"1A", L"_Quarvel_getxrefver2 1"));
    EXPECT_EQ(commandsWork ? 1u : 0u, HostCalls(L"acedXrefReload(Far").size());
    EXPECT_FALSE(Has(hostile::ReadText(farFile), L"line 9F"));

    const size_t drawings = acadhost::Drawings().size();
    RunOn(host, L"1A", L"_Quarvel_editxref");
    EXPECT_EQ(drawings + (commandsWork ? 1 : 0), acadhost::Drawings().size());
    EXPECT_EQ(!commandsWork, Loaded(host, L"Far"));
    EXPECT_TRUE(Boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Lengths, DrawingPathLengthTest,
                         testing::Values(LengthRow{"Drawing259", LongKind::Drawing, 259},
                                         LengthRow{"Drawing260", LongKind::Drawing, 260},
                                         LengthRow{"Drawing261", LongKind::Drawing, 261}),
                         [](const testing::TestParamInfo<LengthRow>& info) { return info.param.label; });

INSTANTIATE_TEST_SUITE_P(Lengths, XrefPathLengthTest,
                         testing::Values(LengthRow{"XrefAbsolute259", LongKind::XrefAbsolute, 259},
                                         LengthRow{"XrefAbsolute260", LongKind::XrefAbsolute, 260},
                                         LengthRow{"XrefAbsolute261", LongKind::XrefAbsolute, 261},
                                         LengthRow{"XrefRelative259", LongKind::XrefRelative, 259},
                                         LengthRow{"XrefRelative260", LongKind::XrefRelative, 260},
                                         LengthRow{"XrefRelative261", LongKind::XrefRelative, 261}),
                         [](const testing::TestParamInfo<LengthRow>& info) { return info.param.label; });

// ------------------------------------------------------------ UNC paths

// A share \\quarvelsrv\share as Wine serves it: the folder
// dosdevices\unc\quarvelsrv\share of the prefix. The vault's root lies on it.
const wchar_t kShareVault[] = L"\\\\quarvelsrv\\share\\Vault";

std::wstring ShareFolderOfThePrefix()
{
    wchar_t prefix[MAX_PATH] = {};
    if (GetEnvironmentVariableW(L"WINEPREFIX", prefix, MAX_PATH) == 0)
        return std::wstring();
    std::wstring folder = std::wstring(L"Z:") + prefix + L"/dosdevices/unc/quarvelsrv/share";
    std::replace(folder.begin(), folder.end(), L'/', L'\\');
    return folder;
}

struct UncRow {
    std::string label;
    std::wstring drawing;   // opened; its xref Plan through reference 1A
    std::wstring xrefPath;  // as stored
    bool xrefInVault;
};

void PrintTo(const UncRow& row, std::ostream* os) { *os << row.label; }

class UncPathTest : public PathFixture<testing::TestWithParam<UncRow>> {
protected:
    void SetUp() override
    {
        // The fixture clears what earlier runs left (the share included) first.
        PathFixture::SetUp();
        m_share = ShareFolderOfThePrefix();
        ASSERT_FALSE(m_share.empty()) << "WINEPREFIX is not set: the share cannot be made";
        hostile::MakeFolders(m_share);
        const UncRow& row = GetParam();
        const std::wstring host =
            L"drawing 1\nxref Plan " + hostile::DwgWord(row.xrefPath) + L"\ninsert 1A Plan in layout Model\n";
        m_vault->Load(L"client readonly=no checkincomment=Hostile\nvault Share root=" + VaultWord(kShareVault) +
                      L"\n" + VaultFile(L"\\Site\\Host.dwg", host, false) +
                      VaultFile(L"\\Details\\Plan.dwg", L"drawing 1\n", true));
        if (row.drawing.compare(0, 2, L"C:") == 0) {
            ASSERT_TRUE(hostile::WriteText(row.drawing, host));
        }
    }

    void TearDown() override
    {
        PathFixture::TearDown();
        if (!m_share.empty())
            hostile::RemoveTree(m_share.substr(0, m_share.size() - 6));   // ...\unc\quarvelsrv
    }

    std::wstring m_share;
};

TEST_P(UncPathTest, CommandsNotificationsAndTheXrefCheck)
{
    const UncRow& row = GetParam();
    const std::wstring plan = std::wstring(kShareVault) + L"\\Details\\Plan.dwg";
    const bool drawingInVault = Has(row.drawing, kShareVault);
    std::vector<std::wstring> expected;

    AcApDocument* drawing = Open(row.drawing);
    ASSERT_NE(nullptr, drawing);
    hostile::WriteSetting(L"EditWarning", 1);
    if (drawingInVault)
        m_driver->AnswerMessageBox(IDNO);
    EXPECT_NO_THROW(acadhost::ModifyDrawing(drawing));
    acadhost::PumpMessages();
    if (drawingInVault)
        expected.push_back(Filled(kCheckOutNowQuestion, row.drawing));
    hostile::WriteSetting(L"EditWarning", 0);

    // The xref check: only a drawing in the vault is checked.
    m_vault->ClearJournal();
    Run(L"_Quarvel_getlatestxrefs");
    EXPECT_EQ(drawingInVault ? std::vector<std::wstring>{plan} : std::vector<std::wstring>{}, CopiedTo());

    RunOn(drawing, L"1A", L"_Quarvel_lockxref");
    EXPECT_EQ(row.xrefInVault, CheckedOut(plan));
    EXPECT_EQ(row.xrefInVault ? L"Enter revision number: 1\n"
                              : L"Enter revision number: 1\n" + std::wstring(kNotInVault),
              RunOn(drawing, L"1A", L"_Quarvel_getxrefver2 1"));
    if (row.xrefInVault) {
        AnswerCheckIn();
        RunOn(drawing, L"1A", L"_Quarvel_unlockxref");
        EXPECT_FALSE(CheckedOut(plan));
    }

    // editxref opens the xref's file on the share; closing it reloads the xref.
    if (row.xrefInVault) {
        const size_t drawings = acadhost::Drawings().size();
        RunOn(drawing, L"1A", L"_Quarvel_editxref");
        ASSERT_EQ(drawings + 1, acadhost::Drawings().size());
        EXPECT_EQ(0, lstrcmpiW(plan.c_str(), acadhost::Drawings().back()->fileName()));
        EXPECT_TRUE(CheckedOut(plan));
        EXPECT_TRUE(acadhost::CloseDrawing(acadhost::Drawings().back()));
        acadhost::ActivateDrawing(drawing);
        acadhost::PumpMessages();
        EXPECT_TRUE(Loaded(drawing, L"Plan"));
    }

    // lock drops the change, checks out and opens the drawing again; unlock
    // checks it in.
    acadhost::ActivateDrawing(drawing);
    if (drawingInVault)
        m_driver->AnswerMessageBox(IDYES);
    Run(L"_Quarvel_lock");
    if (drawingInVault) {
        expected.push_back(Filled(kCheckOutModifiedQuestion, L"Host.dwg"));
        EXPECT_TRUE(CheckedOut(row.drawing));
        ASSERT_NE(nullptr, acadhost::FindDrawing(row.drawing.c_str()));
        m_driver->AnswerMessageBox(IDYES);
        AnswerCheckIn();
        Run(L"_Quarvel_unlock");
        expected.push_back(Filled(kSaveAndCheckInQuestion, L"Host.dwg"));
        EXPECT_FALSE(CheckedOut(row.drawing));
    }
    EXPECT_EQ(expected, BoxTexts());
}

INSTANTIATE_TEST_SUITE_P(
    Shares, UncPathTest,
    testing::Values(UncRow{"DrawingOnAShareWithARelativeXref", L"\\\\quarvelsrv\\share\\Vault\\Site\\Host.dwg",
                           L"..\\Details\\Plan.dwg", true},
                    UncRow{"LocalDrawingWithAnXrefOnAShare", L"C:\\quarvel-hostile-paths\\Local\\Host.dwg",
                           L"\\\\quarvelsrv\\share\\Vault\\Details\\Plan.dwg", true},
                    UncRow{"XrefOnAServerThatIsNotThere", L"C:\\quarvel-hostile-paths\\Local\\Host.dwg",
                           L"\\\\nosuchserver\\share\\Plan.dwg", false}),
    [](const testing::TestParamInfo<UncRow>& info) { return info.param.label; });

// ------------------------------------------------------------ relative paths above the vault root

struct ClimbRow {
    std::string label;
    std::wstring stored;      // the xref's path in \Site\Sub\Host.dwg
    bool inVault;             // it names the vault's \Details\Plan.dwg
};

void PrintTo(const ClimbRow& row, std::ostream* os) { *os << row.label; }

// The vault's \Site\Sub\Host.dwg attaches Plan through reference 1A by the
// row's path. The vault's \Details\Plan.dwg attaches Door by the path
// ..\..\Vault\Parts\Door.dwg, which climbs above the vault root from Plan's
// folder and comes back in; both are stale. Outside the vault lies
// ...\Outside\Lib.dwg.
class ClimbingPathTest : public PathFixture<testing::TestWithParam<ClimbRow>> {
protected:
    void SetUp() override
    {
        PathFixture::SetUp();
        ASSERT_TRUE(hostile::WriteText(m_lib, L"drawing 1\n"));
        m_vault->Load(VaultHeader() +
                      VaultFile(L"\\Site\\Sub\\Host.dwg",
                                L"drawing 1\nxref Plan " + GetParam().stored + L"\ninsert 1A Plan in layout Model\n",
                                false) +
                      VaultFile(L"\\Details\\Plan.dwg", L"drawing 1\nxref Door ..\\..\\Vault\\Parts\\Door.dwg\n", true) +
                      VaultFile(L"\\Parts\\Door.dwg", L"drawing 1\n", true));
    }

    const std::wstring m_lib = std::wstring(kOutside) + L"\\Lib.dwg";
    const std::wstring m_plan = InVault(L"\\Details\\Plan.dwg");
    const std::wstring m_door = InVault(L"\\Parts\\Door.dwg");
};

TEST_P(ClimbingPathTest, TheFileIsFoundWhereThePathLeadsAndNothingOutsideTheVaultIsWritten)
{
    const ClimbRow& row = GetParam();
    AcApDocument* host = Open(InVault(L"\\Site\\Sub\\Host.dwg"));
    ASSERT_TRUE(Loaded(host, L"Plan"));
    FILETIME libTime{};
    {
        HANDLE file = CreateFileW(m_lib.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, file);
        GetFileTime(file, nullptr, nullptr, &libTime);
        CloseHandle(file);
    }

    // The xref check fetches the vault's files, the nested Door through its
    // parent's folder; every copy is written below the vault root.
    m_vault->ClearJournal();
    EXPECT_EQ(L"", Run(L"_Quarvel_getlatestxrefs"));
    const std::vector<std::wstring> copies = CopiedTo();
    const std::vector<std::wstring> fetched{m_plan, m_door};
    EXPECT_EQ(row.inVault ? fetched : std::vector<std::wstring>(), copies);
    for (const std::wstring& target : copies)
        EXPECT_EQ(0, target.compare(0, wcslen(kVaultRoot) + 1, std::wstring(kVaultRoot) + L"\\")) << target;

    RunOn(host, L"1A", L"_Quarvel_lockxref");
    EXPECT_EQ(row.inVault, CheckedOut(m_plan));
    EXPECT_EQ(row.inVault ? L"Enter revision number: 1\n"
                          : L"Enter revision number: 1\n" + std::wstring(kNotInVault),
              RunOn(host, L"1A", L"_Quarvel_getxrefver2 1"));

    // editxref opens the file the path leads to, in the vault or not.
    const size_t drawings = acadhost::Drawings().size();
    RunOn(host, L"1A", L"_Quarvel_editxref");
    ASSERT_EQ(drawings + 1, acadhost::Drawings().size());
    EXPECT_EQ(0, lstrcmpiW((row.inVault ? m_plan : m_lib).c_str(), acadhost::Drawings().back()->fileName()));

    // The file outside the vault is as it was.
    EXPECT_EQ(L"drawing 1\n", hostile::ReadText(m_lib));
    HANDLE file = CreateFileW(m_lib.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    FILETIME now{};
    GetFileTime(file, nullptr, nullptr, &now);
    CloseHandle(file);
    EXPECT_EQ(0, CompareFileTime(&libTime, &now));
    EXPECT_TRUE(Boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ClimbingPathTest,
    testing::Values(ClimbRow{"ClimbsOutOfTheVault", L"..\\..\\..\\Outside\\Lib.dwg", false},
                    ClimbRow{"ClimbsAboveTheDriveRoot",
                             L"..\\..\\..\\..\\..\\..\\..\\..\\..\\quarvel-hostile-paths\\Outside\\Lib.dwg", false},
                    ClimbRow{"ClimbsOutAndBackIn", L"..\\..\\..\\Vault\\Details\\Plan.dwg", true},
                    ClimbRow{"ClimbsToTheRootAndDown", L"..\\..\\Details\\Plan.dwg", true}),
    [](const testing::TestParamInfo<ClimbRow>& info) { return info.param.label; });

// ------------------------------------------------------------ trailing dots and blanks

struct TrailingRow {
    std::string label;
    std::wstring spelled;   // the path as the drawing and the xref give it
    std::wstring onDisk;    // the file Windows opens for it (a folder keeps a trailing blank)
};

void PrintTo(const TrailingRow& row, std::ostream* os) { *os << row.label; }

// The vault cannot hold a name that ends with a dot or a blank: these are the
// host's own files outside the vault (and one vault file spelled that way).
// Every command and notification treats them as files in no vault.
class TrailingPathTest : public PathFixture<testing::TestWithParam<TrailingRow>> {
protected:
    void SetUp() override
    {
        PathFixture::SetUp();
        m_vault->Load(VaultHeader() + VaultFile(L"\\Details\\Plan.dwg", L"drawing 1\n", false));
        // Written by its path as it stands: Windows keeps a blank at the end
        // of a folder's name.
        if (GetParam().onDisk.compare(0, wcslen(kOutside), kOutside) == 0) {
            ASSERT_TRUE(hostile::WriteText(L"\\\\?\\" + GetParam().onDisk, L"drawing 1\n"));
        }
        ASSERT_TRUE(hostile::WriteText(m_host, L"drawing 1\nxref Plan " + hostile::DwgWord(GetParam().spelled) +
                                                   L"\ninsert 1A Plan in layout Model\n"));
    }

    const std::wstring m_host = std::wstring(kOutside) + L"\\Host.dwg";
};

TEST_P(TrailingPathTest, CommandsAndNotificationsTreatTheFileAsOneInNoVault)
{
    const TrailingRow& row = GetParam();
    hostile::WriteSetting(L"EditWarning", 1);
    hostile::WriteSetting(L"Autolock", 1);

    // As the current drawing: nothing to check out or in, no warning, no offer.
    AcApDocument* drawing = Open(row.spelled);
    ASSERT_NE(nullptr, drawing);
    EXPECT_EQ(row.spelled, std::wstring(drawing->fileName()));
    EXPECT_NO_THROW(acadhost::ModifyDrawing(drawing));
    acadhost::PumpMessages();
    Run(L"_Quarvel_lock");
    Run(L"_Quarvel_unlock");
    Run(L"_Quarvel_getlatestxrefs");
    EXPECT_EQ(drawing, acadhost::FindDrawing(row.spelled.c_str()));
    EXPECT_TRUE(acadhost::CloseDrawing(drawing));
    acadhost::ChooseFileInNextDialog(row.spelled.c_str());
    EXPECT_NE(nullptr, acadhost::OpenWithFileDialog());

    // As an xref: not in a vault; editxref opens it as a plain file and the
    // xref comes back once that drawing is closed.
    AcApDocument* host = Open(m_host);
    ASSERT_TRUE(Loaded(host, L"Plan"));
    RunOn(host, L"1A", L"_Quarvel_lockxref");
    EXPECT_EQ(L"Enter revision number: 1\n" + std::wstring(kNotInVault), RunOn(host, L"1A", L"_Quarvel_getxrefver2 1"));
    acadhost::CloseDrawing(acadhost::FindDrawing(row.spelled.c_str()));
    const size_t drawings = acadhost::Drawings().size();
    RunOn(host, L"1A", L"_Quarvel_editxref");
    ASSERT_EQ(drawings + 1, acadhost::Drawings().size());
    AcApDocument* edited = acadhost::Drawings().back();
    EXPECT_FALSE(Loaded(host, L"Plan"));
    EXPECT_TRUE(acadhost::CloseDrawing(edited));
    acadhost::ActivateDrawing(host);
    acadhost::PumpMessages();
    EXPECT_TRUE(Loaded(host, L"Plan"));

    EXPECT_TRUE(VaultCalls(L"IVaultFile.CheckOut").empty());
    EXPECT_TRUE(VaultCalls(L"IVaultDocument.CheckOut").empty());
    EXPECT_TRUE(acadhost::QueuedCommandStrings().empty());
    EXPECT_TRUE(Boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Names, TrailingPathTest,
    testing::Values(
        TrailingRow{"TrailingDot", L"C:\\quarvel-hostile-paths\\Outside\\Plan.dwg.",
                    L"C:\\quarvel-hostile-paths\\Outside\\Plan.dwg"},
        TrailingRow{"TrailingBlank", L"C:\\quarvel-hostile-paths\\Outside\\Plan.dwg ",
                    L"C:\\quarvel-hostile-paths\\Outside\\Plan.dwg"},
        TrailingRow{"TrailingDotsAndBlanks", L"C:\\quarvel-hostile-paths\\Outside\\Plan.dwg . .",
                    L"C:\\quarvel-hostile-paths\\Outside\\Plan.dwg"},
        TrailingRow{"FolderWithATrailingDot", L"C:\\quarvel-hostile-paths\\Outside\\Folder.\\Plan.dwg",
                    L"C:\\quarvel-hostile-paths\\Outside\\Folder\\Plan.dwg"},
        TrailingRow{"FolderWithATrailingBlank", L"C:\\quarvel-hostile-paths\\Outside\\Folder \\Plan.dwg",
                    L"C:\\quarvel-hostile-paths\\Outside\\Folder \\Plan.dwg"},
        TrailingRow{"VaultFileSpelledWithATrailingDot", L"C:\\quarvel-hostile-paths\\Vault\\Details\\Plan.dwg.",
                    L"C:\\quarvel-hostile-paths\\Vault\\Details\\Plan.dwg"}),
    [](const testing::TestParamInfo<TrailingRow>& info) { return info.param.label; });

} // namespace
