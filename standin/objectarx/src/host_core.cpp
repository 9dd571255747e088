// Start and stop of the stand-in host, its main window and its message loop.
#include "host_internal.h"
#include <x86intrin.h>

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace acadhost::detail {
namespace {

const wchar_t kMainWindowClass[] = L"AcadStandinHostMainWindow";

// Every other message gets default handling.
LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CLOSE)
        return 0;   // the host closes its window itself, in Stop
    return DefWindowProcW(window, message, wParam, lParam);
}

// The class is registered only if it is not known yet, so Start after Stop reuses the
// registration. __ImageBase gives the handle of the module that contains this code. The background
// brush follows the Win32 rule of system colour + 1.
HWND CreateMainWindow()
{
    HINSTANCE instance = reinterpret_cast<HINSTANCE>(&__ImageBase);
    WNDCLASSEXW cls = {};
    if (!GetClassInfoExW(instance, kMainWindowClass, &cls)) {
        cls.cbSize = sizeof(cls);
        cls.lpfnWndProc = MainWindowProc;
        cls.hInstance = instance;
        cls.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        cls.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_APPWORKSPACE + 1);
        cls.lpszClassName = kMainWindowClass;
        RegisterClassExW(&cls);
    }
    return CreateWindowExW(0, kMainWindowClass, L"Stand-in host", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                           1024, 768, nullptr, nullptr, instance, nullptr);
}

} // namespace
} // namespace acadhost::detail

namespace acadhost {
using namespace detail;

// A second Start while started does nothing. All state is reset before the window and registry are
// created. AfterHostStarted runs last, so the first new drawing and its load messages meet a fully
// reset host.
void Start()
{
    HostState& state = State();
    if (state.started)
        return;
    state.faults = FaultInjection();
    state.contextMenus.clear();
    state.selectFileCallbacks.clear();
    state.uiHooksLeftAtUnload.clear();
    state.fileChoices.clear();
    state.nestedFileDialogs.clear();
    state.frameAvailable = true;
    state.quickAccessToolBarVisible = true;
    state.documentLocks.clear();
    state.keepXrefCycles = false;
    state.commandEndedBeforeClose = false;
    ResetObjectModel();
    ResetSelectionSets();
    ResetJournalAndOutput();
    state.mainWindow = CreateMainWindow();
    CreateSystemRegistry();
    state.started = true;
    Notify(EventKind::Info, L"host started");
    AfterHostStarted();
}

// Modules are unloaded first, while their drawings still exist. AfterModulesUnloaded then closes
// the remaining drawings without asking. Commands, queued strings and ADS functions go next, and
// the window is destroyed last.
void Stop()
{
    HostState& state = State();
    if (!state.started)
        return;
    UnloadAllModules();
    AfterModulesUnloaded();
    ClearCommands();
    state.queued.clear();
    state.commandEndedBeforeClose = false;
    state.adsFunctionNames.clear();
    state.adsFunctions.clear();
    DestroySystemRegistry();
    if (state.mainWindow)
        DestroyWindow(state.mainWindow);
    state.mainWindow = nullptr;
    state.started = false;
    Notify(EventKind::Info, L"host stopped");
}

bool IsStarted()
{
    return State().started;
}

// The guard counts messages across all rounds, so at most 100000 are dispatched per call. WM_QUIT
// is removed but ignored, so it does not end the pump. A round that dispatched nothing and ran no
// queued string ends the loop; queued strings can post new messages, which is why they are run in
// every round.
void PumpMessages()
{
    // A window that keeps posting to itself must not hold the host forever.
    for (int guard = 0; guard < 100000;) {
        bool any = false;
        MSG msg;
        while (guard < 100000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ++guard;
            any = true;
            if (msg.message == WM_QUIT)
                continue;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (RunQueuedStrings())
            any = true;
        if (!any)
            break;
    }
}

// At least one pump always happens, even for 0 ms. Between pumps the thread sleeps until input
// arrives or the remaining time runs out.
void PumpMessagesFor(DWORD milliseconds)
{
    ULONGLONG end = GetTickCount64() + milliseconds;
    for (;;) {
        PumpMessages();
        ULONGLONG now = GetTickCount64();
        if (now >= end)
            break;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - now), QS_ALLINPUT);
    }
}

} // namespace acadhost

namespace acadhost::detail {
namespace {

// The host runs on one thread, like every add-in call into it.
int g_insideDepth = 0;
// Totals for outermost entries only: counter ticks and the number of calls.
InsideHostTime g_inside;

} // namespace

// Only the outermost entry reads the CPU time-stamp counter, so nested entries are not counted
// twice. The unit is counter ticks, not milliseconds.
InsideHost::InsideHost()
{
    if (g_insideDepth++ == 0) {
        m_outer = true;
        m_start = __rdtsc();
    }
}

// Every instance lowers the depth. Only the outermost one adds its elapsed ticks and one call.
InsideHost::~InsideHost()
{
    --g_insideDepth;
    if (m_outer) {
        g_inside.ticks += __rdtsc() - m_start;
        ++g_inside.calls;
    }
}

} // namespace acadhost::detail

namespace acadhost {

// The caller gets a copy of the totals at this moment.
InsideHostTime TimeInsideHost()
{
    return detail::g_inside;
}

} // namespace acadhost

using namespace acadhost::detail;

// The handle is null before Start and after Stop.
HWND adsw_acadMainWnd()
{
    Record(L"adsw_acadMainWnd()");
    return State().mainWindow;
}
