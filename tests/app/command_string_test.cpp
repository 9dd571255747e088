// The command strings with which the add-in runs its own commands.
#include <gtest/gtest.h>

#include <arxheaders.h>
#include <standin/host_control.h>

#include "framework/Commands.h"
#include "framework/QuarvelAcadApp.h"

namespace {

struct CommandStringCase {
    const wchar_t* word;
    bool cancelRunning;
    const wchar_t* expected;
};

class CommandStringTest : public ::testing::TestWithParam<CommandStringCase> {};

TEST_P(CommandStringTest, IsTheGlobalNameEndedByABlank)
{
    QuarvelAcadApp app;
    EXPECT_EQ(std::wstring(OwnCommandString(GetParam().word, GetParam().cancelRunning)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Words, CommandStringTest,
                         ::testing::Values(CommandStringCase{L"lock", false, L"_Quarvel_lock "},
                                           CommandStringCase{L"locksilent", true, L"\x1B_Quarvel_locksilent "},
                                           CommandStringCase{L"getxrefver2", false, L"_Quarvel_getxrefver2 "}),
                         [](const ::testing::TestParamInfo<CommandStringCase>& info) {
                             // gtest test names may hold only letters, digits and underscores. The
                             // words here are plain ASCII, so narrowing each wide character is
                             // enough. The suffix keeps a cancelling case's name distinct from a
                             // plain one.
                             std::string name;
                             for (const wchar_t* c = info.param.word; *c; ++c)
                                 name += static_cast<char>(*c);
                             return name + (info.param.cancelRunning ? "_cancelling" : "");
                         });

TEST(SendCommandStringTest, QueuesTheStringForTheDocumentActivatedAndEchoed)
{
    // Start comes before the app is built and Stop after the inner block has destroyed it, so the
    // host is up for the app's whole life.
    acadhost::Start();
    {
        QuarvelAcadApp app;
        AcApDocument* document = acadhost::FindDrawing(L"Drawing1.dwg");
        ASSERT_NE(document, nullptr);
        // Clearing drops what starting the host and building the app recorded, so the send below
        // must be the journal's only entry.
        acadhost::ClearJournal();

        SendCommandString(document, OwnCommandString(L"asklock"));

        const std::vector<std::wstring> journal = acadhost::Journal();
        ASSERT_EQ(journal.size(), 1u);
        // The entry records the drawing's file name and the command string with its trailing
        // blank, followed by the flags the call passed.
        EXPECT_EQ(journal[0], L"sendStringToExecute(Drawing1.dwg, _Quarvel_asklock , true, false, true)");
        const std::vector<std::wstring> queued = acadhost::QueuedCommandStrings();
        ASSERT_EQ(queued.size(), 1u);
        EXPECT_NE(queued[0].find(L"_Quarvel_asklock "), std::wstring::npos);
    }
    acadhost::Stop();
}

} // namespace
