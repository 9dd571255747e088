// The edit warning runs on every document event. Its common path (a document
// already seen) is one registry read and one map lookup: this program loads
// QuarvelAcad.arx into the stand-in host, sends document events to drawings
// already seen and measures the cost per event, next to one bare
// RegQueryValueExW of a DWORD, and prints both and their ratio. It also counts,
// from the stand-in vault client's journal, how often the vault was asked for
// each document (at most twice).
#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "arxheaders.h"
#include "standin/host_control.h"
#include "test_support.h"
#include "ui_driver.h"
#include "vault_standin_control.h"

namespace {

const wchar_t kRoot[] = L"C:\\quarvel-edit-warning-benchmark";
using testsupport::kSettingsKey;
constexpr int kEvents = 20000;

const wchar_t kVault[] = LR"(vault Bench root='C:\quarvel-edit-warning-benchmark'
folder \ id=1
file \Free.dwg id=10
  version 1 content=<<END
drawing 1
END
file \Mine.dwg id=20
  version 1 content=<<END
drawing 1
END
  checkout
)";

using testsupport::ModuleFile;

double Seconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to)
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Nanoseconds per document event sent to `document`.
double EventCost(AcApDocument* document)
{
    LARGE_INTEGER start, end;
    QueryPerformanceCounter(&start);
    for (int i = 0; i < kEvents; ++i)
        acadhost::SendDocumentEvent(document);
    QueryPerformanceCounter(&end);
    return Seconds(start, end) * 1e9 / kEvents;
}

// Nanoseconds per RegQueryValueExW of a DWORD under the add-in's key.
double RegistryReadCost()
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return -1;
    DWORD value = 0;
    LARGE_INTEGER start, end;
    QueryPerformanceCounter(&start);
    for (int i = 0; i < kEvents; ++i) {
        DWORD size = sizeof(value);
        RegQueryValueExW(key, L"EditWarning", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
    }
    QueryPerformanceCounter(&end);
    RegCloseKey(key);
    return Seconds(start, end) * 1e9 / kEvents;
}

size_t VaultConnections(vaultstandin::Control& vault)
{
    size_t count = 0;
    for (const std::wstring& entry : vault.Journal())
        if (entry.compare(0, 23, L"Create.VaultConnection(") == 0)
            ++count;
    return count;
}

int Run()
{
    // The warning is on (a DWORD 1, so that both paths read a real value).
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
    const DWORD on = 1, closed = 0;
    RegSetValueExW(key, L"EditWarning", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&on), sizeof(on));
    RegSetValueExW(key, L"StatusWnd", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&closed), sizeof(closed));
    RegCloseKey(key);

    vaultstandin::Control vault;
    vault.Load(kVault);
    acadhost::Start();
    uidriver::ModalDriver driver(3000);
    int initResult = -1;
    HMODULE module = acadhost::LoadArx(ModuleFile().c_str(), &initResult);
    if (module == nullptr || initResult != 0) {
        std::printf("error: QuarvelAcad.arx did not load\n");
        return 1;
    }

    AcApDocument* mine = acadhost::OpenDrawing((std::wstring(kRoot) + L"\\Mine.dwg").c_str());
    AcApDocument* free = acadhost::OpenDrawing((std::wstring(kRoot) + L"\\Free.dwg").c_str());
    if (mine == nullptr || free == nullptr) {
        std::printf("error: the drawings did not open\n");
        return 1;
    }
    // First events: each document is seen once (one vault lookup each).
    vault.ClearJournal();
    acadhost::SendDocumentEvent(mine);
    acadhost::SendDocumentEvent(free);
    const size_t firstLookups = VaultConnections(vault);

    const double registry = RegistryReadCost();
    const double seenCheckedOutHere = EventCost(mine);   // entry false: read, lookup
    const double seenNotModified = EventCost(free);      // entry true: read, lookup, DBMOD
    const size_t commonPathLookups = VaultConnections(vault) - firstLookups;

    // The first change of the free drawing asks the vault a second time;
    // later changes and events ask nothing.
    driver.AnswerMessageBox(IDNO);
    acadhost::ModifyDrawing(free);
    acadhost::PumpMessages();
    for (int i = 0; i < 100; ++i)
        acadhost::ModifyDrawing(free);
    acadhost::PumpMessages();
    const size_t total = VaultConnections(vault);

    std::printf("events per measurement: %d\n", kEvents);
    std::printf("RegQueryValueExW of a DWORD:                      %8.0f ns\n", registry);
    std::printf("CheckEditWarning, seen, checked out here:         %8.0f ns  ratio %.2f\n", seenCheckedOutHere,
                seenCheckedOutHere / registry);
    std::printf("CheckEditWarning, seen, in the vault, unmodified: %8.0f ns  ratio %.2f\n", seenNotModified,
                seenNotModified / registry);
    std::printf("vault connections: first events %zu (2 documents), common path %zu, Free.dwg after %d changes %zu "
                "(at most 2 per document)\n",
                firstLookups, commonPathLookups, 101, total - firstLookups + 1);

    acadhost::UnloadArx(module);
    acadhost::Stop();
    vault.Reset();
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
        RegDeleteValueW(key, L"EditWarning");
        RegDeleteValueW(key, L"StatusWnd");
        RegCloseKey(key);
    }
    return commonPathLookups == 0 && total - firstLookups + 1 <= 2 ? 0 : 1;
}

} // namespace

int main()
{
    CoInitialize(nullptr);
    int result = 1;
    try {
        result = Run();
    } catch (const std::exception& error) {
        std::printf("error: %s\n", error.what());
    }
    CoUninitialize();
    return result;
}
