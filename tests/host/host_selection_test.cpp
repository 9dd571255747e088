// Selection, object context menus, file dialogs with select-file callbacks,
// and the application frame of the stand-in host.
#include <gmock/gmock.h>
#include "host_test_support.h"

using namespace hosttest;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

// Handles 1A and 1B are block references to the xref BASE, 1C is a reference to the local block
// TITLE, and 1E is a line; the context-menu test relies on 1E not being a block reference.
const char kDrawing[] =
    "drawing 1\n"
    "block TITLE\n"
    "xref BASE base.dwg\n"
    "insert 1A BASE in layout Model\n"
    "insert 1B BASE in layout Model\n"
    "insert 1C TITLE in layout Model\n"
    "line 1E in layout Model\n";

// Lines recorded by Describe and PickCommand in call order; SetUp clears it so each test sees only
// its own calls.
std::vector<std::wstring> g_seen;

// What a selection call answered, with the handles of the set.
void Describe(const wchar_t* what, int status, const ads_name set)
{
    // Status codes other than RTNORM are written as their number, so expectations build the same
    // text with std::to_wstring.
    std::wstring line = std::wstring(what) + L" " + (status == RTNORM ? L"RTNORM" : std::to_wstring(status));
    Adesk::Int32 length = 0;
    // Only an RTNORM answer owns a set, so the set is read and freed only then; TearDown fails if
    // any selection set is left open.
    if (status == RTNORM && acedSSLength(set, &length) == RTNORM) {
        for (Adesk::Int32 i = 0; i < length; ++i) {
            ads_name entity;
            AcDbObjectId id;
            // An entity whose name or id cannot be resolved is left out of the line rather than
            // ending it.
            if (acedSSName(set, i, entity) == RTNORM && acdbGetObjectId(id, entity) == Acad::eOk)
                line += L" " + acadhost::EntityHandle(id);
        }
        // Freeing here keeps OpenSelectionSetCount at zero for TearDown.
        acedSSFree(set);
    }
    g_seen.push_back(line);
}

void SelectCommand()
{
    ads_name set;
    // The "I" mode asks only for the implied (pickfirst) selection; the same buffer is reused for
    // the prompting call because Describe has already freed it.
    Describe(L"implied", acedSSGet(L"I", nullptr, nullptr, nullptr, set), set);
    Describe(L"select", acedSSGet(nullptr, nullptr, nullptr, nullptr, set), set);
}

void PickCommand()
{
    ads_name entity;
    ads_point point;
    // One entity pick; the queued input supplies the answer, and a non-RTNORM status is recorded
    // as its number.
    int status = acedEntSel(L"Select Xref: ", entity, point);
    AcDbObjectId id;
    g_seen.push_back(L"pick " + (status == RTNORM && acdbGetObjectId(id, entity) == Acad::eOk
                                     ? acadhost::EntityHandle(id)
                                     : std::to_wstring(status)));
}

class SelectionTest : public DrawingFolderTest {
protected:
    // Each test works in its own drawing folder under this name.
    SelectionTest() : DrawingFolderTest(L"standin_host_selection") {}
    void SetUp() override
    {
        DrawingFolderTest::SetUp();
        g_seen.clear();
        // Written before plan.dwg is opened, since the drawing's xref names base.dwg.
        Write(L"base.dwg", "drawing 1\n");
        m_document = Open(L"plan.dwg", kDrawing);
        // One modal command, and two that set ACRX_CMD_USEPICKSET; only the latter keep the
        // pickfirst selection, as the first test checks.
        RegisterTestCommand(L"Test_select", SelectCommand, ACRX_CMD_MODAL);
        RegisterTestCommand(L"Test_selectpf", SelectCommand, ACRX_CMD_USEPICKSET);
        RegisterTestCommand(L"Test_pick", PickCommand, ACRX_CMD_USEPICKSET);
    }
    void TearDown() override
    {
        EXPECT_EQ(acadhost::OpenSelectionSetCount(), 0);
        EXPECT_EQ(acadhost::OpenObjectCount(), 0);
        DrawingFolderTest::TearDown();
    }
    AcApDocument* m_document = nullptr;
};

TEST_F(SelectionTest, PickfirstIsKeptByPickfirstCommandsAndPromptsReadHandles)
{
    ASSERT_NE(m_document, nullptr);
    // Handles match case-insensitively: "1b" is stored as "1B", and the given order is kept.
    ASSERT_TRUE(acadhost::SetPickfirst(m_document, {L"1b", L"1A"}));
    EXPECT_FALSE(acadhost::SetPickfirst(m_document, {L"1A", L"NOPE"}));   // refused whole
    EXPECT_THAT(acadhost::Pickfirst(m_document), ElementsAre(L"1B", L"1A"));

    // A pickfirst command gets the selection from both calls without a prompt.
    ASSERT_TRUE(acadhost::RunCommandLine(L"Test_selectpf"));
    // With pickfirst, both the implied and the prompting call return the same set without reading
    // input.
    EXPECT_THAT(g_seen, ElementsAre(L"implied RTNORM 1B 1A", L"select RTNORM 1B 1A"));
    EXPECT_THAT(acadhost::Pickfirst(m_document), ElementsAre(L"1B", L"1A"));

    // Another command clears it; its prompt takes handles from its input.
    g_seen.clear();
    acadhost::ClearCommandLine();
    // The input after the command name answers the selection prompt: 1C and 1E are taken, XX is
    // rejected with a message, so the set holds two handles.
    ASSERT_TRUE(acadhost::RunCommandLine(L"Test_select 1C XX 1E"));
    // A command without ACRX_CMD_USEPICKSET finds no implied selection, so the "I" call gives
    // RTERROR and the pickfirst is emptied afterwards.
    EXPECT_THAT(g_seen, ElementsAre(L"implied " + std::to_wstring(RTERROR), L"select RTNORM 1C 1E"));
    EXPECT_THAT(acadhost::CommandLineText(), HasSubstr(L"Select objects: 1C\nXX\n*Invalid selection*\n"));
    EXPECT_THAT(acadhost::Pickfirst(m_document), IsEmpty());

    // No input: cancelled.
    g_seen.clear();
    ASSERT_TRUE(acadhost::RunCommandLine(L"Test_select"));
    // With nothing queued the prompt is cancelled, giving RTCAN rather than an empty set.
    EXPECT_THAT(g_seen, ElementsAre(L"implied " + std::to_wstring(RTERROR), L"select " + std::to_wstring(RTCAN)));
}

TEST_F(SelectionTest, EntSelTakesOnePickFromTheInput)
{
    ASSERT_NE(m_document, nullptr);
    acadhost::QueueInput(L"1A");
    acadhost::QueueInput(L"1B");
    // Each acedEntSel call consumes exactly one queued answer, so the second pick gets 1B.
    ASSERT_TRUE(acadhost::RunCommandLine(L"Test_pick"));   // one pick: 1B stays queued
    ASSERT_TRUE(acadhost::RunCommandLine(L"Test_pick"));
    ASSERT_TRUE(acadhost::RunCommandLine(L"Test_pick"));   // nothing left
    acadhost::QueueInput(L"");
    // An empty queued answer yields RTNONE, unlike an empty queue, which yields RTCAN.
    ASSERT_TRUE(acadhost::RunCommandLine(L"Test_pick"));   // an empty answer
    EXPECT_THAT(g_seen, ElementsAre(L"pick 1A", L"pick 1B", L"pick " + std::to_wstring(RTCAN),
                                    L"pick " + std::to_wstring(RTNONE)));
    // A name that no selection call handed out is rejected by acdbGetObjectId.
    ads_name foreign = {42, 7};
    AcDbObjectId id;
    EXPECT_EQ(acdbGetObjectId(id, foreign), Acad::eInvalidInput);
}

// A context menu like an add-in's: items, a grey item, a popup.
class TestContext : public AcEdUIContext {
public:
    // Both menus are created once and refilled on every BuildMenu call.
    TestContext() : m_menu(CreatePopupMenu()), m_versions(CreatePopupMenu()) {}
    ~TestContext() override
    {
        DestroyMenu(m_menu);
    }
    void* BuildMenu(const AcRxClass* cls, const AcDbObjectIdArray& ids) override
    {
        // Records the class and the handles passed in, so the test can check which selection the
        // host offered.
        std::wstring line = std::wstring(L"menu for ") + (cls ? cls->name() : L"null");
        for (int i = 0; i < ids.length(); ++i)
            line += L" " + acadhost::EntityHandle(ids[i]);
        requests.push_back(line);
        // RemoveMenu detaches items without destroying them, so the m_versions popup survives
        // being taken out and can be appended again below.
        while (GetMenuItemCount(m_menu) > 0)
            RemoveMenu(m_menu, 0, MF_BYPOSITION);
        // With empty set, the host receives a menu with no items and shows nothing.
        if (empty)
            return &m_menu;
        AppendMenuW(m_menu, MF_STRING, 1, L"Check &out this Xref");
        AppendMenuW(m_menu, MF_STRING | MF_GRAYED, 2, L"Check in this Xref");
        while (GetMenuItemCount(m_versions) > 0)
            RemoveMenu(m_versions, 0, MF_BYPOSITION);
        AppendMenuW(m_versions, MF_STRING, 11, L"1. <Created>");
        AppendMenuW(m_versions, MF_STRING, 12, L"2. fixed");
        // Attaching m_versions as a popup puts items 11 and 12 one level down, which MenuLines
        // prints indented under "Get Version >".
        AppendMenuW(m_menu, MF_POPUP, reinterpret_cast<UINT_PTR>(m_versions), L"Get Version");
        return &m_menu;
    }
    // Every item id the host invokes is recorded in commands.
    void OnMenuCommand(Adesk::UInt32 itemId) override { commands.push_back(itemId); }

    bool empty = false;
    std::vector<std::wstring> requests;
    std::vector<unsigned int> commands;

private:
    HMENU m_menu;
    HMENU m_versions;
};

TEST_F(SelectionTest, ARightClickListsTheRegisteredMenuAndInvokesTheChosenItem)
{
    ASSERT_NE(m_document, nullptr);
    TestContext context;
    ASSERT_TRUE(acedAddObjectContextMenu(AcDbBlockReference::desc(), &context, nullptr));
    ASSERT_TRUE(acadhost::SetPickfirst(m_document, {L"1A", L"1B"}));

    // The choice is matched case-insensitively against item text; the ampersand shortcut marker is
    // not part of the match.
    acadhost::RightClickResult result = acadhost::RightClick(L"check out this xref");
    EXPECT_TRUE(result.asked);
    EXPECT_THAT(context.requests, ElementsAre(L"menu for AcDbBlockReference 1A 1B"));
    EXPECT_THAT(acadhost::MenuLines(result.items),
                ElementsAre(L"1 Check out this Xref", L"2 Check in this Xref (grey)", L"Get Version >",
                            L"  11 1. <Created>", L"  12 2. fixed"));
    // Building and using the menu leaves the pickfirst selection in place.
    EXPECT_THAT(acadhost::Pickfirst(m_document), ElementsAre(L"1A", L"1B"));   // stays for the command

    // By id, in a submenu; a grey item and an unknown one choose nothing.
    EXPECT_TRUE(acadhost::RightClick(L"12").invoked);
    EXPECT_FALSE(acadhost::RightClick(L"Check in this Xref").invoked);
    EXPECT_FALSE(acadhost::RightClick(L"No such item").invoked);
    EXPECT_THAT(context.commands, ElementsAre(1u, 12u));

    // An empty menu shows nothing; a selection with a line is not the class's.
    context.empty = true;
    EXPECT_THAT(acadhost::RightClick(L"1").items, IsEmpty());
    ASSERT_TRUE(acadhost::SetPickfirst(m_document, {L"1A", L"1E"}));
    EXPECT_FALSE(acadhost::RightClick(L"1").asked);
    EXPECT_EQ(context.requests.size(), 5u);

    EXPECT_TRUE(acedRemoveObjectContextMenu(AcDbBlockReference::desc(), &context));
    // A second removal of the same context fails because it is no longer registered.
    EXPECT_FALSE(acedRemoveObjectContextMenu(AcDbBlockReference::desc(), &context));
    ASSERT_TRUE(acadhost::SetPickfirst(m_document, {L"1A"}));
    EXPECT_FALSE(acadhost::RightClick(L"1").asked);
}

// The host drops the contexts of a module it unloads; what the module still
// had registered when its unload message returned is reported, so that a
// module that forgets its own shows.
TEST_F(SelectionTest, ContextMenusAModuleLeavesRegisteredAtUnloadAreReported)
{
    // Pinned must hold before the module is loaded and unloaded twice from the same path.
    FixtureModule fixture;
    ASSERT_TRUE(fixture.Pinned());
    HMODULE module = acadhost::LoadArx(fixture.Path().c_str());
    ASSERT_NE(module, nullptr);
    ASSERT_TRUE(acadhost::RunCommandLine(L"Fixture_menu"));   // removed again by the module's unload
    TestContext forgotten;                                     // registered under its id, never removed
    ASSERT_TRUE(acedAddObjectContextMenu(AcDbBlockReference::desc(), &forgotten, acadhost::AppId(module)));
    // Two registrations under the same class: the one made by the Fixture_menu command and the one
    // added here under the module's app id.
    EXPECT_THAT(acadhost::ObjectContextMenus(), ElementsAre(L"AcDbBlockReference", L"AcDbBlockReference"));

    acadhost::UnloadArx(module);
    // Only the forgotten context is reported; the module's own was removed during its unload
    // message.
    EXPECT_THAT(acadhost::UiHooksLeftAtLastUnload(), ElementsAre(L"context menu AcDbBlockReference"));
    // The host reports the leftover registration without removing it, so the test removes it
    // itself.
    EXPECT_TRUE(acedRemoveObjectContextMenu(AcDbBlockReference::desc(), &forgotten));
    EXPECT_THAT(acadhost::ObjectContextMenus(), IsEmpty());

    module = acadhost::LoadArx(fixture.Path().c_str());
    ASSERT_NE(module, nullptr);
    ASSERT_TRUE(acadhost::RunCommandLine(L"Fixture_menu"));
    acadhost::UnloadArx(module);
    // A load and unload in which the module cleans up reports nothing.
    EXPECT_THAT(acadhost::UiHooksLeftAtLastUnload(), IsEmpty());
    EXPECT_THAT(acadhost::ObjectContextMenus(), IsEmpty());
}

// A select-file callback like an add-in's: it asks the host's own selection
// for the flags it takes and declines the others.
std::vector<std::wstring> g_calls;

std::wstring Hex(int value)
{
    wchar_t text[16];
    // The buffer of 16 characters is enough for "0x" and the hex digits of any int.
    swprintf(text, 16, L"0x%x", value);
    return text;
}
// The flags the host's own OPEN dialog passes; TestCallback takes only these.
int g_takeFlags = ACADSTANDIN_OPEN_DIALOG_FLAGS;

Acad::ErrorStatus TestCallback(short* cancelled, wchar_t*& chosen, HWND owner, int flags, const wchar_t* prompt,
                               const wchar_t* folder, const wchar_t* name, const wchar_t* types, int* choice,
                               bool* readOnly, const wchar_t* tags, void* reserved)
{
    // Set while the host's selectFile runs, so a request arriving during that wait is logged as
    // nested and declined.
    static bool busy = false;
    g_calls.push_back(Hex(flags) + (busy ? L" nested" : L""));
    // Declining lets the host try the next callback or select by itself.
    if (busy || flags != g_takeFlags)
        return Acad::eSelectFileDeclined;
    busy = true;
    Acad::ErrorStatus status = acdbHostApplicationServices()->selectFile(cancelled, chosen, owner, flags, prompt,
                                                                         folder, name, types, choice, readOnly,
                                                                         tags, reserved);
    // Reset before returning so later dialogs are taken again.
    busy = false;
    g_calls.push_back(L"host answered " + std::to_wstring(status) + L" " +
                      (*cancelled ? L"cancel" : chosen ? chosen : L"null"));
    return status;
}

TEST_F(SelectionTest, FileDialogsAskTheCallbacksWithTheirFlagsThenTheHost)
{
    g_calls.clear();
    AcDbHostApplicationServices* services = acdbHostApplicationServices();
    // Registers TestCallback under the name Quarvel; SelectFileCallbacks lists registrations by
    // that name.
    ASSERT_EQ(services->registerSelectFileCallback(L"Quarvel", TestCallback, false, false), Acad::eOk);
    EXPECT_THAT(acadhost::SelectFileCallbacks(), ElementsAre(L"Quarvel"));

    // The host's OPEN: the callback takes it; a nested request while it waits.
    std::wstring other = Write(L"other.dwg", "drawing 1\n");
    // The nested dialog opens on top of the outer one, so it is answered first.
    acadhost::RequestNestedFileDialog(0x1000);
    // Answers are consumed in the order the dialogs open, and the nested one opens first, so this
    // empty answer cancels it.
    acadhost::ChooseFileInNextDialog(L"");   // the nested one is cancelled
    acadhost::ChooseFileInNextDialog(other.c_str());
    acadhost::FileDialogResult result;
    AcApDocument* opened = acadhost::OpenWithFileDialog(&result);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(std::wstring(opened->fileName()), other);
    EXPECT_EQ(result.answeredBy, L"Quarvel");
    // The callback's own flags entry comes first, then the nested request it declined, then the
    // host's answer with status 0 and the chosen path.
    EXPECT_THAT(g_calls, ElementsAre(L"0x41102", L"0x1000 nested", L"host answered 0 " + other));

    // Other flags: declined, so the host selects by itself; a cancel; a failure.
    g_calls.clear();
    acadhost::CancelNextFileDialog();
    // Flags not matching g_takeFlags are declined, so the host answers alone and answeredBy stays
    // empty.
    result = acadhost::RunFileDialog(0x2000);
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(result.answeredBy, L"");
    acadhost::FailNextFileDialog(Acad::eFileAccessErr);
    result = acadhost::RunFileDialog(ACADSTANDIN_OPEN_DIALOG_FLAGS);
    EXPECT_EQ(result.status, Acad::eFileAccessErr);
    // The failure passes through the callback unchanged: 14 is the number std::to_wstring gives
    // for the eFileAccessErr status it returns, and chosen stays null.
    EXPECT_THAT(g_calls, ElementsAre(L"0x2000", L"0x41102", L"host answered 14 null"));

    // The OPEN command goes the same way; unregistered, the callback is not asked.
    ASSERT_EQ(services->registerSelectFileCallback(L"Quarvel", TestCallback, true, false), Acad::eOk);
    // The call above with the true argument took the registration away, so a repeat finds no entry
    // under that name.
    EXPECT_EQ(services->registerSelectFileCallback(L"Quarvel", TestCallback, true, false), Acad::eKeyNotFound);
    g_calls.clear();
    acadhost::ChooseFileInNextDialog((m_folder + L"plan.dwg").c_str());
    int before = acDocManagerPtr()->documentCount();
    ASSERT_TRUE(acadhost::RunCommandLine(L"_OPEN"));
    EXPECT_EQ(acDocManagerPtr()->documentCount(), before + 1);
    // With no callback left, _OPEN goes straight to the host dialog and still opens one more
    // document.
    EXPECT_THAT(g_calls, IsEmpty());
}

TEST_F(SelectionTest, TheApplicationFrameRecordsTheToolbarAndMayBeAbsent)
{
    AdApplicationFrame* frame = AdApplicationFrame::CreateInstance(adsw_acadMainWnd());
    ASSERT_NE(frame, nullptr);
    bool visible = frame->IsQuickAccessToolBarVisible();
    // Toggling and then restoring leaves the frame as found; one of the two calls passes false, so
    // the journal holds that entry whatever the starting state was.
    frame->ShowQuickAccessToolBar(!visible);
    EXPECT_EQ(acadhost::QuickAccessToolBarVisible(), !visible);
    frame->ShowQuickAccessToolBar(visible);
    EXPECT_EQ(acadhost::QuickAccessToolBarVisible(), visible);
    EXPECT_THAT(acadhost::Journal(), Contains(L"AdApplicationFrame.ShowQuickAccessToolBar(false)"));
    acadhost::SetApplicationFrameAvailable(false);
    // Once the frame is marked unavailable, CreateInstance returns null instead of a frame.
    EXPECT_EQ(AdApplicationFrame::CreateInstance(adsw_acadMainWnd()), nullptr);
}

} // namespace
