// Hostile vault answers: what the vault client may answer that no sound vault
// would, and what the add-in must survive with a clear message or its
// documented result. Error texts, version comments and names that are empty,
// 100,000 characters long or hold format specifiers; a version list that is
// empty or holds 10,000 versions; card values of unexpected variant types;
// rows of the modified-dates answer with unexpected column types or counts.
// Every case ends (the fixture checks it) with no live vault object, no
// database object open and no dialog or message box left unanswered.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "AddinUiFixture.h"
#include "framework/ExceptionBarrier.h"
#include "framework/TranslatedTexts.h"
#include "standin/host_control.h"
#include "step_timer.h"
#include "ui/GetVersionDialog.h"
#include "ui/resource.h"
#include "workflows/XrefCheck.h"

namespace uitest {
namespace {

constexpr size_t kLongText = 100000;

// `length` letters A to Z over and over: any cut or shift shows.
std::wstring LongText(size_t length, wchar_t first = L'A')
{
    std::wstring text(length, L' ');
    for (size_t i = 0; i < length; ++i)
        text[i] = static_cast<wchar_t>(L'A' + (first - L'A' + i) % 26);
    return text;
}

// A text in the description's "..." form.
std::wstring Quoted(const std::wstring& text)
{
    std::wstring quoted = L"\"";
    for (wchar_t c : text) {
        switch (c) {
        case L'\\': quoted += L"\\\\"; break;
        case L'"': quoted += L"\\\""; break;
        case L'\n': quoted += L"\\n"; break;
        case L'\r': quoted += L"\\r"; break;
        case L'\t': quoted += L"\\t"; break;
        default: quoted += c; break;
        }
    }
    return quoted + L"\"";
}

std::string Narrow(const std::wstring& text)
{
    std::string narrow;
    for (wchar_t c : text.substr(0, 60))
        narrow += c < 128 ? static_cast<char>(c) : '?';
    return text.size() > 60 ? narrow + "... (" + std::to_string(text.size()) + " characters)" : narrow;
}

// Texts the vault may answer where the add-in shows a text of its own.
struct HostileText {
    const char* name;
    std::wstring text;
};

void PrintTo(const HostileText& c, std::ostream* out) { *out << c.name; }

std::vector<HostileText> HostileTexts()
{
    return {
        {"Empty", L""},
        {"Long", LongText(kLongText)},
        // Shown as they stand: no vault text is ever used as a format.
        {"FormatSpecifiers", L"%s %d %n %x %% %1!s! %S %p"},
        {"LineBreaksAndTabs", L"first\r\nsecond\n\tthird"},
        {"NonAscii", L"\u00C4rger \u2013 \u041E\u0448\u0438\u0431\u043A\u0430 \u30D5\u30A1\u30A4\u30EB"},
    };
}

std::string CaseName(const ::testing::TestParamInfo<HostileText>& info) { return info.param.name; }

// The text of a list view cell, however long.
std::wstring ItemText(HWND list, int row, int column)
{
    std::wstring text(kLongText * 2, L'\0');
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = &text[0];
    item.cchTextMax = static_cast<int>(text.size());
    const LRESULT length = SendMessageW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
    text.resize(static_cast<size_t>(length));
    return text;
}

LPARAM ItemData(HWND list, int row)
{
    LVITEMW item{};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    return item.lParam;
}

// A drawing with the title block TITLE in model space (1A) and in Layout1 (1B).
const wchar_t kTitleDrawing[] =
    L"layout Layout1\n"
    L"block TITLE attdefs\n"
    L"insert 1A TITLE in layout Model\n"
    L"attrib TITLE old\n"
    L"insert 1B TITLE in layout Layout1\n"
    L"attrib TITLE old\n";

const wchar_t kVaultErrorCode[] = L"0x80040200";
const HRESULT kVaultError = static_cast<HRESULT>(0x80040200UL);

class HostileVaultTest : public AddinUiTest {
protected:
    void TearDown() override
    {
        // The language object that the messages' texts came from is kept on
        // purpose; the fixture counts it as a live object otherwise.
        ReleaseLanguageStrings();
        AddinUiTest::TearDown();
    }

    // The message boxes shown since `from`.
    std::vector<std::wstring> MessagesSince(size_t from)
    {
        std::vector<std::wstring> texts = MessageTexts();
        return std::vector<std::wstring>(texts.begin() + static_cast<long>(from), texts.end());
    }

    // The vault's drawing \Plans\Site.dwg (the title block) with `more`
    // statements after it, opened as the current drawing.
    AcApDocument* OpenTitleDrawing(const std::wstring& more)
    {
        LoadVault(L"file \\Plans\\Site.dwg\n  version 1 " + DrawingContent(kTitleDrawing) + more);
        m_drawing = Open(L"\\Plans\\Site.dwg");
        return m_drawing;
    }

    std::wstring Attribute(const wchar_t* handle)
    {
        std::wstring text;
        EXPECT_TRUE(acadhost::AttributeText(m_drawing, handle, L"TITLE", &text));
        return text;
    }

    AcApDocument* m_drawing = nullptr;
};

// ---------------------------------------------------------------------------
// Error texts: the session's own text (after the caller's context line), the
// language service's text for the code (alone, and through the exception
// barrier).

class ErrorTextTest : public HostileVaultTest, public ::testing::WithParamInterface<HostileText> {};

TEST_P(ErrorTextTest, IsShownWholeInItsMessageBox)
{
    const std::wstring& text = GetParam().text;
    OpenTitleDrawing(L"  card Title default=s:New\n    mapping TITLE TITLE\n"
                     L"errortext " + std::wstring(kVaultErrorCode) + L" " + Quoted(text) + L"\n"
                     L"sectiontext KivInterface ErrorCodes 2 " + Quoted(text) + L"\n");

    {
        SCOPED_TRACE("the session's text after the context line (border update)");
        Vault().Apply(L"fault IVaultDocument.GetVariables hr=" + std::wstring(kVaultErrorCode) + L" once\n");
        Driver().AnswerMessageBox(IDOK);
        const size_t before = MessageTexts().size();
        App().UpdateDrawingBorder(false);
        const std::vector<std::wstring> shown = MessagesSince(before);
        ASSERT_EQ(1u, shown.size());
        const std::wstring context = L"Could not update the drawing border.\n";
        ASSERT_EQ(context, shown[0].substr(0, context.size()));
        if (text.empty()) {
            // No text from the session: the system's text for the code.
            EXPECT_LT(context.size(), shown[0].size()) << "no explanation after the context";
        } else {
            EXPECT_TRUE(shown[0].substr(context.size()) == text) << Narrow(shown[0]);
        }
        EXPECT_EQ(L"old", Attribute(L"1A"));
    }
    {
        SCOPED_TRACE("the translated text alone (properties command)");
        Vault().Apply(L"fault IVaultFile.GetLatestVersion hr=" + std::wstring(kVaultErrorCode) + L" once\n");
        Driver().AnswerMessageBox(IDOK);
        const size_t before = MessageTexts().size();
        App().ShowProperties();
        const std::vector<std::wstring> shown = MessagesSince(before);
        ASSERT_EQ(1u, shown.size());
        // An empty translation is shown as the language service gives it.
        EXPECT_TRUE(shown[0] == text) << Narrow(shown[0]);
        EXPECT_TRUE(Driver().Dialogs().empty()) << "no properties dialog after a vault error";
    }
    {
        SCOPED_TRACE("the translated text through the exception barrier");
        Driver().AnswerMessageBox(IDOK);
        const size_t before = MessageTexts().size();
        ShowComError(_com_error(kVaultError));
        const std::vector<std::wstring> shown = MessagesSince(before);
        ASSERT_EQ(1u, shown.size());
        EXPECT_TRUE(shown[0] == text) << Narrow(shown[0]);
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, ErrorTextTest, ::testing::ValuesIn(HostileTexts()), CaseName);

// ---------------------------------------------------------------------------
// Version comments in the get-version dialog.

class GetVersionTest : public HostileVaultTest {
protected:
    // Shows the dialog for \Plans\Sheet.dwg; `inspect` reads the list, then
    // the dialog is cancelled. Gives the processor time from DoModal until the
    // dialog was up (the list is filled while it initialises), and in
    // `clockSeconds` the time on the clock.
    double ShowVersions(const std::function<void(HWND list)>& inspect, double* clockSeconds = nullptr)
    {
        const testsupport::StepTimer start;
        double shownAfter = std::nan("");
        Driver().HandleDialog([&](HWND dialog) {
            shownAfter = start.ProcessorSeconds();
            if (clockSeconds)
                *clockSeconds = start.ClockSeconds();
            EXPECT_EQ(MainWindow(), GetWindow(dialog, GW_OWNER));
            inspect(GetDlgItem(dialog, IDC_GETVERSION_LIST));
            uidriver::ClickButton(dialog, IDCANCEL);
        });
        GetVersionDialog dialog(GammaPath(L"\\Plans\\Sheet.dwg").c_str());
        EXPECT_EQ(IDCANCEL, dialog.DoModal(MainWindow()));
        EXPECT_EQ(0, dialog.m_version);
        return shownAfter;
    }
};

class VersionCommentTest : public GetVersionTest, public ::testing::WithParamInterface<HostileText> {};

TEST_P(VersionCommentTest, IsListedAsItStands)
{
    const std::wstring& comment = GetParam().text;
    // Version 1 always reads "<Created>"; an empty comment "<No comment>".
    const std::wstring shownForLater = comment.empty() ? L"<No comment>" : comment;
    LoadVault(L"file \\Plans\\Sheet.dwg\n"
              L"  version 1 comment=" + Quoted(comment) + L"\n"
              L"  version 2 comment=" + Quoted(comment) + L"\n");
    ShowVersions([&](HWND list) {
        ASSERT_EQ(2, SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
        EXPECT_EQ(L"<Created>", ItemText(list, 0, 1));
        EXPECT_EQ(L"2", ItemText(list, 1, 0));
        EXPECT_EQ(2, ItemData(list, 1));
        const std::wstring shown = ItemText(list, 1, 1);
        EXPECT_TRUE(shown == shownForLater) << Narrow(shown);
    });
    EXPECT_TRUE(MessageTexts().empty());
}

INSTANTIATE_TEST_SUITE_P(Comments, VersionCommentTest, ::testing::ValuesIn(HostileTexts()), CaseName);

TEST_F(GetVersionTest, NullCommentAndNoVersionsAtAll)
{
    LoadVault(L"file \\Plans\\Sheet.dwg\n  version 1 comment=(null)\n  version 2 comment=(null)\n");
    ShowVersions([](HWND list) {
        ASSERT_EQ(2, SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
        EXPECT_EQ(L"<No comment>", ItemText(list, 1, 1));
    });

    // A vault file without a single version: an empty list, no message.
    LoadVault(L"file \\Plans\\Sheet.dwg local=none\n");
    ShowVersions([](HWND list) { EXPECT_EQ(0, SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)); });
    EXPECT_EQ(1u, Calls(L"IVaultDocument.GetVersions").size());
    EXPECT_TRUE(MessageTexts().empty());
}

TEST_F(GetVersionTest, TenThousandVersionsLoadInReasonableTime)
{
    const int count = 10000;
    std::wstring versions = L"file \\Plans\\Sheet.dwg\n";
    for (int number = count; number >= 1; --number)   // newest first, as a vault may list them
        versions += L"  version " + std::to_wstring(number) + L" comment=\"Revision " + std::to_wstring(number) +
                    L"\"\n";
    LoadVault(versions);
    double clockSeconds = std::nan("");
    const double seconds = ShowVersions([&](HWND list) {
        ASSERT_EQ(count, SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
        EXPECT_EQ(L"10000", ItemText(list, 0, 0));
        EXPECT_EQ(L"Revision 10000", ItemText(list, 0, 1));
        EXPECT_EQ(L"5000", ItemText(list, 5000, 0));
        EXPECT_EQ(5000, ItemData(list, 5000));
        EXPECT_EQ(L"<Created>", ItemText(list, count - 1, 1));
    }, &clockSeconds);
    std::printf("get-version dialog with %d versions: up after %.2f s of processor time (%.2f s on the clock)\n", count,
                seconds, clockSeconds);
    RecordProperty("seconds_until_shown", std::to_string(seconds));
    EXPECT_LT(seconds, 5.0) << "the dialog takes too long to open";
    EXPECT_TRUE(MessageTexts().empty());
}

// ---------------------------------------------------------------------------
// Names in the properties dialog: the user holding the check-out, the
// computer and path of the check-out, the workflow state.

struct ShownProperties {
    std::wstring title, checkedOutBy, checkedOutIn, state;
};

// Has the driver read the next properties dialog into `shown` and close it with OK.
void ReadNextPropertiesDialog(uidriver::ModalDriver& driver, ShownProperties& shown)
{
    driver.HandleDialog([&shown](HWND dialog) {
        wchar_t title[64] = {};
        GetWindowTextW(dialog, title, 64);
        shown.title = title;
        shown.checkedOutBy = uidriver::ControlText(dialog, IDC_PROPERTIES_CHECKEDOUTBY);
        shown.checkedOutIn = uidriver::ControlText(dialog, IDC_PROPERTIES_CHECKEDOUTIN);
        shown.state = uidriver::ControlText(dialog, IDC_PROPERTIES_STATE);
        uidriver::ClickButton(dialog, IDOK);
    });
}

class PropertiesNameTest : public HostileVaultTest, public ::testing::WithParamInterface<HostileText> {
protected:
    // Runs the properties command on the current drawing; the dialog's texts.
    ShownProperties RunProperties()
    {
        ShownProperties shown;
        ReadNextPropertiesDialog(Driver(), shown);
        App().ShowProperties();
        EXPECT_EQ(1u, Driver().Dialogs().size());
        return shown;
    }
};

TEST_P(PropertiesNameTest, AreShownAsTheyStand)
{
    const std::wstring& text = GetParam().text;
    // Each name differs from the others, so that none is shown in another's place.
    const std::wstring user = text.size() == kLongText ? LongText(kLongText, L'B') : text + L"u";
    const std::wstring computer = text.size() == kLongText ? LongText(kLongText, L'C') : text + L"c";
    const std::wstring path = text.size() == kLongText ? LongText(kLongText, L'D') : text + L"p";
    LoadVault(L"file \\Plans\\Part.dwg state=" + Quoted(text) + L"\n  version 1 " + DrawingContent(L"") +
              L"  checkout user=" + Quoted(user) + L" computer=" + Quoted(computer) + L" path=" + Quoted(path) +
              L"\n");
    Open(L"\\Plans\\Part.dwg");
    const ShownProperties shown = RunProperties();
    EXPECT_EQ(L"Part.dwg - Properties", shown.title);
    EXPECT_TRUE(shown.checkedOutBy == user) << Narrow(shown.checkedOutBy);
    EXPECT_TRUE(shown.checkedOutIn == L"<" + computer + L"> " + path) << Narrow(shown.checkedOutIn);
    EXPECT_TRUE(shown.state == text) << Narrow(shown.state);
    EXPECT_TRUE(MessageTexts().empty());
}

INSTANTIATE_TEST_SUITE_P(Names, PropertiesNameTest, ::testing::ValuesIn(HostileTexts()), CaseName);

TEST_F(HostileVaultTest, NullNamesInThePropertiesDialog)
{
    struct Case {
        const char* name;
        const wchar_t* faults;
        bool dialog;
        std::wstring title, checkedOutBy, checkedOutIn;
        std::vector<std::wstring> shown;
    };
    const Case cases[] = {
        // A null file, user and computer name: empty texts.
        {"NullTexts",
         L"fault IVaultItem.GetName null arg=File\nfault IVaultItem.GetName null arg=User\n"
         L"fault IVaultFile.GetCheckedOutOnComputer null\nfault IVaultFile.GetCheckedOutPath null\n",
         true, L" - Properties", L"", L"<> ", {}},
        // Nobody holds the file although the vault says it is checked out.
        {"NullHolder", L"fault IVaultFile.GetCheckedOutBy null\n", true, L"Part.dwg - Properties", L"",
         L"<PC7> C:\\Vault\\Plans\\", {}},
        // No state object: a vault error, no dialog.
        {"NullState", L"fault IVaultFile.GetCurrentState null\n", false, L"", L"", L"",
         {L"An invalid pointer was supplied to the method."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadVault(L"file \\Plans\\Part.dwg\n  version 1 " + DrawingContent(L"") +
                  L"  checkout user=anna computer=PC7 path='C:\\Vault\\Plans\\'\n" + c.faults);
        Open(L"\\Plans\\Part.dwg");
        const size_t dialogsBefore = Driver().Dialogs().size();
        const size_t boxesBefore = MessageTexts().size();
        for (size_t i = 0; i < c.shown.size(); ++i)
            Driver().AnswerMessageBox(IDOK);
        ShownProperties shown;
        if (c.dialog)
            ReadNextPropertiesDialog(Driver(), shown);
        App().ShowProperties();
        EXPECT_EQ(c.dialog ? 1u : 0u, Driver().Dialogs().size() - dialogsBefore);
        EXPECT_EQ(c.title, shown.title);
        EXPECT_EQ(c.checkedOutBy, shown.checkedOutBy);
        EXPECT_EQ(c.checkedOutIn, shown.checkedOutIn);
        EXPECT_EQ(c.shown, MessagesSince(boxesBefore));
        acadhost::CloseAllDrawings();
        ReleaseLanguageStrings();
        EXPECT_EQ(0, Vault().LiveObjects()) << Narrow(Vault().LiveObjectsReport());
    }
}

// ---------------------------------------------------------------------------
// Translated texts that the add-in formats: the language service's text is an
// answer of the vault client too, and may ask for arguments the add-in never
// passes. Such a translation gives way to the English default.

struct FormatCase {
    const char* name;
    std::wstring translation;   // of text 240, "%s - Properties"
    std::wstring title;
};

void PrintTo(const FormatCase& c, std::ostream* out) { *out << c.name; }

class TranslatedFormatTest : public HostileVaultTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(TranslatedFormatTest, AsksOnlyForTheArgumentsPassed)
{
    const FormatCase& c = GetParam();
    LoadVault(L"file \\Plans\\Part.dwg\n  version 1 " + DrawingContent(L""));
    LoadTexts({{240, c.translation}});
    Open(L"\\Plans\\Part.dwg");
    std::wstring title;
    Driver().HandleDialog([&](HWND dialog) {
        title = TextOf(dialog);
        uidriver::ClickButton(dialog, IDOK);
    });
    App().ShowProperties();
    EXPECT_EQ(c.title, title);
}

INSTANTIATE_TEST_SUITE_P(
    Translations, TranslatedFormatTest,
    ::testing::Values(FormatCase{"Translated", L"Eigenschaften von %s", L"Eigenschaften von Part.dwg"},
                      FormatCase{"WithoutTheName", L"Eigenschaften", L"Eigenschaften"},
                      FormatCase{"PercentSigns", L"100%% %s", L"100% Part.dwg"},
                      FormatCase{"MoreArguments", L"%s %s %s %s %s %s %s %s", L"Part.dwg - Properties"},
                      FormatCase{"CountWritten", L"%s%n", L"Part.dwg - Properties"},
                      FormatCase{"OtherType", L"%d - Eigenschaften", L"Part.dwg - Properties"},
                      FormatCase{"WidthFromAnArgument", L"%*s", L"Part.dwg - Properties"},
                      FormatCase{"LonePercentAtTheEnd", L"%s 100%", L"Part.dwg - Properties"}),
    [](const ::testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

TEST_F(HostileVaultTest, TranslatedFormatsOfTheGetVersionLabelAndTheVersionCheckFallBackToo)
{
    const std::wstring hostile = L"%s %s %s %s %s %s %s %s %s %s %n";
    OpenTitleDrawing(L"file \\Plans\\Sheet.dwg\n  version 1\nclient version=4.0\n");
    LoadTexts({{201, hostile}, {4, hostile}});

    Driver().HandleDialog([&](HWND dialog) {
        EXPECT_EQ(L"Select version of Sheet.dwg to get", uidriver::ControlText(dialog, IDC_GETVERSION_LABEL));
        uidriver::ClickButton(dialog, IDCANCEL);
    });
    GetVersionDialog dialog(GammaPath(L"\\Plans\\Sheet.dwg").c_str());
    EXPECT_EQ(IDCANCEL, dialog.DoModal(MainWindow()));

    Driver().AnswerMessageBox(IDOK);
    App().UpdateDrawingBorder(false);
    EXPECT_EQ(std::vector<std::wstring>{L"You must have at least Quarvel version 5.0 to run this command.\n"
                                        L"Your current version is 4.0."},
              MessageTexts());
}

// ---------------------------------------------------------------------------
// Card values of the drawing border update: the layout's value of Model is
// the hostile one, Layout1 takes the card's default.

struct CardValueCase {
    const char* name;
    std::wstring value;   // as the description writes it
    VARIANT asGiven;      // the same value as the vault hands it over (no object: the empty text)
};

void PrintTo(const CardValueCase& c, std::ostream* out) { *out << c.name; }

VARIANT Variant(VARTYPE type, double number = 0)
{
    VARIANT value;
    VariantInit(&value);
    value.vt = type;
    if (type == VT_DATE)
        value.date = number;
    else if (type == VT_R8)
        value.dblVal = number;
    else if (type == VT_BOOL)
        value.boolVal = number != 0 ? VARIANT_TRUE : VARIANT_FALSE;
    else if (type == VT_I4)
        value.lVal = static_cast<LONG>(number);
    return value;
}

// The text a card value becomes: a text as it is, anything else converted by
// VariantChangeType with no flags, the empty text when that fails.
std::wstring AsText(const CardValueCase& c)
{
    if (c.asGiven.vt == VT_BSTR || c.asGiven.vt == VT_UNKNOWN)
        return L"";
    VARIANT source = c.asGiven;
    VARIANT text;
    VariantInit(&text);
    if (FAILED(VariantChangeType(&text, &source, 0, VT_BSTR)))
        return L"";
    std::wstring converted(text.bstrVal ? text.bstrVal : L"");
    VariantClear(&text);
    return converted;
}

class CardValueTest : public HostileVaultTest, public ::testing::WithParamInterface<CardValueCase> {};

TEST_P(CardValueTest, BecomesTheAttributesTextOrNothing)
{
    const CardValueCase& c = GetParam();
    OpenTitleDrawing(L"  card Title default=s:Default\n"
                     L"    value Model " + c.value + L"\n"
                     L"    mapping TITLE TITLE\n");
    App().UpdateDrawingBorder(false);
    const std::wstring expected = c.asGiven.vt == VT_BSTR ? c.value.substr(2) : AsText(c);
    const std::wstring written = Attribute(L"1A");
    EXPECT_TRUE(written == expected) << Narrow(written) << " in place of " << Narrow(expected);
    EXPECT_EQ(L"Default", Attribute(L"1B"));
    EXPECT_TRUE(MessageTexts().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Values, CardValueTest,
    ::testing::Values(CardValueCase{"Empty", L"empty", Variant(VT_EMPTY)},
                      CardValueCase{"Null", L"null", Variant(VT_NULL)},
                      CardValueCase{"Object", L"unknown", Variant(VT_UNKNOWN)},
                      CardValueCase{"Integer", L"i:-2147483648", Variant(VT_I4, -2147483648.0)},
                      CardValueCase{"HugeReal", L"r:1e308", Variant(VT_R8, 1e308)},
                      CardValueCase{"NotANumber", L"r:nan", Variant(VT_R8, __builtin_nan(""))},
                      CardValueCase{"Date", L"d:2024-05-01T10:00:00", Variant(VT_DATE, 45413.0 + 10.0 / 24)},
                      CardValueCase{"Flag", L"b:yes", Variant(VT_BOOL, 1)},
                      CardValueCase{"LongText", L"s:" + LongText(kLongText), Variant(VT_BSTR)},
                      CardValueCase{"FormatSpecifiers", L"s:%s%n%d%%", Variant(VT_BSTR)}),
    [](const ::testing::TestParamInfo<CardValueCase>& info) { return std::string(info.param.name); });

TEST_F(HostileVaultTest, MappingNamesThatAreEmptyOrHugeWriteNothing)
{
    const std::wstring longName = LongText(kLongText);
    OpenTitleDrawing(L"  card Title default=s:New\n"
                     L"    mapping " + Quoted(longName) + L" TITLE\n"
                     L"    mapping TITLE " + Quoted(longName) + L"\n"
                     L"    mapping \"\" TITLE\n"
                     L"    mapping TITLE \"\"\n"
                     L"    mapping \"%s%n\" \"%s%n\"\n");
    App().UpdateDrawingBorder(false);
    EXPECT_EQ(L"old", Attribute(L"1A"));
    EXPECT_EQ(L"old", Attribute(L"1B"));
    EXPECT_TRUE(MessageTexts().empty());
    EXPECT_EQ(0, acadhost::DrawingDbmod(m_drawing));
}

// ---------------------------------------------------------------------------
// Rows of the modified-dates answer in the xref check. \Site\Host.dwg
// attaches \Details\Plan.dwg, whose local copy has the vault's date
// 2024-04-01 08:00:00; a row that answers another date makes it out of date.

struct SqlRowCase {
    const char* name;
    const wchar_t* statements;   // sql and sqlrow statements
    XrefCheckResult result;
    // The column read that fails and ends the check with a message, or null.
    const wchar_t* failingCall;
};

void PrintTo(const SqlRowCase& c, std::ostream* out) { *out << c.name; }

class SqlRowTest : public HostileVaultTest, public ::testing::WithParamInterface<SqlRowCase> {};

const wchar_t kCheckError[] = L"Error reading xref information from database.\nCause: ";

TEST_P(SqlRowTest, EndsWithAResultAndAMessageOnlyForUnreadableColumns)
{
    const SqlRowCase& c = GetParam();
    LoadVault(L"file \\Site\\Host.dwg\n  version 1 " +
              DrawingContent(L"xref Plan ..\\Details\\Plan.dwg\ninsert 1A Plan in layout Model\n") +
              L"file \\Details\\Plan.dwg\n  version 1 date=2024-04-01T08:00:00 " + DrawingContent(L"") +
              c.statements);
    AcApDocument* host = Open(L"\\Site\\Host.dwg");
    Vault().ClearJournal();
    if (c.failingCall)
        Driver().AnswerMessageBox(IDOK);

    EXPECT_EQ(c.result, App().CheckLatestXrefs(false));

    EXPECT_EQ(1u, Calls(L"IVaultSqlQuery.ExecuteSql").size());
    const std::vector<std::wstring> shown = MessageTexts();
    if (c.failingCall) {
        ASSERT_EQ(1u, shown.size());
        EXPECT_EQ(kCheckError, shown[0].substr(0, wcslen(kCheckError)));
        EXPECT_LT(wcslen(kCheckError), shown[0].size()) << "no cause after the context";
        EXPECT_EQ(1u, Calls(c.failingCall).size()) << Narrow(c.failingCall);
    } else {
        EXPECT_TRUE(shown.empty()) << Narrow(shown.empty() ? L"" : shown[0]);
    }
    EXPECT_EQ(0, acadhost::DocumentLockCount(host));
    EXPECT_TRUE(acadhost::Xrefs(host).at(0).loaded);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SqlRowTest,
    ::testing::Values(
        SqlRowCase{"VaultsOwnRows", L"", XrefCheckAllLatest, nullptr},
        // No row for a file: not compared.
        SqlRowCase{"NoRows", L"sql vaultrows=no\n", XrefCheckAllLatest, nullptr},
        // The date column.
        SqlRowCase{"DateAsText", L"sql vaultrows=no\nsqlrow s:Plan.dwg s:\\Details\\ s:yesterday b:no\n",
                   XrefCheckVaultError, L"IVaultRecordset.GetDate(3) -> 0x80020005"},
        SqlRowCase{"DateAsNull", L"sql vaultrows=no\nsqlrow s:Plan.dwg s:\\Details\\ null b:no\n",
                   XrefCheckVaultError, L"IVaultRecordset.GetDate(3) -> 0x80020005"},
        // A number is a date (days since 1899-12-30): 2023-03-15, not the local date.
        SqlRowCase{"DateAsNumber", L"sql vaultrows=no\nsqlrow s:Plan.dwg s:\\Details\\ i:45000 b:no\n",
                   XrefCheckNotAllLatest, nullptr},
        // An empty date is day 0, 1899-12-30; a date before 1601 has no file
        // time: neither is the local date.
        SqlRowCase{"DateEmpty", L"sql vaultrows=no\nsqlrow s:Plan.dwg s:\\Details\\ empty b:no\n",
                   XrefCheckNotAllLatest, nullptr},
        SqlRowCase{"DateBefore1601", L"sql vaultrows=no\nsqlrow s:Plan.dwg s:\\Details\\ i:-600000 b:no\n",
                   XrefCheckNotAllLatest, nullptr},
        // Beyond any date: the read fails.
        SqlRowCase{"DateOutOfRange", L"sql vaultrows=no\nsqlrow s:Plan.dwg s:\\Details\\ r:1e300 b:no\n",
                   XrefCheckVaultError, L"IVaultRecordset.GetDate(3) -> 0x8002000A"},
        // The name and folder columns.
        SqlRowCase{"NameNull", L"sql vaultrows=no\nsqlrow null s:\\Details\\ d:2020-01-01 b:no\n",
                   XrefCheckVaultError, L"IVaultRecordset.GetString(1) -> 0x80020005"},
        SqlRowCase{"NameAsNumber", L"sql vaultrows=no\nsqlrow i:7 s:\\Details\\ d:2020-01-01 b:no\n",
                   XrefCheckAllLatest, nullptr},
        // The skip column: only VARIANT_TRUE skips.
        SqlRowCase{"SkipAsOne", L"sql vaultrows=no\nsqlrow s:Plan.dwg s:\\Details\\ d:2020-01-01 i:1\n",
                   XrefCheckNotAllLatest, nullptr},
        SqlRowCase{"SkipTrue", L"sql vaultrows=no\nsqlrow s:Plan.dwg s:\\Details\\ d:2020-01-01 b:yes\n",
                   XrefCheckAllLatest, nullptr},
        SqlRowCase{"SkipAsText", L"sql vaultrows=no\nsqlrow s:Plan.dwg s:\\Details\\ d:2020-01-01 s:maybe\n",
                   XrefCheckVaultError, L"IVaultRecordset.GetBool(4) -> 0x80020005"},
        // Column counts.
        SqlRowCase{"TwoColumns", L"sql vaultrows=no\nsqlrow s:Plan.dwg s:\\Details\\\n", XrefCheckVaultError,
                   L"IVaultRecordset.GetDate(3) -> 0x8002000B"},
        SqlRowCase{"NoColumns", L"sql vaultrows=no\nsqlrow\n", XrefCheckVaultError,
                   L"IVaultRecordset.GetString(1) -> 0x8002000B"},
        SqlRowCase{"SixColumns",
                   L"sql vaultrows=no\nsqlrow s:Plan.dwg s:\\Details\\ d:2024-04-01T08:00:00 b:no s:extra i:5\n",
                   XrefCheckAllLatest, nullptr},
        // Rows for files not asked for.
        SqlRowCase{"RowsForFilesNotAsked",
                   L"sqlrow s:Other.dwg s:\\Elsewhere\\ d:2020-01-01 b:no\n"
                   L"sqlrow s:Plan.dwg s:\\Details\\Deeper\\ d:2020-01-01 b:no\n",
                   XrefCheckAllLatest, nullptr},
        // A second row for the asked file: the last one counts.
        SqlRowCase{"SecondRowForTheAskedFile", L"sqlrow s:PLAN.DWG s:\\details\\ d:2020-01-01 b:no\n",
                   XrefCheckNotAllLatest, nullptr}),
    [](const ::testing::TestParamInfo<SqlRowCase>& info) { return std::string(info.param.name); });

TEST_F(HostileVaultTest, RowsWithNamesFarBeyondMaxPathChangeNothing)
{
    const std::wstring longName = LongText(kLongText);
    LoadVault(L"file \\Site\\Host.dwg\n  version 1 " +
              DrawingContent(L"xref Plan ..\\Details\\Plan.dwg\ninsert 1A Plan in layout Model\n") +
              L"file \\Details\\Plan.dwg\n  version 1 date=2024-04-01T08:00:00 " + DrawingContent(L"") +
              L"sqlrow s:" + Quoted(longName) + L" s:\\Details\\ d:2020-01-01 b:no\n"
              L"sqlrow s:Plan.dwg s:" + Quoted(L"\\" + longName + L"\\") + L" d:2020-01-01 b:no\n"
              L"sqlrow s:" + Quoted(longName) + L" s:" + Quoted(longName) + L" d:2020-01-01 b:no\n"
              L"sqlrow s:\"\" s:\"\" d:2020-01-01 b:no\n"
              // A folder below \Details\ too long for any path: not the asked file.
              L"sqlrow s:Plan.dwg s:" + Quoted(L"\\Details\\" + LongText(300) + L"\\") + L" d:2020-01-01 b:no\n");
    AcApDocument* host = Open(L"\\Site\\Host.dwg");
    EXPECT_EQ(XrefCheckAllLatest, App().CheckLatestXrefs(false));
    EXPECT_TRUE(MessageTexts().empty());
    EXPECT_EQ(0, acadhost::DocumentLockCount(host));
}

} // namespace
} // namespace uitest
