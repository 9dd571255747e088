// The real module QuarvelAcad.arx in the stand-in host over the stand-in vault
// client, for the hostile-input programs of paths and drawings. The fixture
// checks what every hostile input must leave behind: no exception reached the
// host, no database object or selection set left open, no document lock held,
// every message box and dialog answered on purpose, the module unloads with
// its callback gone, and no vault object alive.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "arxheaders.h"
#include "standin/host_control.h"
#include "step_timer.h"
#include "test_support.h"
#include "ui_driver.h"
#include "vault_standin_control.h"

namespace hostile {

using testsupport::DeleteSetting;
using testsupport::kSettingsKey;
using testsupport::ModuleFile;
using testsupport::RemoveTree;
using testsupport::WriteSetting;

inline bool Has(const std::wstring& text, const std::wstring& part) { return testsupport::Contains(text, part); }

inline std::string Utf8(const std::wstring& text)
{
    if (text.empty())
        return std::string();
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &bytes[0], length, nullptr, nullptr);
    return bytes;
}

// Creates every folder of `folder` that is missing.
inline void MakeFolders(const std::wstring& folder)
{
    for (size_t at = folder.find(L'\\', 3); at != std::wstring::npos; at = folder.find(L'\\', at + 1))
        CreateDirectoryW(folder.substr(0, at).c_str(), nullptr);
    CreateDirectoryW(folder.c_str(), nullptr);
}

// Writes `text` as UTF-8, making the file's folders first unless told they exist.
inline bool WriteText(const std::wstring& path, const std::wstring& text, bool makeFolders = true)
{
    if (makeFolders)
        MakeFolders(path.substr(0, path.find_last_of(L'\\')));
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const std::string bytes = Utf8(text);
    DWORD written = 0;
    const BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == bytes.size();
}

inline std::wstring ReadText(const std::wstring& path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return L"(missing)";
    std::string bytes;
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0)
        bytes.append(buffer, read);
    CloseHandle(file);
    std::wstring text(bytes.size(), L'\0');
    text.resize(static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()),
                                                        &text[0], static_cast<int>(text.size()))));
    return text;
}


// A word of the host's drawing format: quoted when it holds a blank, a quote
// or '#', with "" for a quote.
inline std::wstring DwgWord(const std::wstring& word)
{
    if (!word.empty() && word.find_first_of(L" \t\"#") == std::wstring::npos)
        return word;
    std::wstring out = L"\"";
    for (wchar_t c : word)
        out += c == L'"' ? std::wstring(L"\"\"") : std::wstring(1, c);
    return out + L"\"";
}

// A raw word of the vault description: '...' with '' for a quote.
inline std::wstring VaultWord(const std::wstring& word)
{
    std::wstring out = L"'";
    for (wchar_t c : word)
        out += c == L'\'' ? std::wstring(L"''") : std::wstring(1, c);
    return out + L"'";
}



using testsupport::StepTimer;

// The fixture. `Base` is testing::Test or a testing::TestWithParam<Row>.
// The status window stays closed (its own timed vault work is not under
// test) and the edit warning is off unless a test turns it on.
template <typename Base>
class ModuleFixture : public Base {
protected:
    void SetUp() override
    {
        testsupport::ClearLeftovers();
        ASSERT_EQ(S_OK, CoInitialize(nullptr));
        WriteSetting(L"StatusWnd", 0);
        WriteSetting(L"EditWarning", 0);
        DeleteSetting(L"Autolock");
        m_vault = std::make_unique<vaultstandin::Control>();
        acadhost::Start();
        m_driver = std::make_unique<uidriver::ModalDriver>(5000);
        int initResult = -1;
        m_module = acadhost::LoadArx(ModuleFile().c_str(), &initResult);
        ASSERT_NE(nullptr, m_module);
        ASSERT_EQ(0, initResult);
    }

    void TearDown() override
    {
        // Nothing left open in the host.
        EXPECT_EQ(0, acadhost::OpenObjectCount()) << testing::PrintToString(acadhost::OpenObjects());
        EXPECT_EQ(0, acadhost::OpenSelectionSetCount());
        for (AcApDocument* document : acadhost::Drawings())
            EXPECT_EQ(0, acadhost::DocumentLockCount(document));
        EXPECT_FALSE(Has(acadhost::CommandLineText(), L"exception")) << testing::PrintToString(acadhost::CommandLineText());
        if (m_module) {
            EXPECT_EQ(0, acadhost::UnloadArx(m_module));
            EXPECT_TRUE(acadhost::SelectFileCallbacks().empty());
        }
        acadhost::Stop();
        // Every box and dialog was answered by the test, none by a timeout.
        if (m_driver) {
            for (const uidriver::MessageBoxSeen& box : m_driver->MessageBoxes())
                EXPECT_FALSE(box.answeredByTimeout) << testing::PrintToString(box.text);
            for (const uidriver::DialogSeen& dialog : m_driver->Dialogs())
                EXPECT_FALSE(dialog.answeredByTimeout) << testing::PrintToString(dialog.caption);
            EXPECT_EQ(0u, m_driver->PendingAnswers());
            m_driver.reset();
        }
        if (m_vault) {
            EXPECT_EQ(0, m_vault->LiveObjects()) << testing::PrintToString(m_vault->LiveObjectsReport());
            m_vault->Reset();
            m_vault.reset();
        }
        DeleteSetting(L"StatusWnd");
        DeleteSetting(L"EditWarning");
        DeleteSetting(L"Autolock");
        CoUninitialize();
    }

    // Runs a command line and the command strings it queued; answers what it
    // printed. An exception that reached the host shows on the command line.
    std::wstring Run(const std::wstring& line)
    {
        acadhost::ClearCommandLine();
        EXPECT_TRUE(acadhost::RunCommandLine(line.c_str())) << testing::PrintToString(line);
        acadhost::PumpMessages();
        const std::wstring printed = acadhost::CommandLineText();
        EXPECT_FALSE(Has(printed, L"exception")) << testing::PrintToString(line) << " printed "
                                                 << testing::PrintToString(printed);
        return printed;
    }

    // Vault calls whose journal entry begins with `call`.
    std::vector<std::wstring> VaultCalls(const std::wstring& call)
    {
        std::vector<std::wstring> found;
        for (const std::wstring& entry : m_vault->Journal())
            if (entry.compare(0, call.size(), call) == 0)
                found.push_back(entry);
        return found;
    }

    // Targets of the vault's file copies, in order.
    std::vector<std::wstring> CopiedTo()
    {
        std::vector<std::wstring> targets;
        for (const std::wstring& call : VaultCalls(L"IVaultFile.GetFileCopy")) {
            const size_t first = call.find(L", ") + 2;
            const size_t target = call.find(L", ", first) + 2;
            targets.push_back(call.substr(target, call.find(L", ", target) - target));
        }
        return targets;
    }

    // Host journal entries that begin with `call`.
    static std::vector<std::wstring> HostCalls(const std::wstring& call)
    {
        std::vector<std::wstring> found;
        for (const std::wstring& entry : acadhost::Journal())
            if (entry.compare(0, call.size(), call) == 0)
                found.push_back(entry);
        return found;
    }

    static bool Loaded(AcApDocument* document, const std::wstring& blockName)
    {
        for (const acadhost::XrefInfo& xref : acadhost::Xrefs(document))
            if (_wcsicmp(xref.blockName.c_str(), blockName.c_str()) == 0)
                return xref.loaded;
        ADD_FAILURE() << "no xref " << testing::PrintToString(blockName);
        return false;
    }

    const std::vector<uidriver::MessageBoxSeen>& Boxes() const { return m_driver->MessageBoxes(); }

    // The stand-in vault client's check-in dialog, shown inside the verb
    // runner's own invisible dialog, answered with OK; `caption` gets its title.
    void AnswerCheckIn(std::wstring* caption = nullptr)
    {
        m_driver->HandleDialog([](HWND) {});
        m_driver->HandleDialog([caption](HWND dialog) {
            if (caption != nullptr) {
                wchar_t title[512] = {};
                GetWindowTextW(dialog, title, 512);
                *caption = title;
            }
            uidriver::ClickButton(dialog, IDOK);
        });
    }

    std::unique_ptr<vaultstandin::Control> m_vault;
    std::unique_ptr<uidriver::ModalDriver> m_driver;
    HMODULE m_module = nullptr;
};

} // namespace hostile
