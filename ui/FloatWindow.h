// The status window: a small modeless tool window over the host's main window
// that shows the vault state of the current document (latest xrefs, checked
// out here, local and latest version) and repeats the xref check on a timer.
#pragma once
#include <windows.h>

#include <map>

class AcApDocument;
class AcDbDatabase;

// The vault status of one document as the window shows it.
struct DocStatus {
    // The last reading of the file's status failed (no vault, or the vault
    // could not be asked); the other fields keep their earlier values.
    bool notInVault = false;
    // 0 all xrefs latest, 1 some out of date, 2 unknown, 3 off.
    int xrefState = 2;
    // 0 checked out here, 1 checked out elsewhere, 2 not checked out.
    int checkOutState = 2;
    int localVersion = -1;
    int latestVersion = -1;
};

// Xref states; kKeepXrefState is only an argument of SetXrefState.
enum : int {
    kXrefsLatest = 0,
    kXrefsOutOfDate = 1,
    kXrefsUnknown = 2,
    kXrefsOff = 3,
    kKeepXrefState = 4,
};

class FloatWindow {
public:
    // Creates the window from the module's dialog over `parent`, reads the
    // display flag and the monitoring interval, refreshes and starts the
    // timer when both are set, and shows or hides the window.
    FloatWindow(HINSTANCE instance, HWND parent);
    // Destroys the window (its position is saved on the way) and the picture.
    virtual ~FloatWindow();

    FloatWindow(const FloatWindow&) = delete;
    FloatWindow& operator=(const FloatWindow&) = delete;

    // Hooks called by the add-in's commands and document events.
    void SetOptions(bool show, unsigned int minutes);
    void SetHasLatest();
    void SetLatestUnknown();
    void OnDocumentActivated(AcApDocument* document);
    void OnDocumentDestroyed(AcApDocument* document);
    void OnDrawingSaved(AcDbDatabase* database, const wchar_t* fileName);

    void StopMonitoring();
    void Refresh();
    void ReadFileStatus(const wchar_t* path);
    void SetXrefState(int state);
    void UpdateControls(bool clear);

    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    // The timer's period for an interval in minutes: minutes × 60000 ms,
    // clamped to the longest period a Windows timer takes.
    static UINT TimerPeriod(unsigned int minutes);

    DocStatus m_status;
    // Minutes between xref checks; 0 while monitoring is off.
    unsigned int m_interval = 0;
    HWND m_hWnd = nullptr;
    HINSTANCE m_instance = nullptr;
    HBITMAP m_refreshBitmap = nullptr;
    // The last status of every document seen.
    std::map<AcApDocument*, DocStatus> m_documents;

private:
    // Sets the xref box's mark and enabled state for an xref state.
    void ShowXrefState(int state);
    void SetTimerFor(unsigned int minutes);

    // True while the window's own xref check runs (a refresh, or the xref
    // box's get-latest); neither starts inside the other.
    bool m_checking = false;
};

// Every status window by its handle; the dialog procedure finds its object here.
extern std::map<HWND, FloatWindow*> g_floatWindows;

// Timer id of the xref monitoring; 0x7101 is the host's keep-focus query to
// modeless windows.
constexpr UINT_PTR kMonitoringTimer = 1;
constexpr UINT kKeepFocusQuery = WM_USER + 0x6D01;
