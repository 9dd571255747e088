// What a test program stopped in the middle (CTest's time-out, Ctrl-C, a
// crash) leaves in the tests' Wine prefix, planted on purpose, and the same
// cleared again:
//
//   leftovers.exe plant    plants them (CTest runs it before every other test)
//   leftovers.exe clear    removes them (CTest runs it after the last test)
//
// What is planted is what scripts/leftover-scan.sh found the test programs
// leave when killed at various points, with the values a stopped case leaves:
// - the stand-in vault client's state, made by the stand-in itself and never
//   reset (the process ends as a killed one does, without its clean-up): the
//   product caption (the default value of the HKLM product key), vault keys
//   with "Offline" set, vault folders with read-only local copies and
//   desktop.ini files under each test's C:\quarvel-* folder, the VaultConnection
//   and LanguageService classes unregistered;
// - the add-in's settings in HKCU and HKLM, a caption under the HKCU product
//   key, the vault tests' copy of the vendor key;
// - the stand-in host's start-up registration of the add-in and the runner
//   test's key, the stand-in vault client's stored description (naming a file
//   that exists);
// - the tests' folders in the temporary folder, a killed runner's working
//   folder there and the prefix's UNC share, with read-only files.
#include <windows.h>
#include <ole2.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "test_support.h"
#include "vault_standin_control.h"

namespace {

bool g_failed = false;

void Check(bool ok, const std::wstring& what)
{
    if (!ok) {
        g_failed = true;
        std::fprintf(stderr, "leftovers: could not plant %ls (error %lu)\n", what.c_str(), GetLastError());
    }
}

void SetValue(HKEY root, const std::wstring& path, const wchar_t* name, DWORD type, const void* data, DWORD size)
{
    HKEY key = nullptr;
    LONG status = RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
    if (status == ERROR_SUCCESS) {
        status = RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size);
        RegCloseKey(key);
    }
    Check(status == ERROR_SUCCESS, path + L" " + (name ? name : L"(default)"));
}

void SetDword(HKEY root, const std::wstring& path, const wchar_t* name, DWORD value)
{
    SetValue(root, path, name, REG_DWORD, &value, sizeof value);
}

void SetString(HKEY root, const std::wstring& path, const wchar_t* name, const std::wstring& text)
{
    SetValue(root, path, name, REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

void MakeFolders(const std::wstring& folder)
{
    for (size_t at = folder.find(L'\\', 3); at != std::wstring::npos; at = folder.find(L'\\', at + 1))
        CreateDirectoryW(folder.substr(0, at).c_str(), nullptr);
    CreateDirectoryW(folder.c_str(), nullptr);
}

// A file with its folders, read-only unless told otherwise.
void PlantFile(const std::wstring& path, const char* text, bool readOnly = true)
{
    MakeFolders(path.substr(0, path.find_last_of(L'\\')));
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    Check(file != INVALID_HANDLE_VALUE, path);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(file, text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
    CloseHandle(file);
    if (readOnly)
        Check(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY) != FALSE, path + L" (read-only)");
}

const wchar_t kProductKey[] = L"Software\\Mirabond\\Applications\\Velorix";

// The stand-in's own state: vaults of the names the tests use, each rooted in
// a test's folder, with read-only local copies of the files the tests use
// (stale ones among them), all offline; the caption; desktop.ini files naming
// another view. The process then ends without the stand-in's reset.
const wchar_t kStandInState[] =
    L"client caption=\"Leftover Vault\" readonly=yes\n"
    L"vault Alpha root=C:\\quarvel-vaultsvc-test\\Alpha offline=1\n"
    L"file \\Drawings\\Part.dwg local=1\n  version 1\n  version 2\n"
    L"file \\Site\\Host.dwg\n  version 1 content=<<END\ndrawing 1\nEND\n"
    L"vault Beta root=C:\\quarvel-mdq-test\\Beta offline=1\n"
    L"file \\sub\\a.dwg\n  version 1\n"
    L"vault Gamma root=C:\\quarvel-addin-ui-test\\Gamma offline=1\n"
    L"file \\Site\\Site.dwg\n  version 1\n"
    L"vault Gamma2 root=C:\\quarvel-ui-module-test\\Gamma offline=1\n"
    L"vault Delta root=C:\\quarvel-status-module-test\\Delta offline=1\n"
    L"file \\Site.dwg\n  version 1\n"
    L"vault Delta2 root=C:\\quarvel-current-drawing-test\\Delta offline=1\n"
    L"vault Delta3 root=C:\\quarvel-release-drawing-test\\Delta offline=1\n"
    L"vault Echo root=C:\\quarvel-hostile-settings-test\\Echo offline=1\n"
    L"file \\Site.dwg local=1\n  version 1\n  version 2\n"
    L"file \\Part.dwg\n  version 1\n"
    L"vault Works root=C:\\quarvel-xref-module-test\\Works offline=1\n"
    L"file \\Site.dwg\n  version 1\n"
    L"vault Works2 root=C:\\quarvel-hostile-drawings\\Works offline=1\n"
    L"file \\Site\\Host.dwg\n  version 1\n"
    L"vault Works3 root=C:\\quarvel-hostile-paths\\Vault offline=1\n"
    L"file \\Site\\Host.dwg\n  version 1\n"
    L"vault V root=C:\\quarvel-xrefpaths-test\\V offline=1\n"
    L"file \\dwg\\a.dwg\n  version 1\n"
    L"vault V2 root=C:\\quarvel-v2 offline=1\n"
    L"vault Beta2 root=C:\\quarvel-ui-test\\Beta offline=1\n"
    L"vault Demo root=C:\\QuarvelDemo\\Projects offline=1\n"
    L"file \\a.dwg\n  version 1\n";

void PlantStandInState()
{
    if (FAILED(CoInitialize(nullptr))) {
        Check(false, L"COM");
        return;
    }
    try {
        vaultstandin::Control vault;
        vault.Load(kStandInState);
        vault.SetClassRegistered(L"VaultConnection", false);
        vault.SetClassRegistered(L"LanguageService", false);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "leftovers: %s\n", error.what());
        g_failed = true;
    }
}

void PlantRegistry()
{
    const std::wstring settings = testsupport::kSettingsKey;
    // The add-in's settings as stopped cases leave them: the status window
    // off and moved away, monitoring at its shortest, the edit warning off,
    // automatic locking on, a client id and query numbers of a hostile case.
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        SetDword(root, settings, L"StatusWnd", 0);
        // A hostile settings case writes numbers as strings.
        SetString(root, settings, L"XrefMonitoringInterval", L"1");
        SetDword(root, settings, L"WndPosX", 5000);
        SetDword(root, settings, L"WndPosY", 5000);
        SetDword(root, settings, L"EditWarning", 0);
        SetDword(root, settings, L"Autolock", 1);
        SetString(root, settings, L"AddinClientId", L"{0BADF00D-0000-0000-0000-000000000000}");
        SetDword(root, settings, L"QueryAuthorisation1", 1);
        SetDword(root, settings, L"QueryAuthorisation2", 2);
        SetDword(root, settings, L"QueryAuthorisation3", 3);
    }
    SetString(HKEY_CURRENT_USER, kProductKey, nullptr, L"Leftover User Vault");
    SetString(HKEY_CURRENT_USER, L"Software\\QuarvelVaultTestBackup\\1\\Applications\\Velorix", nullptr,
              L"Backed-up Vault");
    // The stand-in host's start-up registrations and the runner test's key.
    const std::wstring applications = L"Software\\QuarvelStandin\\AcadHost\\Applications";
    SetString(HKEY_CURRENT_USER, applications + L"\\QuarvelAcad", L"Module", testsupport::ModuleFile());
    SetDword(HKEY_CURRENT_USER, applications + L"\\QuarvelAcad", L"LoadReason", 2);
    SetString(HKEY_CURRENT_USER, applications + L"\\RunnerProbe", L"Module", testsupport::ModuleFile());
    SetDword(HKEY_CURRENT_USER, applications + L"\\RunnerProbe", L"LoadReason", 2);
    SetString(HKEY_CURRENT_USER, L"Software\\QuarvelStandIn\\RunnerTest", L"Kept", L"after this");
    // A stored description that the stand-in loads by itself.
    PlantFile(L"C:\\quarvel-leftovers\\leftover.vault",
              "client caption=\"Described Leftover\"\nvault Described root=C:\\quarvel-leftovers\\Described offline=1\n"
              "file \\Site.dwg\n  version 1\n",
              false);
    SetString(HKEY_CURRENT_USER, L"Software\\QuarvelStandIn\\VaultClient", L"Description",
              L"C:\\quarvel-leftovers\\leftover.vault");
}

void PlantFiles()
{
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::wstring t = temp;
    PlantFile(t + L"quarvel-vault-test-1-1\\product.txt", "left over\n");
    PlantFile(t + L"vaultclient-DescriptionCheckTest.BadDescriptionsAreRefusedWithTheirLineAndChangeNothing\\a.dwg",
              "left over\n");
    PlantFile(t + L"standin_host_docs\\plan.dwg", "drawing 1\n");
    PlantFile(t + L"standin_host_drawings\\xrefs\\base.dwg", "drawing 1\n");
    PlantFile(t + L"standin_host_objects\\xrefs\\base.dwg", "drawing 1\n");
    PlantFile(t + L"standin_host_selection\\plan.dwg", "drawing 1\n");
    PlantFile(t + L"standin_runner_test\\script.txt", "left over\n");
    PlantFile(t + L"release_acedcommand.dwg", "drawing 1\n");
    PlantFile(t + L"acad-standin-runner-4242\\transcript.txt", "left over\n");
    // Files the tests write themselves next to the vaults' copies.
    PlantFile(L"C:\\quarvel-addin-ui-test\\Loose.dwg", "drawing 1\n");
    PlantFile(L"C:\\quarvel-xref-module-test\\Outside\\Part.dwg", "drawing 1\n");
    PlantFile(L"C:\\quarvel-xrefcheck-outside\\Part.dwg", "drawing 1\n");
    PlantFile(L"C:\\quarvel-hostile-paths\\Outside\\Lib.dwg", "drawing 1\n");
    PlantFile(L"C:\\quarvel-edit-warning-benchmark\\Site.dwg", "drawing 1\n");
    PlantFile(L"C:\\quarvel-xref-benchmark\\Vault\\Site.dwg", "drawing 1\n");
    wchar_t prefix[MAX_PATH] = {};
    if (GetEnvironmentVariableW(L"WINEPREFIX", prefix, MAX_PATH) > 0) {
        std::wstring share = std::wstring(L"Z:") + prefix + L"\\dosdevices\\unc\\quarvelsrv\\share\\Site\\Host.dwg";
        for (wchar_t& c : share)
            if (c == L'/')
                c = L'\\';
        PlantFile(share, "drawing 1\n");
    }
}

} // namespace

int main(int argc, char** argv)
{
    const std::string action = argc == 2 ? argv[1] : "";
    if (action == "clear") {
        const std::wstring problems = testsupport::RemoveLeftovers();
        if (!problems.empty()) {
            std::fprintf(stderr, "leftovers: not removed:\n%ls", problems.c_str());
            return 1;
        }
        std::printf("leftovers: cleared\n");
        return 0;
    }
    if (action != "plant") {
        std::fprintf(stderr, "usage: leftovers.exe plant|clear\n");
        return 2;
    }
    PlantStandInState();
    PlantRegistry();
    PlantFiles();
    std::printf("leftovers: %s\n", g_failed ? "planted with failures" : "planted");
    std::fflush(stdout);
    std::fflush(stderr);
    // Ends as a killed program does: no DLL of the process runs its clean-up.
    TerminateProcess(GetCurrentProcess(), g_failed ? 1 : 0);
    return g_failed ? 1 : 0;
}
