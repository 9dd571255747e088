// Benchmark of the xref check (not a test): generated drawings with N xrefs,
// half of them attached by the drawing and half nested, each nested file
// shared by two parents, one file in twenty stale. For each N it prints the
// vault connections, logins and SQL batches of each call, as the stand-in
// vault client's journal counts them, and the time of the call split into
// the add-in's own work and the time spent inside the stand-in host and the
// stand-in vault client (each stand-in counts the time-stamp counter ticks
// spent inside its entry points), and of the add-in's part the platform
// calls it makes most (file calls and case-insensitive compares, counted
// through this program's import table), then the ratios t(1000)/t(100) of
// each part. Run it with scripts/benchmark-xref-check.sh.
#include <windows.h>
#include <x86intrin.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <ui_driver.h>
#include <vault_standin_control.h>

#include "arxheaders.h"
#include "framework/QuarvelAcadApp.h"
#include "framework/TranslatedTexts.h"
#include "standin/host_control.h"

namespace {

const wchar_t kRoot[] = L"C:\\quarvel-xref-benchmark\\Vault";
const int kRepeats = 5;

bool Stale(int index) { return index % 20 == 7; }

// The vault: \Host.dwg and the xref files \Bench\X<i>.dwg. The drawing
// attaches X0 .. X(n/2-1); each of those attaches two of the nested files
// X(n/2) .. X(n-1), so that every nested file has two parents.
std::wstring Description(int n)
{
    const int top = n / 2;
    std::wstring text = std::wstring(L"client readonly=no\nvault Bench root=") + kRoot + L"\n";
    text += L"file \\Host.dwg\n  version 1 content=<<END\ndrawing 1\n";
    for (int i = 0; i < top; ++i)
        text += L"xref X" + std::to_wstring(i) + L" Bench\\X" + std::to_wstring(i) + L".dwg\n";
    text += L"END\n";
    for (int i = 0; i < n; ++i) {
        std::wstring content = L"drawing 1\n";
        if (i < top) {
            const int nested = n - top;
            for (int k : {top + i % nested, top + (i + 1) % nested})
                content += L"xref X" + std::to_wstring(k) + L" X" + std::to_wstring(k) + L".dwg\n";
        }
        const std::wstring name = L"\\Bench\\X" + std::to_wstring(i) + L".dwg";
        text += L"file " + name + (Stale(i) ? L" local=1" : L"") + L"\n";
        text += L"  version 1 date=2024-04-01T08:00:00 content=<<END\n" + content + L"END\n";
        if (Stale(i))
            text += L"  version 2 date=2024-06-01T08:00:00 content=<<END\n" + content + L"END\n";
    }
    return text;
}

// Ticks of the processor's time-stamp counter, the unit both stand-ins count
// in, and the calls that counted them.
struct Inside {
    unsigned long long ticks = 0;
    unsigned long long calls = 0;
};

Inside InsideHost()
{
    const acadhost::InsideHostTime time = acadhost::TimeInsideHost();
    return {time.ticks, time.calls};
}

Inside InsideVault(vaultstandin::Control& vault)
{
    // "ticks=N calls=N"
    Inside inside;
    const std::wstring report = vault.Query(L"inside");
    if (std::swscanf(report.c_str(), L"ticks=%llu calls=%llu", &inside.ticks, &inside.calls) != 2)
        throw std::runtime_error("the stand-in vault client does not report its time");
    return inside;
}

// Platform calls made by the add-in's own code, which is linked into this
// program (the stand-ins are DLLs with import tables of their own): the file
// calls with which the compare walk reads each local copy's time, and the
// case-insensitive compare of its ordered maps of vault paths. Counted by
// wrappers put into this program's import table.
struct Tally {
    unsigned long long calls = 0;
    unsigned long long ticks = 0;
};
Tally g_fileCalls;      // CreateFileW, GetFileTime, CloseHandle
Tally g_noCaseCompares; // lstrcmpiW

class Tallied {
public:
    explicit Tallied(Tally& tally) : m_tally(tally), m_start(__rdtsc()) {}
    ~Tallied()
    {
        m_tally.ticks += __rdtsc() - m_start;
        ++m_tally.calls;
    }
    Tallied(const Tallied&) = delete;
    Tallied& operator=(const Tallied&) = delete;

private:
    Tally& m_tally;
    unsigned long long m_start;
};

decltype(&CreateFileW) g_createFile = nullptr;
decltype(&GetFileTime) g_getFileTime = nullptr;
decltype(&CloseHandle) g_closeHandle = nullptr;
decltype(&lstrcmpiW) g_compareNoCase = nullptr;

HANDLE WINAPI TalliedCreateFile(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                DWORD disposition, DWORD flags, HANDLE templateFile)
{
    Tallied tallied(g_fileCalls);
    return g_createFile(name, access, share, security, disposition, flags, templateFile);
}

BOOL WINAPI TalliedGetFileTime(HANDLE file, LPFILETIME creation, LPFILETIME access, LPFILETIME write)
{
    Tallied tallied(g_fileCalls);
    return g_getFileTime(file, creation, access, write);
}

BOOL WINAPI TalliedCloseHandle(HANDLE handle)
{
    Tallied tallied(g_fileCalls);
    return g_closeHandle(handle);
}

int WINAPI TalliedCompareNoCase(LPCWSTR a, LPCWSTR b)
{
    Tallied tallied(g_noCaseCompares);
    return g_compareNoCase(a, b);
}

// Puts `replacement` into this program's import table entry of `function`
// (imported by name from `dll`) and gives the function it replaced.
template <class Function>
Function ReplaceImport(const char* dll, const char* function, Function replacement)
{
    auto* base = reinterpret_cast<BYTE*>(GetModuleHandleW(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto* module = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         imports.VirtualAddress != 0 && module->Name != 0; ++module) {
        if (lstrcmpiA(reinterpret_cast<const char*>(base + module->Name), dll) != 0)
            continue;
        auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + module->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + module->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                continue;
            const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) != 0)
                continue;
            DWORD protection = 0;
            if (!VirtualProtect(&slots->u1.Function, sizeof(slots->u1.Function), PAGE_READWRITE, &protection))
                break;
            const auto original = reinterpret_cast<Function>(slots->u1.Function);
            slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
            VirtualProtect(&slots->u1.Function, sizeof(slots->u1.Function), protection, &protection);
            return original;
        }
    }
    throw std::runtime_error(std::string("no import to count: ") + function);
}

void TallyPlatformCalls()
{
    g_createFile = ReplaceImport("kernel32.dll", "CreateFileW", &TalliedCreateFile);
    g_getFileTime = ReplaceImport("kernel32.dll", "GetFileTime", &TalliedGetFileTime);
    g_closeHandle = ReplaceImport("kernel32.dll", "CloseHandle", &TalliedCloseHandle);
    g_compareNoCase = ReplaceImport("kernel32.dll", "lstrcmpiW", &TalliedCompareNoCase);
}

struct Figures {
    int result = -1;
    size_t connections = 0;
    size_t logins = 0;
    size_t batches = 0;
    size_t fetches = 0;
    double milliseconds = 0;
    // The split of `milliseconds`: inside the stand-in host, inside the
    // stand-in vault client, and the rest, the add-in's own work (with the
    // platform calls it makes itself: file times, path functions, COM).
    double hostMilliseconds = 0;
    double vaultMilliseconds = 0;
    double addinMilliseconds = 0;
    unsigned long long hostCalls = 0;
    unsigned long long vaultCalls = 0;
    // Of the add-in's part: its file calls and its case-insensitive compares.
    double fileMilliseconds = 0;
    double compareMilliseconds = 0;
    unsigned long long fileCalls = 0;
    unsigned long long compares = 0;
};

size_t Count(const std::vector<std::wstring>& journal, const wchar_t* call)
{
    const std::wstring prefix(call);
    return static_cast<size_t>(std::count_if(journal.begin(), journal.end(), [&](const std::wstring& entry) {
        return entry.compare(0, prefix.size(), prefix) == 0;
    }));
}

Figures Measure(QuarvelAcadApp& app, vaultstandin::Control& vault, bool getLatest)
{
    vault.ClearJournal();
    const Inside hostBefore = InsideHost();
    const Inside vaultBefore = InsideVault(vault);
    const Tally filesBefore = g_fileCalls;
    const Tally comparesBefore = g_noCaseCompares;
    LARGE_INTEGER frequency{}, start{}, end{};
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    const unsigned long long ticksStart = __rdtsc();
    Figures figures;
    figures.result = app.CheckLatestXrefs(getLatest);
    const unsigned long long ticksEnd = __rdtsc();
    QueryPerformanceCounter(&end);
    figures.milliseconds = 1000.0 * static_cast<double>(end.QuadPart - start.QuadPart) /
                           static_cast<double>(frequency.QuadPart);
    const Tally filesAfter = g_fileCalls;
    const Tally comparesAfter = g_noCaseCompares;
    const Inside hostAfter = InsideHost();
    const Inside vaultAfter = InsideVault(vault);
    // The stand-ins' ticks as shares of the call's ticks, applied to its time.
    const double ticks = static_cast<double>(ticksEnd - ticksStart);
    figures.hostMilliseconds = figures.milliseconds * static_cast<double>(hostAfter.ticks - hostBefore.ticks) / ticks;
    figures.vaultMilliseconds =
        figures.milliseconds * static_cast<double>(vaultAfter.ticks - vaultBefore.ticks) / ticks;
    figures.addinMilliseconds = figures.milliseconds - figures.hostMilliseconds - figures.vaultMilliseconds;
    figures.hostCalls = hostAfter.calls - hostBefore.calls;
    figures.vaultCalls = vaultAfter.calls - vaultBefore.calls;
    figures.fileMilliseconds =
        figures.milliseconds * static_cast<double>(filesAfter.ticks - filesBefore.ticks) / ticks;
    figures.compareMilliseconds =
        figures.milliseconds * static_cast<double>(comparesAfter.ticks - comparesBefore.ticks) / ticks;
    figures.fileCalls = filesAfter.calls - filesBefore.calls;
    figures.compares = comparesAfter.calls - comparesBefore.calls;

    const std::vector<std::wstring> journal = vault.Journal();
    figures.connections = Count(journal, L"Create.VaultConnection");
    figures.logins = Count(journal, L"IVaultClientLogin.LoginAsClient");
    figures.batches = Count(journal, L"IVaultSqlQuery.ExecuteSql");
    figures.fetches = Count(journal, L"IVaultFile.GetFileCopy");
    return figures;
}

// The add-in's own code, without the platform calls counted above.
double AddinRest(const Figures& f)
{
    return f.addinMilliseconds - f.fileMilliseconds - f.compareMilliseconds;
}

void Print(const char* what, const Figures& f)
{
    std::printf("  %-26s result %d  connections %zu  logins %zu  batches %zu  fetches %zu  %9.2f ms\n", what,
                f.result, f.connections, f.logins, f.batches, f.fetches, f.milliseconds);
    std::printf("  %-26s add-in %9.2f ms   host %9.2f ms (%llu calls)   vault %9.2f ms (%llu calls)\n", "",
                f.addinMilliseconds, f.hostMilliseconds, f.hostCalls, f.vaultMilliseconds, f.vaultCalls);
    std::printf("  %-26s of the add-in's: file calls %9.2f ms (%llu)   lstrcmpiW %9.2f ms (%llu)   rest %9.2f ms\n",
                "", f.fileMilliseconds, f.fileCalls, f.compareMilliseconds, f.compares, AddinRest(f));
}

// One N: of each call, the figures of the fastest of kRepeats fresh runs.
struct Row {
    Figures firstCompare;   // stale files present: stops at the first
    Figures getLatest;      // fetches the stale files, pass by pass
    Figures fullCompare;    // all latest: walks and compares every xref
};

void KeepFaster(Figures& best, const Figures& run)
{
    if (run.milliseconds < best.milliseconds)
        best = run;
}

Row RunN(QuarvelAcadApp& app, vaultstandin::Control& vault, int n)
{
    Row best;
    for (int repeat = 0; repeat < kRepeats; ++repeat) {
        vault.Load(Description(n));
        AcApDocument* document = acadhost::OpenDrawing((std::wstring(kRoot) + L"\\Host.dwg").c_str());
        if (document == nullptr)
            throw std::runtime_error("the generated drawing did not open");
        Row row;
        row.firstCompare = Measure(app, vault, false);
        row.getLatest = Measure(app, vault, true);
        row.fullCompare = Measure(app, vault, false);
        acadhost::CloseAllDrawings();
        if (repeat == 0) {
            best = row;
            continue;
        }
        KeepFaster(best.firstCompare, row.firstCompare);
        KeepFaster(best.getLatest, row.getLatest);
        KeepFaster(best.fullCompare, row.fullCompare);
    }
    return best;
}

void PrintRatios(const char* what, const Figures& f100, const Figures& f1000)
{
    std::printf("  %-26s total %5.1f   add-in %5.1f   host %5.1f   vault %5.1f\n", what,
                f1000.milliseconds / f100.milliseconds, f1000.addinMilliseconds / f100.addinMilliseconds,
                f1000.hostMilliseconds / f100.hostMilliseconds, f1000.vaultMilliseconds / f100.vaultMilliseconds);
    std::printf("  %-26s add-in's file calls %5.1f (count %5.1f)   lstrcmpiW %5.1f (count %5.1f)   rest %5.1f\n", "",
                f1000.fileMilliseconds / f100.fileMilliseconds,
                static_cast<double>(f1000.fileCalls) / static_cast<double>(f100.fileCalls),
                f1000.compareMilliseconds / f100.compareMilliseconds,
                static_cast<double>(f1000.compares) / static_cast<double>(f100.compares),
                AddinRest(f1000) / AddinRest(f100));
}

} // namespace

int main()
{
    if (FAILED(CoInitialize(nullptr)))
        return 2;
    int status = 0;
    try {
        vaultstandin::Control vault;
        HWND mainWnd = CreateWindowExW(0, L"STATIC", L"Benchmark main window", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                                       nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        // Any message box would be a failure of the run; it is closed, not waited for.
        uidriver::ModalDriver driver(2000);
        {
            QuarvelAcadApp app;
            app.m_mainWnd = mainWnd;
            acadhost::Start();
            TallyPlatformCalls();

            std::vector<std::pair<int, Row>> rows;
            for (int n : {10, 100, 1000}) {
                std::printf("N = %d xrefs (%d attached, %d nested, %d stale)\n", n, n / 2, n - n / 2,
                            (n + 12) / 20);
                const Row row = RunN(app, vault, n);
                Print("compare-only, stale first", row.firstCompare);
                Print("get-latest", row.getLatest);
                Print("compare-only, all latest", row.fullCompare);
                rows.emplace_back(n, row);
            }
            const Row& r100 = rows[1].second;
            const Row& r1000 = rows[2].second;
            std::printf("t(1000)/t(100) (linear: about 10; N log N: about 15; N squared: about 100)\n");
            PrintRatios("get-latest", r100.getLatest, r1000.getLatest);
            PrintRatios("compare-only, all latest", r100.fullCompare, r1000.fullCompare);

            acadhost::Stop();
            ReleaseLanguageStrings();
        }
        if (!driver.MessageBoxes().empty()) {
            std::printf("a message box was shown: the run is not valid\n");
            status = 1;
        }
        vault.Reset();
        DestroyWindow(mainWnd);
    } catch (const std::exception& error) {
        std::printf("benchmark failed: %s\n", error.what());
        status = 1;
    }
    CoUninitialize();
    return status;
}
