// Benchmark of the xref check (not a test): generated drawings with N xrefs,
// half of them attached by the drawing and half nested, each nested file
// shared by two parents, one file in twenty stale. For each N it prints the
// vault connections, logins and SQL batches of each call, as the stand-in
// vault client's journal counts them, and the time of the call, then the
// ratios t(1000)/t(100). Run it with scripts/benchmark-xref-check.sh.
#include <windows.h>

#include <algorithm>
#include <cstdio>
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
const int kRepeats = 3;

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

struct Figures {
    int result = -1;
    size_t connections = 0;
    size_t logins = 0;
    size_t batches = 0;
    size_t fetches = 0;
    double milliseconds = 0;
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
    LARGE_INTEGER frequency{}, start{}, end{};
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    Figures figures;
    figures.result = app.CheckLatestXrefs(getLatest);
    QueryPerformanceCounter(&end);
    figures.milliseconds = 1000.0 * static_cast<double>(end.QuadPart - start.QuadPart) /
                           static_cast<double>(frequency.QuadPart);
    const std::vector<std::wstring> journal = vault.Journal();
    figures.connections = Count(journal, L"Create.VaultConnection");
    figures.logins = Count(journal, L"IVaultClientLogin.LoginAsClient");
    figures.batches = Count(journal, L"IVaultSqlQuery.ExecuteSql");
    figures.fetches = Count(journal, L"IVaultFile.GetFileCopy");
    return figures;
}

void Print(const char* what, const Figures& f)
{
    std::printf("  %-26s result %d  connections %zu  logins %zu  batches %zu  fetches %zu  %9.2f ms\n", what,
                f.result, f.connections, f.logins, f.batches, f.fetches, f.milliseconds);
}

// One N: the best of kRepeats fresh runs of each call.
struct Row {
    Figures firstCompare;   // stale files present: stops at the first
    Figures getLatest;      // fetches the stale files, pass by pass
    Figures fullCompare;    // all latest: walks and compares every xref
};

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
        best.firstCompare.milliseconds = std::min(best.firstCompare.milliseconds, row.firstCompare.milliseconds);
        best.getLatest.milliseconds = std::min(best.getLatest.milliseconds, row.getLatest.milliseconds);
        best.fullCompare.milliseconds = std::min(best.fullCompare.milliseconds, row.fullCompare.milliseconds);
    }
    return best;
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
            std::printf("t(1000)/t(100): get-latest %.1f, compare-only all latest %.1f (linear: about 10)\n",
                        r1000.getLatest.milliseconds / r100.getLatest.milliseconds,
                        r1000.fullCompare.milliseconds / r100.fullCompare.milliseconds);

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
