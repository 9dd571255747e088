// QuarvelAcad.arx in the stand-in host over the stand-in vault client: the
// xref commands (lockxref, unlockxref, getxrefversion, getxrefver2, editxref,
// getlatestxrefs) on a drawing of the vault, and the xref context menu.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "arxheaders.h"
#include "standin/host_control.h"
#include "test_support_host.h"
#include "ui/resource.h"
#include "ui_driver.h"
#include "vault_standin_control.h"

namespace {

using testsupport::Contains;
using testsupport::ReadText;

const wchar_t kRoot[] = L"C:\\quarvel-xref-module-test";
const wchar_t kVaultRoot[] = L"C:\\quarvel-xref-module-test\\Works";
const wchar_t kOutside[] = L"C:\\quarvel-xref-module-test\\Outside";

std::wstring VaultPath(const std::wstring& relative) { return kVaultRoot + relative; }

// The site drawing of the vault "Works":
//   1A, 1C  references of Plan (..\Details\Plan.dwg), versions 1-3; Plan
//           attaches Door (Parts\Door.dwg)
//   1B      a reference of Frame (..\Details\Frame.dwg)
//   1D      a reference of Lib, a drawing outside the vault
//   1E      a reference of the plain block TITLE
//   1F      a line
std::wstring Scene()
{
    return std::wstring(L"client readonly=no checkincomment=\"From the test\"\n") + L"vault Works root=" +
           kVaultRoot +
           L"\n"
           L"file \\Site\\Host.dwg\n"
           L"  version 1 content=<<END\n"
           L"drawing 1\n"
           L"block TITLE\n"
           L"xref Plan ..\\Details\\Plan.dwg\n"
           L"xref Frame ..\\Details\\Frame.dwg\n"
           L"xref Lib " +
           kOutside +
           L"\\Lib.dwg\n"
           L"insert 1A Plan in layout Model\n"
           L"insert 1B Frame in layout Model\n"
           L"insert 1C Plan in layout Model\n"
           L"insert 1D Lib in layout Model\n"
           L"insert 1E TITLE in layout Model\n"
           L"line 1F in layout Model\n"
           L"END\n"
           L"file \\Details\\Plan.dwg\n"
           L"  version 1 comment=Created content=\"drawing 1\\nxref Door Parts\\\\Door.dwg\\nline 2A in layout Model\\n\"\n"
           L"  version 2 comment=\"Walls moved\" content=\"drawing 1\\nxref Door Parts\\\\Door.dwg\\nline 2B in layout Model\\n\"\n"
           L"  version 3 content=\"drawing 1\\nxref Door Parts\\\\Door.dwg\\nline 2C in layout Model\\n\"\n"
           L"file \\Details\\Parts\\Door.dwg\n"
           L"  version 1 content=\"drawing 1\\n\"\n"
           L"file \\Details\\Frame.dwg\n"
           L"  version 1 content=\"drawing 1\\n\"\n"
           L"errortext 0x80040212 \"Held by marta.\"\n";
}

// Runs out of memory for one copy of one text: while it lives, the first
// SysAllocString of exactly that text (ignoring case) made by the module
// answers null, as a full heap would, and the COM support classes raise
// E_OUTOFMEMORY for it. It replaces the module's import of SysAllocString and
// puts it back when it goes.
class FailingTextCopy {
public:
    FailingTextCopy(HMODULE module, const std::wstring& text)
    {
        s_text = text;
        s_failed = false;
        s_real = reinterpret_cast<SysAllocStringFn>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"oleaut32.dll"), "SysAllocString")));
        m_slot = ImportSlot(module, reinterpret_cast<void*>(s_real));
        if (m_slot != nullptr)
            Write(reinterpret_cast<void*>(&Copy));
    }
    ~FailingTextCopy()
    {
        if (m_slot != nullptr)
            Write(reinterpret_cast<void*>(s_real));
    }
    FailingTextCopy(const FailingTextCopy&) = delete;
    FailingTextCopy& operator=(const FailingTextCopy&) = delete;

    // The module imports SysAllocString and the import now leads here.
    bool Armed() const { return m_slot != nullptr; }
    // The copy was refused.
    static bool Failed() { return s_failed; }

private:
    using SysAllocStringFn = BSTR(WINAPI*)(const OLECHAR*);

    static BSTR WINAPI Copy(const OLECHAR* text)
    {
        if (!s_failed && text != nullptr && _wcsicmp(text, s_text.c_str()) == 0) {
            s_failed = true;
            return nullptr;
        }
        return s_real(text);
    }

    // The module's import address table entry that holds `target`.
    static void** ImportSlot(HMODULE module, void* target)
    {
        auto* base = reinterpret_cast<BYTE*>(module);
        const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
        const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
        const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
        if (target == nullptr || imports.VirtualAddress == 0)
            return nullptr;
        for (auto* entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
             entry->Name != 0; ++entry) {
            for (auto* thunk = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->FirstThunk); thunk->u1.Function != 0;
                 ++thunk) {
                if (reinterpret_cast<void*>(thunk->u1.Function) == target)
                    return reinterpret_cast<void**>(&thunk->u1.Function);
            }
        }
        return nullptr;
    }

    void Write(void* value)
    {
        DWORD protection = 0;
        VirtualProtect(m_slot, sizeof(void*), PAGE_READWRITE, &protection);
        *m_slot = value;
        VirtualProtect(m_slot, sizeof(void*), protection, &protection);
    }

    void** m_slot = nullptr;
    static std::wstring s_text;
    static bool s_failed;
    static SysAllocStringFn s_real;
};

std::wstring FailingTextCopy::s_text;
bool FailingTextCopy::s_failed = false;
FailingTextCopy::SysAllocStringFn FailingTextCopy::s_real = nullptr;

class XrefModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::ClearLeftovers();
        ASSERT_EQ(S_OK, CoInitialize(nullptr));
        // The add-in's settings at their defaults: the status window shows and monitors.
        RegDeleteTreeW(HKEY_CURRENT_USER, testsupport::kSettingsKey);
        CreateDirectoryW(kRoot, nullptr);
        CreateDirectoryW(kOutside, nullptr);
        testsupport::WriteText(std::wstring(kOutside) + L"\\Lib.dwg", "drawing 1\n");
        m_vault = std::make_unique<vaultstandin::Control>();
        m_vault->Load(Scene());
        acadhost::Start();
        m_driver = std::make_unique<uidriver::ModalDriver>(3000);
        ASSERT_TRUE(testsupport::LoadModule(testsupport::ModuleFile(), m_module));
        m_host = acadhost::OpenDrawing(VaultPath(L"\\Site\\Host.dwg").c_str());
        ASSERT_NE(nullptr, m_host);
        m_vault->ClearJournal();
        acadhost::ClearJournal();
    }

    void TearDown() override
    {
        EXPECT_EQ(0, acadhost::OpenObjectCount()) << testing::PrintToString(acadhost::OpenObjects());
        EXPECT_EQ(0, acadhost::OpenSelectionSetCount());
        acadhost::Stop();
        testsupport::ExpectMessageBoxesAnswered(*m_driver);
        testsupport::ExpectDialogsAnswered(*m_driver);
        m_driver.reset();
        testsupport::EndVault(m_vault);
        DeleteFileW((std::wstring(kOutside) + L"\\Lib.dwg").c_str());
        RemoveDirectoryW(kOutside);
        RemoveDirectoryW(kRoot);
        CoUninitialize();
    }

    // Selects the entities with these handles in the host drawing.
    void Select(const std::vector<std::wstring>& handles)
    {
        ASSERT_TRUE(acadhost::SetPickfirst(m_host, handles));
    }

    // Runs a command line (with the items answering its prompts) and returns
    // what it printed.
    std::wstring Run(const std::wstring& line)
    {
        acadhost::ClearCommandLine();
        EXPECT_TRUE(acadhost::RunCommandLine(line.c_str())) << testing::PrintToString(line);
        acadhost::PumpMessages();
        return acadhost::CommandLineText();
    }

    // Vault calls whose journal entry begins with `call`.
    std::vector<std::wstring> Calls(const std::wstring& call)
    {
        return testsupport::BeginningWith(m_vault->Journal(), call);
    }

    // The host's xref unloads and reloads, in order.
    std::vector<std::wstring> XrefCalls()
    {
        std::vector<std::wstring> found;
        for (const std::wstring& entry : acadhost::Journal())
            if (entry.compare(0, 14, L"acedXrefUnload") == 0 || entry.compare(0, 14, L"acedXrefReload") == 0)
                found.push_back(entry.substr(0, entry.find(L',')) + L")");
        return found;
    }

    // What the vault says of a file ("checkedout=yes", "local=2", ...).
    std::wstring FileState(const std::wstring& relative) { return m_vault->Query(L"file " + VaultPath(relative)); }

    bool Loaded(const std::wstring& blockName)
    {
        for (const acadhost::XrefInfo& xref : acadhost::Xrefs(m_host))
            if (_wcsicmp(xref.blockName.c_str(), blockName.c_str()) == 0)
                return xref.loaded;
        ADD_FAILURE() << "no xref of that name";
        return false;
    }

    // The vault's check-in dialog, shown inside the verb runner's own
    // invisible dialog, is answered with OK.
    void AnswerCheckIn() { testsupport::AnswerCheckIn(*m_driver); }

    // Clicks a control of the status window.
    static void ClickStatus(int id)
    {
        HWND window = FindWindowW(nullptr, L"Quarvel Status");
        ASSERT_NE(nullptr, window);
        SendMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(window, id)));
    }

    // The mark of the status window's "Has latest xrefs" box.
    static UINT HasLatestMark()
    {
        HWND window = FindWindowW(nullptr, L"Quarvel Status");
        EXPECT_NE(nullptr, window);
        return window ? IsDlgButtonChecked(window, IDC_STATUS_HASLATEST) : 0xFFFFu;
    }

    const std::vector<uidriver::MessageBoxSeen>& Boxes() const { return m_driver->MessageBoxes(); }

    std::unique_ptr<vaultstandin::Control> m_vault;
    std::unique_ptr<uidriver::ModalDriver> m_driver;
    HMODULE m_module = nullptr;
    AcApDocument* m_host = nullptr;
};

// ------------------------------------------------------------ lockxref, unlockxref

TEST_F(XrefModuleTest, LockxrefChecksOutEachSelectedXrefOnceAndReloadsIt)
{
    // Plan through two references, then Frame.
    Select({L"1A", L"1C", L"1B"});
    Run(L"_Quarvel_lockxref");
    EXPECT_TRUE(Contains(FileState(L"\\Details\\Plan.dwg"), L"checkedout=yes"));
    EXPECT_TRUE(Contains(FileState(L"\\Details\\Frame.dwg"), L"checkedout=yes"));
    EXPECT_EQ(2u, Calls(L"IVaultDocument.CheckOut").size());
    // The second reference of Plan found it checked out and did nothing.
    EXPECT_EQ((std::vector<std::wstring>{L"acedXrefUnload(Plan)", L"acedXrefReload(Plan)", L"acedXrefUnload(Frame)",
                                         L"acedXrefReload(Frame)"}),
              XrefCalls());
    EXPECT_TRUE(Loaded(L"Plan"));
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(XrefModuleTest, LockxrefDoesNothingForASelectionWithAnythingButXrefs)
{
    for (const std::vector<std::wstring>& selection :
         {std::vector<std::wstring>{L"1A", L"1B", L"1F"}, std::vector<std::wstring>{L"1E", L"1A"}}) {
        Select(selection);
        Run(L"_Quarvel_lockxref");
    }
    EXPECT_TRUE(Calls(L"IVaultDocument").empty());
    EXPECT_TRUE(XrefCalls().empty());
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(XrefModuleTest, LockxrefOnAFileHeldElsewhereOrFailingToCheckOut)
{
    m_vault->Apply(L"file \\Details\\Plan.dwg\n  checkout user=marta computer=DRAFT-07\n"
                   L"fault IVaultDocument.CheckOut hr=0x80040212 arg=Frame.dwg\n");
    Select({L"1A", L"1B"});
    m_driver->AnswerMessageBox(IDOK);
    Run(L"_Quarvel_lockxref");
    // Plan: held by another user, nothing shown. Frame: the vault refused,
    // shown, and the xref is reloaded all the same.
    ASSERT_EQ(1u, Boxes().size());
    EXPECT_EQ(L"Error checking out file.\nHeld by marta.", Boxes()[0].text);
    EXPECT_EQ(adsw_acadMainWnd(), Boxes()[0].owner);
    EXPECT_EQ((std::vector<std::wstring>{L"acedXrefUnload(Frame)", L"acedXrefReload(Frame)"}), XrefCalls());
    EXPECT_TRUE(Loaded(L"Frame"));
}

TEST_F(XrefModuleTest, UnlockxrefRunsTheVaultsCheckInAndLeavesTheXrefLoaded)
{
    m_vault->Apply(L"file \\Details\\Frame.dwg\n  checkout\n");
    Select({L"1B"});
    AnswerCheckIn();
    Run(L"_Quarvel_unlockxref");
    EXPECT_EQ(1u, Calls(L"IContextMenu.InvokeCommand[Frame.dwg](Unlock").size());
    EXPECT_TRUE(Contains(FileState(L"\\Details\\Frame.dwg"), L"versions=1,2"));
    EXPECT_FALSE(Contains(FileState(L"\\Details\\Frame.dwg"), L"checkedout=yes"));
    EXPECT_TRUE(XrefCalls().empty());

    // Not checked out here: nothing at all.
    m_vault->ClearJournal();
    Run(L"_Quarvel_unlockxref");
    EXPECT_TRUE(Calls(L"IContextMenu").empty());
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(XrefModuleTest, VaultFailuresAreShownAndLeaveEveryXrefLoaded)
{
    struct Case {
        const wchar_t* statements;
        const wchar_t* line;
        const wchar_t* shown;
    } cases[] = {
        {L"fault IVaultDocument.IsCheckedOut hr=0x80040212 once\n", L"_Quarvel_lockxref",
         L"Error checking out file.\nHeld by marta."},
        {L"fault IVaultClientLogin.LoginAsClient hr=0x80040212 once\n", L"_Quarvel_lockxref",
         L"Error checking out file.\nHeld by marta."},
        {L"file \\Details\\Frame.dwg\n  checkout\nfault IVaultDocument.IsCheckedOutIn hr=0x80040212 once\n",
         L"_Quarvel_unlockxref", L"Error checking in file.\nHeld by marta."},
        {L"fault IVaultClientLogin.LoginAsClient hr=0x80040212 once\n", L"_Quarvel_getxrefver2 1",
         L"Error getting check out data.\nHeld by marta."},
        {L"fault IVaultClientLogin.LoginAsClient hr=0x80040212 once\n", L"_Quarvel_editxref",
         L"Error checking out file.\nHeld by marta."},
    };
    const size_t drawings = acadhost::Drawings().size();
    size_t shown = 0;
    for (const Case& c : cases) {
        m_vault->Apply(c.statements);
        Select({L"1B"});
        m_driver->AnswerMessageBox(IDOK);
        Run(c.line);
        ASSERT_EQ(++shown, Boxes().size()) << testing::PrintToString(std::wstring(c.line));
        EXPECT_EQ(std::wstring(c.shown), Boxes().back().text);
    }
    EXPECT_TRUE(XrefCalls().empty());
    EXPECT_TRUE(Loaded(L"Frame"));
    EXPECT_EQ(drawings, acadhost::Drawings().size());

    // The menu of an xref whose state cannot be read: the state's error, no item.
    m_vault->Apply(L"fault IVaultDocument.IsCheckedOut hr=0x80040212 once\n");
    m_driver->AnswerMessageBox(IDOK);
    EXPECT_TRUE(acadhost::RightClick(L"").items.empty());
    ASSERT_EQ(shown + 1, Boxes().size());
    EXPECT_EQ(L"Error getting file status.\nHeld by marta.", Boxes().back().text);
}

// ------------------------------------------------------------ picking, versions

TEST_F(XrefModuleTest, Getxrefver2PicksOnlyFromThePickfirstSelection)
{
    struct Case {
        std::vector<std::wstring> selection;
        std::wstring line;
        std::wstring printed;
    } cases[] = {
        // Nothing selected: no prompt for a pick, nothing said.
        {{}, L"_Quarvel_getxrefver2", L""},
        {{L"1A", L"1B"}, L"_Quarvel_getxrefver2", L"This command only works on one object."},
        {{L"1F"}, L"_Quarvel_getxrefver2", L"Selected object must be a Xref."},
        {{L"1E"}, L"_Quarvel_getxrefver2", L"Selected object must be a Xref."},
        // No number given.
        {{L"1A"}, L"_Quarvel_getxrefver2", L"Enter revision number: *Cancel*\n"},
        {{L"1D"}, L"_Quarvel_getxrefver2 2", L"Enter revision number: 2\nXref was not located in any filevault."},
    };
    for (const Case& c : cases) {
        Select(c.selection);
        EXPECT_EQ(c.printed, Run(c.line)) << testing::PrintToString(c.selection);
    }
    EXPECT_TRUE(Calls(L"IVaultShellVersion").empty());
    EXPECT_TRUE(XrefCalls().empty());
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(XrefModuleTest, Getxrefver2GetsTheTypedVersionAndReloadsTheNestedXrefsToo)
{
    Select({L"1A"});
    EXPECT_EQ(L"Enter revision number: 2\n", Run(L"_Quarvel_getxrefver2 2"));
    EXPECT_EQ(L"drawing 1\nxref Door Parts\\Door.dwg\nline 2B in layout Model\n",
              ReadText(VaultPath(L"\\Details\\Plan.dwg")));
    // Names in ordinal order: Door before Plan.
    EXPECT_EQ((std::vector<std::wstring>{L"acedXrefUnload(Door)", L"acedXrefUnload(Plan)", L"acedXrefReload(Door)",
                                         L"acedXrefReload(Plan)"}),
              XrefCalls());

    // A number the vault does not have: unloaded and reloaded as it was.
    acadhost::ClearJournal();
    Run(L"_Quarvel_getxrefver2 -4");
    EXPECT_EQ(L"drawing 1\nxref Door Parts\\Door.dwg\nline 2B in layout Model\n",
              ReadText(VaultPath(L"\\Details\\Plan.dwg")));
    EXPECT_EQ(4u, XrefCalls().size());
    EXPECT_TRUE(Loaded(L"Plan"));
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(XrefModuleTest, GetxrefversionGetsTheVersionChosenInTheDialog)
{
    // Two objects selected: no prompt for a pick, no dialog.
    Select({L"1A", L"1B"});
    EXPECT_EQ(L"This command only works on one object.", Run(L"_Quarvel_getxrefversion"));
    EXPECT_TRUE(m_driver->Dialogs().empty());

    // OK without a row, then the second row (version 2) picked at the prompt.
    Select({});
    m_driver->HandleDialog([](HWND dialog) { uidriver::ClickButton(dialog, IDOK); });
    Run(L"_Quarvel_getxrefversion 1A");
    EXPECT_TRUE(XrefCalls().empty());

    m_driver->HandleDialog([](HWND dialog) {
        HWND list = GetDlgItem(dialog, IDC_GETVERSION_LIST);
        EXPECT_EQ(3, ListView_GetItemCount(list));
        LVITEMW state{};
        state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        state.state = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageW(list, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&state));
        SendMessageW(list, LVM_SETSELECTIONMARK, 0, 1);
        uidriver::ClickButton(dialog, IDOK);
    });
    EXPECT_EQ(L"Select Xref: 1C\n", Run(L"_Quarvel_getxrefversion 1C"));
    EXPECT_EQ(L"drawing 1\nxref Door Parts\\Door.dwg\nline 2B in layout Model\n",
              ReadText(VaultPath(L"\\Details\\Plan.dwg")));
    EXPECT_EQ(2u, m_driver->Dialogs().size());
    EXPECT_EQ(adsw_acadMainWnd(), m_driver->Dialogs()[1].owner);
    EXPECT_TRUE(Boxes().empty());
}

// ------------------------------------------------------------ editxref

TEST_F(XrefModuleTest, EditxrefChecksOutUnloadsAndOpensTheXrefsDrawing)
{
    const size_t before = acadhost::Drawings().size();
    Select({L"1B"});
    Run(L"_Quarvel_editxref");
    EXPECT_TRUE(Contains(FileState(L"\\Details\\Frame.dwg"), L"checkedout=yes"));
    EXPECT_FALSE(Loaded(L"Frame"));
    ASSERT_EQ(before + 1, acadhost::Drawings().size());
    EXPECT_EQ(L"C:\\QUARVEL-XREF-MODULE-TEST\\WORKS\\DETAILS\\FRAME.DWG",
              std::wstring(acadhost::Drawings().back()->fileName()));

    // A drawing outside the vault is edited as a plain file.
    acadhost::ActivateDrawing(m_host);
    Select({L"1D"});
    Run(L"_Quarvel_editxref");
    EXPECT_FALSE(Loaded(L"Lib"));
    EXPECT_EQ(before + 2, acadhost::Drawings().size());
    EXPECT_EQ(1u, Calls(L"IVaultDocument.CheckOut").size());
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(XrefModuleTest, EditxrefRefusesAFileHeldElsewhereOrAlreadyOpen)
{
    m_vault->Apply(L"file \\Details\\Plan.dwg\n  checkout user=marta computer=DRAFT-07\n");
    Select({L"1A"});
    EXPECT_EQ(L"Cannot edit Xref. File is checked out elsewhere.", Run(L"_Quarvel_editxref"));
    EXPECT_TRUE(Loaded(L"Plan"));

    ASSERT_NE(nullptr, acadhost::OpenDrawing(VaultPath(L"\\Details\\Frame.dwg").c_str()));
    acadhost::ActivateDrawing(m_host);
    Select({L"1B"});
    EXPECT_EQ(L"An instance of this Xref is already open for editing.", Run(L"_Quarvel_editxref"));
    EXPECT_TRUE(Loaded(L"Frame"));
    EXPECT_TRUE(Calls(L"IVaultDocument.CheckOut").empty());
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(XrefModuleTest, EditxrefStateErrorIsShownAndNothingUnloaded)
{
    m_vault->Apply(L"fault IVaultDocument.IsCheckedOut hr=0x80040212\n");
    const size_t before = acadhost::Drawings().size();
    Select({L"1B"});
    m_driver->AnswerMessageBox(IDOK);
    Run(L"_Quarvel_editxref");
    ASSERT_EQ(1u, Boxes().size());
    EXPECT_EQ(L"Error getting check out data.\nHeld by marta.", Boxes()[0].text);
    EXPECT_TRUE(XrefCalls().empty());
    EXPECT_EQ(before, acadhost::Drawings().size());
}

// The xref's drawing is opened from the host's application context: an
// exception raised by that open stays in the add-in (a COM error is shown,
// anything else dropped) and never reaches the host's own code.
TEST_F(XrefModuleTest, EditxrefWhoseOpenThrowsKeepsTheExceptionInTheAddIn)
{
    const struct {
        HRESULT hr;
        const wchar_t* shown;   // null: no message
        const wchar_t* xref;    // the reference picked
    } cases[] = {
        {static_cast<HRESULT>(0x8004020B),
         L"An attempt was made to access a file that is exclusively opened by another application.", L"1D"},
        {S_OK, nullptr, L"1B"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hr);
        acadhost::ActivateDrawing(m_host);
        Select({c.xref});
        if (c.shown)
            m_driver->AnswerMessageBox(IDOK);
        const size_t boxes = Boxes().size();
        acadhost::ThrowFromNextCall(L"appContextOpenDocument", c.hr);
        const std::wstring output = Run(L"_Quarvel_editxref");
        EXPECT_FALSE(Contains(output, L"exception")) << testing::PrintToString(output);
        ASSERT_EQ(boxes + (c.shown ? 1 : 0), Boxes().size());
        if (c.shown) {
            EXPECT_EQ(c.shown, Boxes().back().text);
        }
        EXPECT_TRUE(acadhost::ActiveCommand().empty());
    }
}

// ------------------------------------------------------------ getlatestxrefs

TEST_F(XrefModuleTest, GetlatestxrefsReplacesTheStaleXrefAndReloadsIt)
{
    m_vault->Apply(L"file \\Details\\Frame.dwg\n  version 2 date=2024-06-01T09:00:00 content=\"drawing 1\\nline 3B in layout Model\\n\"\n"
                   L"fault IVaultSession.GetFileAndFolder hr=E_KIV_FILE_NOT_FOUND arg=Frame.dwg once\n");
    // The status window's refresh finds Frame stale.
    ClickStatus(IDC_STATUS_REFRESH);
    EXPECT_EQ(static_cast<UINT>(BST_UNCHECKED), HasLatestMark());

    // The file cannot be fetched: the xref is reloaded as it was, and the
    // status window is not told that the xrefs are latest.
    Run(L"_Quarvel_getlatestxrefs");
    EXPECT_EQ(L"drawing 1\n", ReadText(VaultPath(L"\\Details\\Frame.dwg")));
    EXPECT_TRUE(Loaded(L"Frame"));
    EXPECT_EQ(static_cast<UINT>(BST_UNCHECKED), HasLatestMark());

    acadhost::ClearJournal();
    Run(L"_Quarvel_getlatestxrefs");
    EXPECT_EQ(L"drawing 1\nline 3B in layout Model\n", ReadText(VaultPath(L"\\Details\\Frame.dwg")));
    EXPECT_EQ((std::vector<std::wstring>{L"acedXrefUnload(Frame)", L"acedXrefReload(Frame)"}), XrefCalls());
    EXPECT_TRUE(Loaded(L"Frame"));
    EXPECT_EQ(0, acadhost::DocumentLockCount(m_host));
    EXPECT_EQ(static_cast<UINT>(BST_CHECKED), HasLatestMark());

    // A version got by number leaves it unknown.
    Select({L"1B"});
    Run(L"_Quarvel_getxrefver2 1");
    EXPECT_EQ(static_cast<UINT>(BST_INDETERMINATE), HasLatestMark());
    EXPECT_TRUE(Boxes().empty());
}

// ------------------------------------------------------------ unload and reload

TEST_F(XrefModuleTest, AnExceptionBetweenUnloadAndReloadLeavesNoXrefUnloaded)
{
    const wchar_t kOutOfMemory[] = L"Not enough memory to complete the operation.";
    // Frame is stale, so that getlatestxrefs fetches it; lockxref's check-out fails.
    m_vault->Apply(L"file \\Details\\Frame.dwg\n  version 2 date=2024-06-01T09:00:00 content=\"drawing 1\\n\"\n"
                   L"fault IVaultDocument.CheckOut hr=0x80040212\n");
    struct Case {
        const wchar_t* line;
        std::vector<std::wstring> selection;
        // The text whose copy runs out of memory after the unloads.
        std::wstring text;
        std::vector<std::wstring> xrefCalls;
        std::wstring shown;
    } cases[] = {
        // The fetch's copy of the local path.
        {L"_Quarvel_getlatestxrefs", {}, VaultPath(L"\\Details\\Frame.dwg"),
         {L"acedXrefUnload(Frame)", L"acedXrefReload(Frame)"},
         std::wstring(L"Error reading xref information from database.\nCause: ") + kOutOfMemory},
        // The shell's copy of the file name, with every name already unloaded.
        {L"_Quarvel_getxrefver2 2", {L"1A"}, L"Plan.dwg",
         {L"acedXrefUnload(Door)", L"acedXrefUnload(Plan)", L"acedXrefReload(Door)", L"acedXrefReload(Plan)"},
         kOutOfMemory},
        // The report of the failed check-out.
        {L"_Quarvel_lockxref", {L"1B"}, L"Error checking out file.",
         {L"acedXrefUnload(Frame)", L"acedXrefReload(Frame)"}, kOutOfMemory},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.line)));
        acadhost::ClearJournal();
        const size_t boxes = Boxes().size();
        Select(c.selection);
        m_driver->AnswerMessageBox(IDOK);
        {
            FailingTextCopy failing(m_module, c.text);
            ASSERT_TRUE(failing.Armed());
            Run(c.line);
            EXPECT_TRUE(FailingTextCopy::Failed());
        }
        EXPECT_EQ(c.xrefCalls, XrefCalls());
        for (const wchar_t* name : {L"Plan", L"Door", L"Frame"})
            EXPECT_TRUE(Loaded(name)) << testing::PrintToString(std::wstring(name));
        // The failure is told, by the command's own report or by its frame.
        ASSERT_EQ(boxes + 1, Boxes().size());
        EXPECT_EQ(c.shown, Boxes().back().text);
    }
    EXPECT_EQ(0, acadhost::DocumentLockCount(m_host));
}

// ------------------------------------------------------------ xref cycles

// A second site drawing whose xrefs close cycles, as a host's graph can hold
// them: Cycle attaches Ring (reference 2A); Ring attaches Ring2; Ring2
// attaches Ring again, itself, and Door.
std::wstring CycleScene()
{
    return L"file \\Site\\Cycle.dwg\n"
           L"  version 1 content=\"drawing 1\\nxref Ring ..\\\\Details\\\\Ring.dwg\\ninsert 2A Ring in layout Model\\n\"\n"
           L"file \\Details\\Ring.dwg\n"
           L"  version 1 content=\"drawing 1\\nxref Ring2 Ring2.dwg\\nline 4A in layout Model\\n\"\n"
           L"  version 2 content=\"drawing 1\\nxref Ring2 Ring2.dwg\\nline 4B in layout Model\\n\"\n"
           L"file \\Details\\Ring2.dwg\n"
           L"  version 1 content=\"drawing 1\\nxref Ring Ring.dwg\\nxref Ring2 Ring2.dwg\\nxref Door Parts\\\\Door.dwg\\n\"\n";
}

TEST_F(XrefModuleTest, XrefCyclesEndTheNameWalkAndTheReloadOfAnEditedXref)
{
    acadhost::SetXrefCyclesKept(true);
    m_vault->Apply(CycleScene());
    AcApDocument* cycle = acadhost::OpenDrawing(VaultPath(L"\\Site\\Cycle.dwg").c_str());
    ASSERT_NE(nullptr, cycle);
    auto xref = [cycle](const std::wstring& name) {
        for (const acadhost::XrefInfo& info : acadhost::Xrefs(cycle))
            if (info.blockName == name)
                return info;
        ADD_FAILURE() << "no xref " << testing::PrintToString(name);
        return acadhost::XrefInfo();
    };
    const std::vector<std::wstring> ring2Attaches{L"Ring", L"Ring2", L"Door"};
    ASSERT_EQ(ring2Attaches, xref(L"Ring2").children);

    // editxref unloads Ring and opens its drawing; closed again, the drawing
    // that attached Ring reloads it once, and the cycle is back.
    ASSERT_TRUE(acadhost::SetPickfirst(cycle, {L"2A"}));
    Run(L"_Quarvel_editxref");
    AcApDocument* edited = acadhost::Drawings().back();
    ASSERT_NE(cycle, edited);
    EXPECT_FALSE(xref(L"Ring").loaded);
    EXPECT_TRUE(xref(L"Ring").children.empty());
    acadhost::ClearJournal();
    EXPECT_TRUE(acadhost::CloseDrawing(edited));
    acadhost::ActivateDrawing(cycle);
    acadhost::PumpMessages();
    EXPECT_EQ((std::vector<std::wstring>{L"acedXrefReload(Ring)"}), XrefCalls());
    EXPECT_TRUE(xref(L"Ring").loaded);
    EXPECT_EQ(ring2Attaches, xref(L"Ring2").children);

    // getxrefver2: each name below Ring unloaded and reloaded once, in
    // ordinal order, around the one fetch.
    ASSERT_TRUE(acadhost::SetPickfirst(cycle, {L"2A"}));
    acadhost::ClearJournal();
    EXPECT_EQ(L"Enter revision number: 2\n", Run(L"_Quarvel_getxrefver2 2"));
    EXPECT_EQ((std::vector<std::wstring>{L"acedXrefUnload(Door)", L"acedXrefUnload(Ring)", L"acedXrefUnload(Ring2)",
                                         L"acedXrefReload(Door)", L"acedXrefReload(Ring)", L"acedXrefReload(Ring2)"}),
              XrefCalls());
    EXPECT_EQ(L"drawing 1\nxref Ring2 Ring2.dwg\nline 4B in layout Model\n", ReadText(VaultPath(L"\\Details\\Ring.dwg")));
    EXPECT_EQ(1u, Calls(L"IVaultShellVersion").size());
    EXPECT_EQ(ring2Attaches, xref(L"Ring2").children);

    // The status window's check walks the graph: one batch, each file once.
    m_vault->ClearJournal();
    ClickStatus(IDC_STATUS_REFRESH);
    const std::vector<std::wstring> batches = Calls(L"IVaultSqlQuery.ExecuteSql");
    ASSERT_EQ(1u, batches.size());
    for (const wchar_t* file : {L"'Ring.dwg'", L"'Ring2.dwg'", L"'Door.dwg'"}) {
        size_t times = 0;
        for (size_t at = batches[0].find(file); at != std::wstring::npos; at = batches[0].find(file, at + 1))
            ++times;
        EXPECT_EQ(1u, times) << testing::PrintToString(std::wstring(file));
    }
    EXPECT_EQ(static_cast<UINT>(BST_CHECKED), HasLatestMark());
    EXPECT_TRUE(Boxes().empty());
}

// ------------------------------------------------------------ context menu

std::vector<std::wstring> MenuOf(const acadhost::RightClickResult& result)
{
    return acadhost::MenuLines(result.items);
}

TEST_F(XrefModuleTest, ContextMenuFollowsTheVaultStateOfTheSelectedXrefs)
{
    m_vault->Apply(L"file \\Details\\Frame.dwg\n  checkout\n");
    struct Case {
        std::vector<std::wstring> selection;
        const wchar_t* statements;
        std::vector<std::wstring> menu;
    } cases[] = {
        // Frame checked out here.
        {{L"1B"}, L"",
         {L"2 Check in this Xref", L"3 Edit this Xref", L"Get Version >", L"  11 1. <Created>",
          L"4 Quarvel Properties..."}},
        // Plan not checked out, then checked out elsewhere.
        {{L"1A"}, L"",
         {L"1 Check out this Xref", L"3 Edit this Xref", L"Get Version >", L"  11 1. <Created>",
          L"  12 2. Walls moved", L"  13 3. <No comment>", L"4 Quarvel Properties..."}},
        {{L"1A", L"1B"}, L"", {}},
        {{L"1A", L"1B"}, L"file \\Details\\Plan.dwg\n  checkout user=marta computer=DRAFT-07\n",
         {L"2 Check in this Xref (grey)"}},
        // In no vault: an empty menu.
        {{L"1D"}, L"", {}},
    };
    for (const Case& c : cases) {
        m_vault->Apply(c.statements);
        Select(c.selection);
        const acadhost::RightClickResult result = acadhost::RightClick(L"");
        EXPECT_TRUE(result.asked);
        EXPECT_EQ(c.menu, MenuOf(result)) << testing::PrintToString(c.selection);
        EXPECT_FALSE(result.invoked);
    }
    EXPECT_TRUE(acadhost::QueuedCommandStrings().empty());
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(XrefModuleTest, ContextMenuOnAnXrefWithAPlainBlockReferenceOffersNothing)
{
    Select({L"1A", L"1E"});
    const acadhost::RightClickResult result = acadhost::RightClick(L"");
    EXPECT_TRUE(result.asked);
    EXPECT_TRUE(result.items.empty());
    EXPECT_FALSE(result.invoked);
    EXPECT_TRUE(acadhost::RightClick(L"Edit this Xref").items.empty());
    EXPECT_TRUE(acadhost::QueuedCommandStrings().empty());
}

TEST_F(XrefModuleTest, ChosenItemsSendTheirCommandsWhichFindTheRightClickedXref)
{
    // A version: getxrefver2 gets it without a question to answer.
    Select({L"1A"});
    acadhost::RightClickResult result = acadhost::RightClick(L"13");
    EXPECT_TRUE(result.invoked);
    EXPECT_EQ((std::vector<std::wstring>{L"_Quarvel_getxrefver2 3 "}), acadhost::QueuedCommandStrings());
    acadhost::ClearCommandLine();
    acadhost::PumpMessages();
    EXPECT_EQ(L"drawing 1\nxref Door Parts\\Door.dwg\nline 2C in layout Model\n",
              ReadText(VaultPath(L"\\Details\\Plan.dwg")));

    // Check out, then check in: the commands act on the pickfirst selection.
    result = acadhost::RightClick(L"Check out this Xref");
    EXPECT_EQ((std::vector<std::wstring>{L"_Quarvel_lockxref "}), acadhost::QueuedCommandStrings());
    acadhost::PumpMessages();
    EXPECT_TRUE(Contains(FileState(L"\\Details\\Plan.dwg"), L"checkedout=yes"));
    result = acadhost::RightClick(L"Check in this Xref");
    EXPECT_EQ((std::vector<std::wstring>{L"_Quarvel_unlockxref "}), acadhost::QueuedCommandStrings());
    AnswerCheckIn();
    acadhost::PumpMessages();
    EXPECT_FALSE(Contains(FileState(L"\\Details\\Plan.dwg"), L"checkedout=yes"));

    for (const wchar_t* choice : {L"Edit this Xref", L"Quarvel Properties..."}) {
        acadhost::RightClick(choice);
    }
    EXPECT_EQ((std::vector<std::wstring>{L"_Quarvel_editxref ", L"_Quarvel_properties "}),
              acadhost::QueuedCommandStrings());
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(XrefModuleTest, ContextMenuGoesWithTheModule)
{
    Select({L"1A"});
    EXPECT_TRUE(acadhost::RightClick(L"").asked);
    EXPECT_EQ(0, acadhost::UnloadArx(m_module));
    m_module = nullptr;
    EXPECT_FALSE(acadhost::RightClick(L"").asked);
}

} // namespace
