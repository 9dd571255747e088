// Hostile settings: registry values of the wrong type or size, huge and
// unterminated, missing keys, and damaged desktop.ini files, each fed to the
// real module (QuarvelAcad.arx in the stand-in host over the stand-in vault
// client) through the code path that reads it:
// - the add-in's settings through the status window built at initialisation,
//   the settings command, the select-file callback and the edit warning;
// - the client id, the query authorisation numbers and the vault's "Offline"
//   value through the xref check (login, query gate, SQL batch);
// - the product caption through a message box of a command;
// - the vault root's desktop.ini through the view id of the xref check's batch.
// Every case loads the module, acts, and checks that the process is alive, no
// exception reached the host, no database object is open, nothing stays
// registered with the host after unload and no vault object is alive; what
// the user sees is the documented result or a clear message. The registry
// values a case writes (below Software\Mirabond only; the caption cases also
// unregister the stand-in's class for a moment) and the files it writes
// (below its own folder only) are put back at the end of the case.
#include <windows.h>
#include <ole2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "arxheaders.h"
#include "standin/host_control.h"
#include "ui_driver.h"
#include "vault/VaultClient.h"
#include "test_support.h"
#include "vault_standin_control.h"

namespace {

const wchar_t kTestFolder[] = L"C:\\quarvel-hostile-settings-test";
const wchar_t kRoot[] = L"C:\\quarvel-hostile-settings-test\\Echo";
const wchar_t kProductKey[] = L"Software\\Mirabond\\Applications\\Velorix";
using testsupport::kSettingsKey;
const wchar_t kVaultUserKey[] = L"Software\\Mirabond\\Applications\\Velorix\\Vaults\\Echo";

// The identifiers of the vault's local view; the root's desktop.ini names the
// view in a well-formed file.
const wchar_t kViewId[] = L"{5C0FFEE1-2B3D-4E5F-8A9B-0C1D2E3F4A5B}";
const wchar_t kViewIdInBatch[] = L"5C0FFEE1-2B3D-4E5F-8A9B-0C1D2E3F4A5B";
const wchar_t kZeroViewIdInBatch[] = L"00000000-0000-0000-0000-000000000000";

// Site.dwg attaches Part.dwg; both local copies are the vault's latest, so a
// clean xref check finds everything latest and says nothing.
std::wstring VaultDescription(bool desktopIni)
{
    return std::wstring(L"vault Echo root='") + kRoot + L"' viewid=" + kViewId +
           (desktopIni ? L"" : L" desktopini=no") +
           L"\n"
           L"file \\Site.dwg\n"
           L"  version 1 content=<<END\ndrawing 1\nxref Part Part.dwg\nEND\n"
           L"file \\Part.dwg\n"
           L"  version 1 content=<<END\ndrawing 1\nline 1A in layout Model\nEND\n";
}

std::wstring InVault(const wchar_t* name) { return std::wstring(kRoot) + L"\\" + name; }

using testsupport::ModuleFile;

std::wstring Lower(std::wstring text)
{
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

bool StartsWith(const std::wstring& text, const std::wstring& start) { return text.compare(0, start.size(), start) == 0; }

// ---------------------------------------------------------------- value bytes

using Bytes = std::vector<BYTE>;

// The UTF-16 code units of `text`, with the terminating NUL when asked for.
Bytes Utf16(const std::wstring& text, bool terminated = true)
{
    const BYTE* data = reinterpret_cast<const BYTE*>(text.c_str());
    Bytes bytes(data, data + text.size() * sizeof(wchar_t));
    if (terminated)
        bytes.insert(bytes.end(), {0, 0});
    return bytes;
}

Bytes Dword(DWORD value)
{
    const BYTE* data = reinterpret_cast<const BYTE*>(&value);
    return Bytes(data, data + sizeof value);
}

Bytes Qword(unsigned long long value)
{
    const BYTE* data = reinterpret_cast<const BYTE*>(&value);
    return Bytes(data, data + sizeof value);
}

Bytes Plus(Bytes bytes, std::initializer_list<BYTE> more)
{
    bytes.insert(bytes.end(), more);
    return bytes;
}

const size_t kMiB = 1 << 20;

// ---------------------------------------------------------------- registry

// The values of one registry key as they were, put back when the object goes.
// A key that did not exist is deleted again when `deleteIfNew` says so, else
// only emptied of the values written meanwhile.
class KeySnapshot {
public:
    KeySnapshot(HKEY root, const wchar_t* path, bool deleteIfNew) : m_root(root), m_path(path), m_deleteIfNew(deleteIfNew)
    {
        HKEY key = nullptr;
        m_existed = RegOpenKeyExW(root, path, 0, KEY_READ, &key) == ERROR_SUCCESS;
        if (!m_existed)
            return;
        for (DWORD index = 0;; ++index) {
            wchar_t name[16384];
            DWORD nameLength = 16384;
            DWORD type = 0;
            DWORD size = 0;
            if (RegEnumValueW(key, index, name, &nameLength, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
                break;
            Value value{name, type, Bytes(size)};
            DWORD read = size;
            RegQueryValueExW(key, name, nullptr, nullptr, value.bytes.data(), &read);
            value.bytes.resize(read);
            m_values.push_back(value);
        }
        RegCloseKey(key);
    }
    ~KeySnapshot()
    {
        HKEY key = nullptr;
        if (RegOpenKeyExW(m_root, m_path.c_str(), 0, KEY_READ | KEY_WRITE, &key) == ERROR_SUCCESS) {
            // Every value not saved goes; the saved ones are written back.
            std::vector<std::wstring> present;
            for (DWORD index = 0;; ++index) {
                wchar_t name[16384];
                DWORD nameLength = 16384;
                if (RegEnumValueW(key, index, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                    break;
                present.push_back(name);
            }
            for (const std::wstring& name : present)
                RegDeleteValueW(key, name.c_str());
            for (const Value& value : m_values)
                RegSetValueExW(key, value.name.c_str(), 0, value.type, value.bytes.data(),
                               static_cast<DWORD>(value.bytes.size()));
            RegCloseKey(key);
            if (!m_existed && m_deleteIfNew)
                RegDeleteTreeW(m_root, m_path.c_str());
        } else if (m_existed) {
            ADD_FAILURE() << "a key the test saved is gone";
        }
    }
    KeySnapshot(const KeySnapshot&) = delete;
    KeySnapshot& operator=(const KeySnapshot&) = delete;

private:
    struct Value {
        std::wstring name;
        DWORD type;
        Bytes bytes;
    };
    HKEY m_root;
    std::wstring m_path;
    bool m_deleteIfNew;
    bool m_existed = false;
    std::vector<Value> m_values;
};

// One value to write before the module acts.
struct RegWrite {
    HKEY root;
    const wchar_t* key;
    const wchar_t* name;   // L"" for the key's default value
    DWORD type;
    Bytes bytes;
};

void Write(const RegWrite& write)
{
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExW(write.root, write.key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr));
    // The system counts a string's terminator in when the caller left it out
    // and a NUL follows the data: two bytes that are not NUL follow them here,
    // so that an unterminated string is stored as such.
    Bytes data = Plus(write.bytes, {0xAA, 0xAA});
    const LONG result = RegSetValueExW(key, write.name, 0, write.type, data.data(),
                                       static_cast<DWORD>(write.bytes.size()));
    RegCloseKey(key);
    ASSERT_EQ(ERROR_SUCCESS, result) << "cannot write the test's value";
}

void DeleteValue(HKEY root, const wchar_t* path, const wchar_t* name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
        RegDeleteValueW(key, name);
        RegCloseKey(key);
    }
}

RegWrite Setting(const wchar_t* name, DWORD value) { return {HKEY_CURRENT_USER, kSettingsKey, name, REG_DWORD, Dword(value)}; }

// ---------------------------------------------------------------- windows

INT_PTR CALLBACK PlainDialogProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

using testsupport::StatusWindow;

// ---------------------------------------------------------------- fixture

// Each case: the registry values it may touch saved, the vault loaded, the
// host started; the case writes its values, loads the module and acts;
// TearDown checks what every hostile input must leave and puts everything
// back.
class HostileSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::ClearLeftovers();
        ASSERT_EQ(S_OK, CoInitialize(nullptr));
        m_saved.push_back(std::make_unique<KeySnapshot>(HKEY_CURRENT_USER, kSettingsKey, true));
        m_saved.push_back(std::make_unique<KeySnapshot>(HKEY_LOCAL_MACHINE, kSettingsKey, true));
        m_saved.push_back(std::make_unique<KeySnapshot>(HKEY_CURRENT_USER, kProductKey, false));
        m_saved.push_back(std::make_unique<KeySnapshot>(HKEY_LOCAL_MACHINE, kProductKey, false));
        m_saved.push_back(std::make_unique<KeySnapshot>(HKEY_CURRENT_USER, kVaultUserKey, false));
        // A case starts from no settings of the add-in at all.
        RegDeleteTreeW(HKEY_CURRENT_USER, kSettingsKey);
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, kSettingsKey);
        CreateDirectoryW(kTestFolder, nullptr);
        m_vault = std::make_unique<vaultstandin::Control>();
        acadhost::Start();
        m_driver = std::make_unique<uidriver::ModalDriver>(2000);
    }

    void TearDown() override
    {
        if (m_module) {
            acadhost::PumpMessages();
            EXPECT_EQ(0, acadhost::OpenObjectCount()) << testing::PrintToString(acadhost::OpenObjects());
            EXPECT_EQ(0, acadhost::UnloadArx(m_module));
            EXPECT_TRUE(acadhost::SelectFileCallbacks().empty());
            size_t added = 0;
            size_t removed = 0;
            for (const std::wstring& entry : acadhost::Journal()) {
                added += entry.find(L".addReactor(") != std::wstring::npos;
                removed += entry.find(L".removeReactor(") != std::wstring::npos;
            }
            EXPECT_EQ(added, removed) << "a reactor is left registered after unload";
        }
        EXPECT_EQ(std::wstring::npos, Lower(acadhost::CommandLineText()).find(L"exception"))
            << "an exception reached the host: " << testing::PrintToString(acadhost::CommandLineText());
        for (const uidriver::MessageBoxSeen& box : m_driver->MessageBoxes())
            EXPECT_FALSE(box.answeredByTimeout) << "a message box was not expected: " << testing::PrintToString(box.text);
        for (const uidriver::DialogSeen& dialog : m_driver->Dialogs())
            EXPECT_FALSE(dialog.answeredByTimeout) << "a dialog stayed open: " << testing::PrintToString(dialog.caption);
        EXPECT_EQ(0u, m_driver->PendingAnswers());
        acadhost::Stop();
        m_driver.reset();
        EXPECT_EQ(0, m_vault->LiveObjects()) << testing::PrintToString(m_vault->LiveObjectsReport());
        DeleteFileW(InVault(L"desktop.ini").c_str());
        // The add-in's values go back first, so that the stand-in's reset
        // finds the keys it made as it left them.
        m_saved.clear();
        m_vault->Reset();
        m_vault.reset();
        RemoveDirectoryW(kTestFolder);
        CoUninitialize();
    }

    void LoadVault(bool desktopIni = true) { m_vault->Load(VaultDescription(desktopIni)); }

    void LoadModule()
    {
        int initResult = -1;
        m_module = acadhost::LoadArx(ModuleFile().c_str(), &initResult);
        ASSERT_NE(nullptr, m_module);
        ASSERT_EQ(0, initResult);
        acadhost::PumpMessages();
    }

    // The module loaded with the status window closed and the edit warning
    // off (neither is under test here), over the vault's Site.dwg.
    void LoadModuleOverSite()
    {
        Write(Setting(L"StatusWnd", 0));
        Write(Setting(L"EditWarning", 0));
        LoadModule();
        Open(L"Site.dwg");
    }

    AcApDocument* Open(const wchar_t* name)
    {
        AcApDocument* document = acadhost::OpenDrawing(InVault(name).c_str());
        EXPECT_NE(nullptr, document) << testing::PrintToString(acadhost::CommandLineText());
        acadhost::PumpMessages();
        return document;
    }

    void Command(const wchar_t* line)
    {
        acadhost::RunCommandLine(line);
        acadhost::PumpMessages();
    }

    // Vault journal entries that begin with `call`.
    std::vector<std::wstring> Calls(const std::wstring& call) const
    {
        std::vector<std::wstring> found;
        for (const std::wstring& entry : m_vault->Journal())
            if (StartsWith(entry, call))
                found.push_back(entry);
        return found;
    }

    std::vector<std::wstring> BoxTexts() const
    {
        std::vector<std::wstring> texts;
        for (const uidriver::MessageBoxSeen& box : m_driver->MessageBoxes())
            texts.push_back(box.text);
        return texts;
    }

    std::vector<std::unique_ptr<KeySnapshot>> m_saved;
    std::unique_ptr<vaultstandin::Control> m_vault;
    std::unique_ptr<uidriver::ModalDriver> m_driver;
    HMODULE m_module = nullptr;
};

// ================================================================ the add-in's settings

// One encoding of a setting's value, written to every setting the add-in
// reads. The add-in reads four bytes whatever the type: a shorter value is
// zero-extended, a longer one counts as missing.
struct SettingEncoding {
    const char* name;
    bool keyMissing;            // the add-in's key is not there at all
    bool valueMissing;          // the key is there, the values are not
    DWORD type;
    Bytes bytes;
    std::optional<DWORD> reads; // the number read, nullopt: counts as missing
    // Whether the status window stands where WndPosX/WndPosY say: only a
    // position that was read and leaves the window on a screen is used.
    bool placedThere;
};

void PrintTo(const SettingEncoding& c, std::ostream* out) { *out << c.name; }

const wchar_t* const kSettingNames[] = {L"Autolock", L"EditWarning", L"StatusWnd", L"XrefMonitoringInterval",
                                        L"WndPosX", L"WndPosY"};

const SettingEncoding kSettingEncodings[] = {
    {"KeyMissing", true, false, REG_NONE, {}, std::nullopt, false},
    {"ValueMissing", false, true, REG_NONE, {}, std::nullopt, false},
    {"Dword7", false, false, REG_DWORD, Dword(7), 7, true},
    {"DwordAllBits", false, false, REG_DWORD, Dword(0xFFFFFFFF), 0xFFFFFFFF, true},
    {"BigEndianDword", false, false, REG_DWORD_BIG_ENDIAN, {0, 0, 0, 2}, 0x02000000, false},
    {"BinaryZeroBytes", false, false, REG_BINARY, {}, 0, true},
    {"BinaryOneByte", false, false, REG_BINARY, {9}, 9, true},
    {"BinaryThreeBytes", false, false, REG_BINARY, {1, 2, 3}, 0x030201, false},
    {"BinaryFiveBytes", false, false, REG_BINARY, {1, 0, 0, 0, 0}, std::nullopt, false},
    {"BinaryOneMiB", false, false, REG_BINARY, Bytes(kMiB, 1), std::nullopt, false},
    {"StringOneDigit", false, false, REG_SZ, Utf16(L"1"), 0x31, true},
    {"StringTwoDigits", false, false, REG_SZ, Utf16(L"12"), std::nullopt, false},
    {"StringOneMiB", false, false, REG_SZ, Utf16(std::wstring(kMiB / 2 - 1, L'7')), std::nullopt, false},
    {"MultiStringEmpty", false, false, REG_MULTI_SZ, {0, 0}, 0, true},
    {"MultiStringOneItem", false, false, REG_MULTI_SZ, Plus(Utf16(L"1"), {0, 0}), std::nullopt, false},
    {"QwordOne", false, false, REG_QWORD, Qword(1), std::nullopt, false},
};

class SettingEncodingTest : public HostileSettingsTest, public ::testing::WithParamInterface<SettingEncoding> {};

// The status window, the settings command, the check-out offer of the
// select-file callback and the edit warning all see the same number for a
// value, whatever its encoding; the settings command's dialog, cancelled,
// writes nothing back.
TEST_P(SettingEncodingTest, EveryReaderSeesTheSameNumber)
{
    const SettingEncoding& c = GetParam();
    LoadVault();
    if (!c.keyMissing) {
        Write(Setting(L"Autolock", 0));   // makes the key
        for (const wchar_t* name : kSettingNames) {
            DeleteValue(HKEY_CURRENT_USER, kSettingsKey, name);
            if (!c.valueMissing)
                Write({HKEY_CURRENT_USER, kSettingsKey, name, c.type, c.bytes});
        }
    }
    const DWORD autolock = c.reads.value_or(0);
    const DWORD editWarning = c.reads.value_or(1);
    const DWORD statusWnd = c.reads.value_or(1);
    const DWORD minutes = c.reads.value_or(5);

    LoadModule();

    // The status window, built at initialisation.
    HWND window = StatusWindow();
    ASSERT_NE(nullptr, window);
    EXPECT_EQ(statusWnd != 0, IsWindowVisible(window) != FALSE);
    EXPECT_EQ(statusWnd != 0 && minutes != 0, KillTimer(window, 1) != FALSE) << "monitoring timer";
    RECT rect{};
    GetWindowRect(window, &rect);
    if (c.placedThere) {
        const int at = static_cast<int>(*c.reads);
        EXPECT_EQ(at, rect.left);
        EXPECT_EQ(at, rect.top);
    } else {
        // Where the dialog template puts it: a window of the same template
        // made over the same owner.
        HWND plain = CreateDialogParamW(m_module, MAKEINTRESOURCEW(115), adsw_acadMainWnd(), PlainDialogProc, 0);
        ASSERT_NE(nullptr, plain);
        RECT templateRect{};
        GetWindowRect(plain, &templateRect);
        DestroyWindow(plain);
        EXPECT_EQ(templateRect.left, rect.left);
        EXPECT_EQ(templateRect.top, rect.top);
    }

    // The settings command shows what it read; cancelled, it writes nothing.
    UINT autolockBox = 99, statusBox = 99, warningBox = 99;
    std::wstring minutesText;
    m_driver->HandleDialog([&](HWND dialog) {
        autolockBox = IsDlgButtonChecked(dialog, 1000);
        statusBox = IsDlgButtonChecked(dialog, 1001);
        warningBox = IsDlgButtonChecked(dialog, 1022);
        minutesText = uidriver::ControlText(dialog, 1002);
        uidriver::ClickButton(dialog, IDCANCEL);
    });
    Command(L"_Quarvel_settings");
    EXPECT_EQ(autolock != 0 ? BST_CHECKED : BST_UNCHECKED, autolockBox);
    EXPECT_EQ(statusWnd != 0 ? BST_CHECKED : BST_UNCHECKED, statusBox);
    EXPECT_EQ(editWarning != 0 ? BST_CHECKED : BST_UNCHECKED, warningBox);
    EXPECT_EQ(std::to_wstring(minutes), minutesText);

    // The check-out offer when a free vault file is chosen in the open dialog.
    if (autolock != 0)
        m_driver->AnswerMessageBox(IDNO);
    const size_t boxesBefore = m_driver->MessageBoxes().size();
    acadhost::ChooseFileInNextDialog(InVault(L"Site.dwg").c_str());
    const acadhost::FileDialogResult chosen = acadhost::RunFileDialog(0x41102);
    EXPECT_EQ(InVault(L"Site.dwg"), chosen.path);
    ASSERT_EQ(boxesBefore + (autolock != 0 ? 1 : 0), m_driver->MessageBoxes().size());
    if (autolock != 0) {
        EXPECT_EQ(L"This file is not checked out in Quarvel. Do you want to check out it before opening?",
                  m_driver->MessageBoxes().back().text);
    }

    // The edit warning at the first change of a drawing that is not checked out.
    AcApDocument* site = Open(L"Site.dwg");
    ASSERT_NE(nullptr, site);
    acadhost::ModifyDrawing(site);
    EXPECT_EQ(editWarning != 0 ? std::vector<std::wstring>{L"_Quarvel_asklock "} : std::vector<std::wstring>{},
              acadhost::QueuedCommandStrings());
    acadhost::CloseDrawing(site);

    // Nothing read was written back (the window writes its position at unload).
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, &key));
    for (const wchar_t* name : {L"Autolock", L"EditWarning", L"StatusWnd", L"XrefMonitoringInterval"}) {
        DWORD type = REG_NONE;
        DWORD size = 0;
        const LONG found = RegQueryValueExW(key, name, nullptr, &type, nullptr, &size);
        if (c.keyMissing || c.valueMissing) {
            EXPECT_NE(ERROR_SUCCESS, found) << testing::PrintToString(name);
        } else {
            EXPECT_EQ(c.type, type) << testing::PrintToString(name);
            EXPECT_EQ(c.bytes.size(), size) << testing::PrintToString(name);
        }
    }
    RegCloseKey(key);
    EXPECT_TRUE(BoxTexts().size() == (autolock != 0 ? 1u : 0u)) << testing::PrintToString(BoxTexts());
}

INSTANTIATE_TEST_SUITE_P(Encodings, SettingEncodingTest, ::testing::ValuesIn(kSettingEncodings),
                         [](const ::testing::TestParamInfo<SettingEncoding>& info) { return std::string(info.param.name); });

// ================================================================ client id, authorisation, Offline

// What the xref check's login and query gate made of the values.
enum class Login { Accepted, Refused, NotTried };

struct VaultKeyCase {
    const char* name;
    std::vector<RegWrite> writes;
    const wchar_t* acceptedClientId;   // the stand-in's client id, null: the delivered one
    Login login;
    bool authorised;                   // all three numbers accepted and the batch sent
};

void PrintTo(const VaultKeyCase& c, std::ostream* out) { *out << c.name; }

RegWrite ClientId(HKEY root, DWORD type, Bytes bytes) { return {root, kSettingsKey, L"AddinClientId", type, std::move(bytes)}; }
RegWrite Authorisation(int which, DWORD type, Bytes bytes)
{
    static const wchar_t* const names[] = {L"QueryAuthorisation1", L"QueryAuthorisation2", L"QueryAuthorisation3"};
    return {HKEY_CURRENT_USER, kSettingsKey, names[which - 1], type, std::move(bytes)};
}
RegWrite Offline(DWORD type, Bytes bytes) { return {HKEY_CURRENT_USER, kVaultUserKey, L"Offline", type, std::move(bytes)}; }

const wchar_t kOtherClientId[] = L"0D15EA5E-0000-4000-8000-00000000C0DE";
const std::wstring kDeliveredId(VaultClientDefaults::AddinClientId);

const VaultKeyCase kVaultKeyCases[] = {
    {"NothingSet", {}, nullptr, Login::Accepted, true},
    // The client id: only a non-empty REG_SZ counts; other types and empty
    // strings leave the delivered id, which the vault client accepts.
    {"ClientIdAsSetting", {ClientId(HKEY_CURRENT_USER, REG_SZ, Utf16(kOtherClientId))}, kOtherClientId, Login::Accepted, true},
    {"ClientIdMachineWideFirst",
     {ClientId(HKEY_LOCAL_MACHINE, REG_SZ, Utf16(kOtherClientId)), ClientId(HKEY_CURRENT_USER, REG_SZ, Utf16(L"x"))},
     kOtherClientId, Login::Accepted, true},
    {"ClientIdMachineWideOfWrongTypeIsPassedOver",
     {ClientId(HKEY_LOCAL_MACHINE, REG_BINARY, Utf16(L"x")), ClientId(HKEY_CURRENT_USER, REG_SZ, Utf16(kOtherClientId))},
     kOtherClientId, Login::Accepted, true},
    {"ClientIdUnterminated", {ClientId(HKEY_CURRENT_USER, REG_SZ, Utf16(kOtherClientId, false))}, kOtherClientId,
     Login::Accepted, true},
    // An expandable string counts as a string, read with its variables expanded.
    {"ClientIdExpandString", {ClientId(HKEY_CURRENT_USER, REG_EXPAND_SZ, Utf16(kOtherClientId))}, kOtherClientId,
     Login::Accepted, true},
    {"ClientIdExpandingToALongerText", {ClientId(HKEY_CURRENT_USER, REG_EXPAND_SZ, Utf16(L"%WINDIR%\\%WINDIR%"))},
     nullptr, Login::Refused, false},
    {"ClientIdMultiString", {ClientId(HKEY_CURRENT_USER, REG_MULTI_SZ, Plus(Utf16(L"x"), {0, 0}))}, nullptr,
     Login::Accepted, true},
    {"ClientIdBinary", {ClientId(HKEY_CURRENT_USER, REG_BINARY, Utf16(L"x"))}, nullptr, Login::Accepted, true},
    {"ClientIdDword", {ClientId(HKEY_CURRENT_USER, REG_DWORD, Dword(1))}, nullptr, Login::Accepted, true},
    {"ClientIdQword", {ClientId(HKEY_CURRENT_USER, REG_QWORD, Qword(1))}, nullptr, Login::Accepted, true},
    {"ClientIdZeroBytes", {ClientId(HKEY_CURRENT_USER, REG_SZ, {})}, nullptr, Login::Accepted, true},
    {"ClientIdOneByte", {ClientId(HKEY_CURRENT_USER, REG_SZ, {'7'})}, nullptr, Login::Accepted, true},
    {"ClientIdEmptyString", {ClientId(HKEY_CURRENT_USER, REG_SZ, Utf16(L""))}, nullptr, Login::Accepted, true},
    // A string that is not the vault client's id is handed over and refused:
    // the check reports the failed login.
    {"ClientIdThreeBytes", {ClientId(HKEY_CURRENT_USER, REG_SZ, {'7', 0, '7'})}, nullptr, Login::Refused, false},
    {"ClientIdFiveBytes", {ClientId(HKEY_CURRENT_USER, REG_SZ, {'7', 0, '7', 0, '7'})}, nullptr, Login::Refused, false},
    {"ClientIdOddByteCount", {ClientId(HKEY_CURRENT_USER, REG_SZ, Plus(Utf16(kDeliveredId, false), {'7'}))}, nullptr,
     Login::Refused, false},
    {"ClientIdOneMiB", {ClientId(HKEY_CURRENT_USER, REG_SZ, Utf16(std::wstring(kMiB / 2 - 1, L'A')))}, nullptr,
     Login::Refused, false},
    {"ClientIdFormatCharacters", {ClientId(HKEY_CURRENT_USER, REG_SZ, Utf16(L"%s%n%d%%"))}, nullptr, Login::Refused,
     false},
    // The query authorisation numbers: only a REG_DWORD of four bytes counts.
    {"AuthorisationString", {Authorisation(1, REG_SZ, Utf16(L"1"))}, nullptr, Login::Accepted, true},
    {"AuthorisationMultiString", {Authorisation(1, REG_MULTI_SZ, Plus(Utf16(L"1"), {0, 0}))}, nullptr, Login::Accepted,
     true},
    {"AuthorisationBinaryOfFourBytes", {Authorisation(2, REG_BINARY, Dword(2))}, nullptr, Login::Accepted, true},
    {"AuthorisationQword", {Authorisation(3, REG_QWORD, Qword(3))}, nullptr, Login::Accepted, true},
    {"AuthorisationDwordOfZeroBytes", {Authorisation(1, REG_DWORD, {})}, nullptr, Login::Accepted, true},
    {"AuthorisationDwordOfOneByte", {Authorisation(1, REG_DWORD, {1})}, nullptr, Login::Accepted, true},
    {"AuthorisationDwordOfThreeBytes", {Authorisation(2, REG_DWORD, {1, 2, 3})}, nullptr, Login::Accepted, true},
    {"AuthorisationDwordOfFiveBytes", {Authorisation(3, REG_DWORD, {1, 0, 0, 0, 0})}, nullptr, Login::Accepted, true},
    {"AuthorisationOneMiB", {Authorisation(2, REG_DWORD, Bytes(kMiB, 1))}, nullptr, Login::Accepted, true},
    {"AuthorisationWrongNumber", {Authorisation(3, REG_DWORD, Dword(12345))}, nullptr, Login::Accepted, false},
    // "Offline": only a four-byte REG_DWORD (or big-endian DWORD) that is not
    // zero takes the vault offline; the check then ends before any login.
    {"OfflineDword", {Offline(REG_DWORD, Dword(1))}, nullptr, Login::NotTried, false},
    {"OfflineBigEndian", {Offline(REG_DWORD_BIG_ENDIAN, {0, 0, 0, 1})}, nullptr, Login::NotTried, false},
    {"OfflineZero", {Offline(REG_DWORD, Dword(0))}, nullptr, Login::Accepted, true},
    {"OfflineString", {Offline(REG_SZ, Utf16(L"1"))}, nullptr, Login::Accepted, true},
    {"OfflineBinary", {Offline(REG_BINARY, Dword(1))}, nullptr, Login::Accepted, true},
    {"OfflineQword", {Offline(REG_QWORD, Qword(1))}, nullptr, Login::Accepted, true},
    {"OfflineShortDword", {Offline(REG_DWORD, {1})}, nullptr, Login::Accepted, true},
    {"OfflineOneMiB", {Offline(REG_BINARY, Bytes(kMiB, 1))}, nullptr, Login::Accepted, true},
};

class VaultKeyTest : public HostileSettingsTest, public ::testing::WithParamInterface<VaultKeyCase> {};

// getlatestxrefs on a drawing whose xref is latest: one login with the client
// id, three numbers at the query gate, one batch. A refused login or number is
// reported once with the check's own context text; an offline vault ends the
// check silently before the login.
TEST_P(VaultKeyTest, TheXrefCheckLogsInWithWhatTheRegistryGives)
{
    const VaultKeyCase& c = GetParam();
    LoadVault();
    if (c.acceptedClientId)
        m_vault->Apply(std::wstring(L"client clientid=") + c.acceptedClientId + L"\n");
    for (const RegWrite& write : c.writes)
        Write(write);
    LoadModuleOverSite();
    m_vault->ClearJournal();

    if (c.login == Login::Refused || (c.login == Login::Accepted && !c.authorised))
        m_driver->AnswerMessageBox(IDOK);
    Command(L"_Quarvel_getlatestxrefs");

    const std::vector<std::wstring> logins = Calls(L"IVaultClientLogin.LoginAsClient");
    switch (c.login) {
    case Login::NotTried:
        EXPECT_TRUE(logins.empty()) << testing::PrintToString(logins);
        break;
    case Login::Accepted:
        ASSERT_EQ(1u, logins.size());
        EXPECT_TRUE(StartsWith(logins[0], L"IVaultClientLogin.LoginAsClient(client=accepted,")) << testing::PrintToString(logins[0]);
        break;
    case Login::Refused:
        ASSERT_EQ(1u, logins.size());
        EXPECT_FALSE(StartsWith(logins[0], L"IVaultClientLogin.LoginAsClient(client=accepted,")) << testing::PrintToString(logins[0]);
        break;
    }
    EXPECT_EQ(c.authorised ? 1u : 0u, Calls(L"IVaultSqlQuery.ExecuteSql").size());
    const std::vector<std::wstring> boxes = BoxTexts();
    if (c.login == Login::Refused || (c.login == Login::Accepted && !c.authorised)) {
        ASSERT_EQ(1u, boxes.size());
        EXPECT_TRUE(StartsWith(boxes[0], L"Error reading xref information from database.\nCause: "))
            << testing::PrintToString(boxes[0]);
    } else {
        EXPECT_TRUE(boxes.empty()) << testing::PrintToString(boxes);
    }
    // The drawing keeps its xref loaded whatever happened.
    AcApDocument* site = acadhost::FindDrawing(InVault(L"Site.dwg").c_str());
    ASSERT_NE(nullptr, site);
    for (const acadhost::XrefInfo& xref : acadhost::Xrefs(site))
        EXPECT_TRUE(xref.loaded) << testing::PrintToString(xref.blockName);
}

INSTANTIATE_TEST_SUITE_P(Values, VaultKeyTest, ::testing::ValuesIn(kVaultKeyCases),
                         [](const ::testing::TestParamInfo<VaultKeyCase>& info) { return std::string(info.param.name); });

// ================================================================ product caption

struct CaptionCase {
    const char* name;
    std::vector<RegWrite> writes;
    std::wstring caption;
};

void PrintTo(const CaptionCase& c, std::ostream* out) { *out << c.name; }

RegWrite Caption(HKEY root, DWORD type, Bytes bytes) { return {root, kProductKey, L"", type, std::move(bytes)}; }

const std::wstring kDefaultCaption = L"MIRABOND VANTRY";
const std::wstring kFull(512, L'W');   // 1,024 bytes: the whole buffer

const CaptionCase kCaptionCases[] = {
    {"NoneSet", {}, kDefaultCaption},
    {"MachineString", {Caption(HKEY_LOCAL_MACHINE, REG_SZ, Utf16(L"Echo Vault"))}, L"Echo Vault"},
    {"UnterminatedEvenByteCount", {Caption(HKEY_LOCAL_MACHINE, REG_SZ, Utf16(L"Echo Vault", false))}, L"Echo Vault"},
    // The odd last byte is the low half of one more character.
    {"UnterminatedOddByteCount", {Caption(HKEY_LOCAL_MACHINE, REG_SZ, Plus(Utf16(L"Echo Vault", false), {'!'}))},
     L"Echo Vault!"},
    {"OneByte", {Caption(HKEY_LOCAL_MACHINE, REG_SZ, {'E'})}, L"E"},
    {"UnterminatedFillingTheBuffer", {Caption(HKEY_LOCAL_MACHINE, REG_SZ, Utf16(kFull, false))}, kFull},
    {"TerminatorBeyondTheBuffer", {Caption(HKEY_LOCAL_MACHINE, REG_SZ, Utf16(kFull))}, kDefaultCaption},
    {"HundredThousandCharacters", {Caption(HKEY_LOCAL_MACHINE, REG_SZ, Utf16(std::wstring(100000, L'C')))}, kDefaultCaption},
    {"OversizedMachineThenUser",
     {Caption(HKEY_LOCAL_MACHINE, REG_SZ, Utf16(std::wstring(100000, L'C'))),
      Caption(HKEY_CURRENT_USER, REG_SZ, Utf16(L"User Vault"))},
     L"User Vault"},
    {"ExpandStringThenUser",
     {Caption(HKEY_LOCAL_MACHINE, REG_EXPAND_SZ, Utf16(L"%WINDIR%")), Caption(HKEY_CURRENT_USER, REG_SZ, Utf16(L"User Vault"))},
     L"User Vault"},
    {"EmptyStringThenUser",
     {Caption(HKEY_LOCAL_MACHINE, REG_SZ, Utf16(L"")), Caption(HKEY_CURRENT_USER, REG_SZ, Utf16(L"User Vault"))},
     L"User Vault"},
    {"ZeroBytes", {Caption(HKEY_LOCAL_MACHINE, REG_SZ, {})}, kDefaultCaption},
    {"MultiString", {Caption(HKEY_LOCAL_MACHINE, REG_MULTI_SZ, Plus(Utf16(L"Echo"), {0, 0}))}, kDefaultCaption},
    {"Binary", {Caption(HKEY_LOCAL_MACHINE, REG_BINARY, Utf16(L"Echo"))}, kDefaultCaption},
    {"Dword", {Caption(HKEY_CURRENT_USER, REG_DWORD, Dword(0x45))}, kDefaultCaption},
    {"FormatCharacters", {Caption(HKEY_LOCAL_MACHINE, REG_SZ, Utf16(L"%s%n%d %%"))}, L"%s%n%d %%"},
};

class CaptionTest : public HostileSettingsTest, public ::testing::WithParamInterface<CaptionCase> {};

// The vault client missing when a drawing is checked out: its message box
// carries the caption read from the product key.
TEST_P(CaptionTest, TheMessageBoxCarriesTheCaptionOrTheProductName)
{
    const CaptionCase& c = GetParam();
    LoadVault();
    for (const RegWrite& write : c.writes)
        Write(write);
    LoadModuleOverSite();
    m_vault->SetClassRegistered(L"VaultConnection", false);
    m_driver->AnswerMessageBox(IDOK);
    Command(L"_Quarvel_lock");
    m_vault->SetClassRegistered(L"VaultConnection", true);

    ASSERT_EQ(1u, m_driver->MessageBoxes().size());
    const uidriver::MessageBoxSeen& box = m_driver->MessageBoxes()[0];
    EXPECT_EQ(L"Can't create interface towards Quarvel.\nIs Quarvel installed on this computer?", box.text);
    EXPECT_EQ(adsw_acadMainWnd(), box.owner);
    EXPECT_EQ(c.caption.size(), box.caption.size());
    EXPECT_EQ(c.caption, box.caption);
}

INSTANTIATE_TEST_SUITE_P(Values, CaptionTest, ::testing::ValuesIn(kCaptionCases),
                         [](const ::testing::TestParamInfo<CaptionCase>& info) { return std::string(info.param.name); });

// ================================================================ desktop.ini of the vault root

struct DesktopIniCase {
    const char* name;
    bool present;
    Bytes bytes;                 // the file's bytes
    const wchar_t* viewIdSent;   // the view id the batch carries
};

void PrintTo(const DesktopIniCase& c, std::ostream* out) { *out << c.name; }

Bytes Ascii(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A file in UTF-16 (little-endian) with its byte-order mark.
Bytes Utf16File(const std::wstring& text)
{
    Bytes bytes{0xFF, 0xFE};
    const Bytes body = Utf16(text, false);
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

std::string ViewLine(const std::string& value) { return "[Quarvel]\r\nViewID=" + value + "\r\n"; }

const std::string kViewIdAscii = "{5C0FFEE1-2B3D-4E5F-8A9B-0C1D2E3F4A5B}";

const DesktopIniCase kDesktopIniCases[] = {
    {"WellFormed", true, Ascii(ViewLine(kViewIdAscii)), kViewIdInBatch},
    {"LowerCaseDigits", true, Ascii(ViewLine("{5c0ffee1-2b3d-4e5f-8a9b-0c1d2e3f4a5b}")), kViewIdInBatch},
    {"Missing", false, {}, kZeroViewIdInBatch},
    {"Empty", true, {}, kZeroViewIdInBatch},
    {"BinaryBytes", true, Bytes{0x00, 0xFF, 0x5B, 0x00, 0x0A, 0x9C, 0x3D, 0x00, 0x7F, 0xFE, 0xFF, 0x0D}, kZeroViewIdInBatch},
    {"NoBraces", true, Ascii(ViewLine("5C0FFEE1-2B3D-4E5F-8A9B-0C1D2E3F4A5B")), kZeroViewIdInBatch},
    {"NoClosingBrace", true, Ascii(ViewLine("{5C0FFEE1-2B3D-4E5F-8A9B-0C1D2E3F4A5B")), kZeroViewIdInBatch},
    {"TextAfterTheGuid", true, Ascii(ViewLine(kViewIdAscii + "junk")), kZeroViewIdInBatch},
    {"ShortFields", true, Ascii(ViewLine("{5C0FFEE-2B3D-4E5F-8A9B-0C1D2E3F4A5B}")), kZeroViewIdInBatch},
    {"FieldsOfOneDigit", true, Ascii(ViewLine("{5-2-4-8-0C1D2E3F4A5B}")), kZeroViewIdInBatch},
    {"LongFirstField", true, Ascii(ViewLine("{5C0FFEE12-2B3D-4E5F-8A9B-0C1D2E3F4A5B}")), kZeroViewIdInBatch},
    {"SignedField", true, Ascii(ViewLine("{-C0FFEE1-2B3D-4E5F-8A9B-0C1D2E3F4A5B}")), kZeroViewIdInBatch},
    {"HexPrefix", true, Ascii(ViewLine("{0x0FFEE1-2B3D-4E5F-8A9B-0C1D2E3F4A5B}")), kZeroViewIdInBatch},
    {"BlankInsideField", true, Ascii(ViewLine("{ C0FFEE1-2B3D-4E5F-8A9B-0C1D2E3F4A5B}")), kZeroViewIdInBatch},
    {"NotHex", true, Ascii(ViewLine("{5C0FFEE1-2B3D-4E5F-8A9B-0C1D2E3F4A5G}")), kZeroViewIdInBatch},
    {"OverlongValue", true, Ascii(ViewLine(kViewIdAscii + std::string(100000, 'F'))), kZeroViewIdInBatch},
    {"OverlongLineBefore", true, Ascii("[Quarvel]\r\nJunk=" + std::string(100000, 'x') + "\r\nViewID=" + kViewIdAscii + "\r\n"),
     kViewIdInBatch},
    {"Utf16WithBom", true, Utf16File(L"; Ansicht \u00FCber \u6587\u4EF6\r\n[Quarvel]\r\nViewID={5C0FFEE1-2B3D-4E5F-8A9B-0C1D2E3F4A5B}\r\n"),
     kViewIdInBatch},
    {"Utf8WithBom", true, Ascii("\xEF\xBB\xBF; Ansicht \xC3\xBC" "ber\r\n" + ViewLine(kViewIdAscii)), kViewIdInBatch},
    {"Utf8WithNonAsciiComment", true,
     Ascii("; Ansicht \xC3\xBC" "ber \xE6\x96\x87\xE4\xBB\xB6\r\n" + ViewLine(kViewIdAscii)), kViewIdInBatch},
    {"FullWidthDigits", true,
     Ascii(ViewLine("{\xEF\xBC\x95" "C0FFEE1-2B3D-4E5F-8A9B-0C1D2E3F4A5B}")), kZeroViewIdInBatch},
};

class DesktopIniTest : public HostileSettingsTest, public ::testing::WithParamInterface<DesktopIniCase> {};

// The xref check's batch names the view of the vault root's desktop.ini when
// it holds a braced GUID, else the all-zero view; the vault client accepts
// either, so the check ends as a clean one: everything latest, nothing said.
TEST_P(DesktopIniTest, TheBatchCarriesTheViewIdOrTheZeroView)
{
    const DesktopIniCase& c = GetParam();
    LoadVault(false);
    if (c.present) {
        std::ofstream file(InVault(L"desktop.ini").c_str(), std::ios::binary);
        file.write(reinterpret_cast<const char*>(c.bytes.data()), static_cast<std::streamsize>(c.bytes.size()));
    }
    LoadModuleOverSite();
    m_vault->ClearJournal();
    Command(L"_Quarvel_getlatestxrefs");

    const std::vector<std::wstring> batches = Calls(L"IVaultSqlQuery.ExecuteSql");
    ASSERT_EQ(1u, batches.size());
    EXPECT_TRUE(batches[0].find(L"-> 0x00000000") != std::wstring::npos) << testing::PrintToString(batches[0]);
    const std::wstring sql = m_vault->Query(L"sql");
    EXPECT_NE(std::wstring::npos, sql.find(std::wstring(L"Exec Doc_GetModifiedDateMultiple '") + c.viewIdSent + L"', "))
        << testing::PrintToString(sql);
    EXPECT_TRUE(BoxTexts().empty()) << testing::PrintToString(BoxTexts());
}

INSTANTIATE_TEST_SUITE_P(Files, DesktopIniTest, ::testing::ValuesIn(kDesktopIniCases),
                         [](const ::testing::TestParamInfo<DesktopIniCase>& info) { return std::string(info.param.name); });

} // namespace
