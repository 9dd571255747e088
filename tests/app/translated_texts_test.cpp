// Translated texts against the stand-in vault client's language service,
// created through COM as the add-in creates it. This program links the texts
// itself, so its own module name names the string table that TranslateText opens.
#include <windows.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/TranslatedTexts.h"
#include "test_support.h"
#include "vault_standin_control.h"

namespace {

std::wstring W(const _bstr_t& text) {
    const wchar_t* chars = text;
    return chars ? std::wstring(chars, text.length()) : std::wstring();
}

// Base name of this program's file: the module name TranslateText derives.
using testsupport::ProgramName;

class TranslatedTextsTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::ClearLeftovers();
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        m_vault = std::make_unique<vaultstandin::Control>();
        m_vault->Load(L"text " + ProgramName() + L" 62 \"Datei '%s' auschecken?\"\n" +
                      L"text " + ProgramName() + L" 180 \"\"\n" +
                      L"text Other 62 \"from another table\"\n" +
                      L"sectiontext KivInterface ErrorCodes 30 \"Zugriff verweigert\"\n" +
                      L"sectiontext KivInterface ErrorCodes 31 \"Datei %args% gesperrt\"\n");
    }
    void TearDown() override {
        ReleaseLanguageStrings();
        EXPECT_EQ(m_vault->LiveObjects(), 0) << m_vault->LiveObjectsReport();
        m_vault.reset();
        CoUninitialize();
    }

    // Journal entries of the language service whose call name starts with `call`.
    std::vector<std::wstring> Calls(const std::wstring& call) {
        std::vector<std::wstring> found;
        for (const std::wstring& entry : m_vault->Journal())
            if (entry.rfind(call, 0) == 0) found.push_back(entry);
        return found;
    }

    std::unique_ptr<vaultstandin::Control> m_vault;
};

const wchar_t kSectionDefault[] = L"Access denied.";

TEST_F(TranslatedTextsTest, TextsComeFromTheModulesOwnTableOrTheirDefaults) {
    EXPECT_EQ(W(TranslateText(Txt::CheckOutQuestion)), L"Datei '%s' auschecken?");
    // An empty translation is a text of its own, not a reason for the default.
    EXPECT_EQ(W(TranslateText(Txt::ButtonOk)), L"");
    // An id the table lacks: GetString fails and the default stands.
    EXPECT_EQ(W(TranslateText(Txt::NoDrawingOpen)), L"This command is only available if you have a drawing open.");

    // One object, opened once, on the table named after this module's file.
    auto opens = Calls(L"ILanguageStrings.Open(");
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].rfind(L"ILanguageStrings.Open(MIRABOND VANTRY, " + ProgramName() + L")", 0), 0u) << opens[0];
    EXPECT_EQ(Calls(L"ILanguageStrings.GetString(").size(), 3u);
    EXPECT_EQ(m_vault->LiveObjects(), 1);
}

TEST_F(TranslatedTextsTest, WithoutTheLanguageServiceEveryTextIsItsDefaultAndLaterCallsTryAgain) {
    m_vault->SetClassRegistered(L"LanguageService", false);
    EXPECT_EQ(W(TranslateText(Txt::CheckOutQuestion)), L"Are you sure you want to check out the file '%s'?");
    EXPECT_EQ(W(TranslateSectionText(30, kSectionDefault, L"KivInterface", L"ErrorCodes", nullptr)), kSectionDefault);
    _bstr_t arguments(L"x.dwg");
    EXPECT_EQ(W(TranslateSectionText(31, kSectionDefault, L"KivInterface", L"ErrorCodes", &arguments)), kSectionDefault);
    EXPECT_EQ(m_vault->LiveObjects(), 0);

    m_vault->SetClassRegistered(L"LanguageService", true);
    EXPECT_EQ(W(TranslateText(Txt::CheckOutQuestion)), L"Datei '%s' auschecken?");
}

// A failure while creating the held object leaves nothing held: the text is
// its default, OpenLanguageStrings hands the failure back, and the next call
// creates the object anew.
TEST_F(TranslatedTextsTest, FailedCreationHoldsNothing) {
    const struct {
        const wchar_t* fault;
        HRESULT hr;
    } cases[] = {
        {L"fault Run.LanguageService hr=0x80004005 once", E_FAIL},
        {L"fault LanguageService.QueryInterface arg=ILanguageStrings hr=0x80004002 once", E_NOINTERFACE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        m_vault->Apply(c.fault);
        EXPECT_EQ(W(TranslateText(Txt::CheckOutQuestion)), L"Are you sure you want to check out the file '%s'?");
        EXPECT_EQ(m_vault->LiveObjects(), 0);

        m_vault->Apply(c.fault);
        EXPECT_EQ(OpenLanguageStrings(nullptr, L"Other", kLanguageApplicationName), c.hr);
        EXPECT_EQ(m_vault->LiveObjects(), 0);

        EXPECT_EQ(W(TranslateText(Txt::CheckOutQuestion)), L"Datei '%s' auschecken?");
        ReleaseLanguageStrings();
    }
}

TEST_F(TranslatedTextsTest, ATableThatFailsToOpenStaysHeldAndLaterTextsGoStraightToGetString) {
    m_vault->Apply(L"fault ILanguageStrings.Open hr=0x80004005 once");
    EXPECT_EQ(W(TranslateText(Txt::CheckOutQuestion)), L"Are you sure you want to check out the file '%s'?");
    EXPECT_EQ(m_vault->LiveObjects(), 1);
    EXPECT_TRUE(Calls(L"ILanguageStrings.GetString(").empty());

    EXPECT_EQ(W(TranslateText(Txt::CheckOutQuestion)), L"Are you sure you want to check out the file '%s'?");
    EXPECT_EQ(Calls(L"ILanguageStrings.Open(").size(), 1u);
    EXPECT_EQ(Calls(L"ILanguageStrings.GetString(62)").size(), 1u);
    // Still held: a new open is refused.
    EXPECT_EQ(OpenLanguageStrings(nullptr, L"Other", kLanguageApplicationName), E_FAIL);
}

TEST_F(TranslatedTextsTest, OpenLanguageStringsAnswers) {
    // A failing open is handed back, and the object stays held.
    m_vault->Apply(L"fault ILanguageStrings.Open hr=0x80040111 once");
    EXPECT_EQ(OpenLanguageStrings(nullptr, L"Other", kLanguageApplicationName), static_cast<HRESULT>(0x80040111));
    EXPECT_EQ(m_vault->LiveObjects(), 1);
    ReleaseLanguageStrings();
    EXPECT_EQ(m_vault->LiveObjects(), 0);

    // Any success code of the open is success.
    m_vault->Apply(L"fault ILanguageStrings.Open hr=S_FALSE once");
    EXPECT_EQ(OpenLanguageStrings(nullptr, L"Other", kLanguageApplicationName), S_OK);
    EXPECT_EQ(W(TranslateText(Txt::CheckOutQuestion)), L"from another table");
}

TEST_F(TranslatedTextsTest, OpenWhileHeldFailsAndChangesNothing) {
    EXPECT_EQ(W(TranslateText(Txt::CheckOutQuestion)), L"Datei '%s' auschecken?");
    m_vault->ClearJournal();

    EXPECT_EQ(OpenLanguageStrings(nullptr, L"Other", kLanguageApplicationName), E_FAIL);
    EXPECT_TRUE(m_vault->Journal().empty());
    EXPECT_EQ(m_vault->LiveObjects(), 1);
    EXPECT_EQ(W(TranslateText(Txt::CheckOutQuestion)), L"Datei '%s' auschecken?");
}

TEST_F(TranslatedTextsTest, GetStringFailingGivesTheDefaultForThatCallOnly) {
    m_vault->Apply(L"fault ILanguageStrings.GetString arg=62 hr=0x8007000E once");
    EXPECT_EQ(W(TranslateText(Txt::CheckOutQuestion)), L"Are you sure you want to check out the file '%s'?");
    EXPECT_EQ(W(TranslateText(Txt::CheckOutQuestion)), L"Datei '%s' auschecken?");
}

TEST_F(TranslatedTextsTest, ReleaseLetsTheNextTextCreateAFreshObject) {
    TranslateText(Txt::CheckOutQuestion);
    ReleaseLanguageStrings();
    EXPECT_EQ(m_vault->LiveObjects(), 0);
    ReleaseLanguageStrings();  // nothing held: nothing happens

    EXPECT_EQ(W(TranslateText(Txt::CheckOutQuestion)), L"Datei '%s' auschecken?");
    EXPECT_EQ(Calls(L"ILanguageStrings.Open(").size(), 2u);
}

// Section texts: a fresh object per call, released before the call returns.
TEST_F(TranslatedTextsTest, SectionTexts) {
    _bstr_t arguments(L"x.dwg");
    const struct {
        const wchar_t* name;
        const wchar_t* fault;  // or null
        int id;
        const _bstr_t* arguments;
        const wchar_t* expected;
        bool asksForText;
    } cases[] = {
        {L"translated", nullptr, 30, nullptr, L"Zugriff verweigert", true},
        {L"id without text", nullptr, 99, nullptr, kSectionDefault, true},
        {L"open answers S_FALSE", L"fault ILanguageStrings.Open hr=S_FALSE once", 30, nullptr, kSectionDefault, false},
        {L"open fails", L"fault ILanguageStrings.Open hr=0x80004005 once", 30, nullptr, kSectionDefault, false},
        {L"with arguments", nullptr, 31, &arguments, L"Datei x.dwg gesperrt", true},
        {L"opening with arguments fails", L"fault ILanguageStringsEx.OpenWithArguments hr=0x80004005 once", 31,
         &arguments, kSectionDefault, true},
        {L"text lookup fails", L"fault ILanguageStrings.GetSectionString hr=0x80004005 once", 30, nullptr,
         kSectionDefault, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_vault->ClearJournal();
        if (c.fault) m_vault->Apply(c.fault);
        EXPECT_EQ(W(TranslateSectionText(c.id, kSectionDefault, L"KivInterface", L"ErrorCodes", c.arguments)),
                  c.expected);
        EXPECT_EQ(Calls(L"ILanguageStrings.GetSectionString(").size(), c.asksForText ? 1u : 0u);
        EXPECT_EQ(Calls(L"Run.").size(), 0u);
        EXPECT_EQ(m_vault->LiveObjects(), 0);
    }
}

} // namespace
