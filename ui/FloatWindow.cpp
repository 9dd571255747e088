// The status window. One instance lives from the application's initialisation
// to its unload. Its dialog procedure finds the object through
// g_floatWindows; while the dialog is being created (before the map holds it)
// only WM_INITDIALOG is handled, by placing the window and setting its texts.
//
// Every vault action the window starts itself (xref box, refresh button,
// timer) runs inside a COM initialisation of its own. Nothing thrown gets out
// of the dialog procedure: a COM error is shown with the text of its HRESULT,
// anything else is dropped.
#include "ui/FloatWindow.h"

#include <comdef.h>

#include <algorithm>
#include <climits>

#include "arxheaders.h"
#include "framework/AppMessageBox.h"
#include "framework/Commands.h"
#include "framework/ExceptionBarrier.h"
#include "framework/QuarvelAcadApp.h"
#include "framework/TranslatedTexts.h"
#include "ui/resource.h"
#include "vault/VaultClientKeys.h"


std::map<HWND, FloatWindow*> g_floatWindows;

namespace {

const wchar_t kStatusWndValue[] = L"StatusWnd";
const wchar_t kIntervalValue[] = L"XrefMonitoringInterval";
const wchar_t kPosXValue[] = L"WndPosX";
const wchar_t kPosYValue[] = L"WndPosY";

QuarvelAcadApp* App() { return static_cast<QuarvelAcadApp*>(ArxMfcApp::s_pApp); }

// COM for one action of the window, uninitialised on every way out.
struct ComScope {
    ComScope() { CoInitialize(nullptr); }
    ~ComScope() { CoUninitialize(); }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
};

// A setting under the add-in's key, read as QuarvelAcadApp::ReadSetting reads
// it (so that the settings dialog shows what the window does): four bytes
// whatever the value's type, a shorter value zero-extended; false when the key
// or value is missing or the value is longer than four bytes.
bool ReadDword(HKEY key, const wchar_t* name, DWORD& value)
{
    DWORD data = 0;
    DWORD size = sizeof(data);
    if (RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&data), &size) != ERROR_SUCCESS)
        return false;
    value = data;
    return true;
}

void WriteDword(HKEY key, const wchar_t* name, DWORD value)
{
    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
}

// The add-in's key created or opened for reading and writing; null on failure.
HKEY OpenSettingsForWrite()
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kAddinSettingsKey, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return nullptr;
    return key;
}

// The display flag and the minutes as the window reads them when it is built.
void ReadDisplaySettings(DWORD& show, DWORD& minutes)
{
    show = 1;
    minutes = 5;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kAddinSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    ReadDword(key, kStatusWndValue, show);
    ReadDword(key, kIntervalValue, minutes);
    RegCloseKey(key);
}

// True when a window of the given size at (x, y) would lie at least partly on
// a monitor, so that the user can still reach it.
bool IsOnSomeScreen(int x, int y, HWND window)
{
    RECT current{};
    if (!GetWindowRect(window, &current))
        return false;
    const LONGLONG width = current.right - current.left;
    const LONGLONG height = current.bottom - current.top;
    RECT target{x, y, static_cast<LONG>(std::min<LONGLONG>(LONG_MAX, x + width)),
                static_cast<LONG>(std::min<LONGLONG>(LONG_MAX, y + height))};
    return MonitorFromRect(&target, MONITOR_DEFAULTTONULL) != nullptr;
}

CString VersionText(int version)
{
    CString text;
    if (version >= 1)
        text.Format(L"%d", version);
    else
        text = L"-";
    return text;
}

CString VersionLine(const TextEntry& format, const wchar_t* local, const wchar_t* latest)
{
    CString line;
    line.Format(static_cast<const wchar_t*>(TranslateFormat(format)), local, latest);
    return line;
}

// WM_INITDIALOG while the window is being created: the saved position, then
// the translated texts.
void InitStatusDialog(HWND window)
{
    if (HKEY key = OpenSettingsForWrite()) {
        DWORD x = 0;
        DWORD y = 0;
        // A position that lies off every screen (a monitor removed since, or a
        // value edited by hand) is not used: the window would be out of reach.
        if (ReadDword(key, kPosXValue, x) && ReadDword(key, kPosYValue, y) &&
            IsOnSomeScreen(static_cast<int>(x), static_cast<int>(y), window))
            SetWindowPos(window, nullptr, static_cast<int>(x), static_cast<int>(y), 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER);
        RegCloseKey(key);
    }
    SetWindowTextW(window, TranslateText(Txt::StatusTitle));
    SetDlgItemTextW(window, IDC_STATUS_HASLATEST, TranslateText(Txt::StatusHasLatestXrefs));
    SetDlgItemTextW(window, IDC_STATUS_CHECKEDOUT, TranslateText(Txt::StatusCheckedOutHere));
    SetDlgItemTextW(window, IDC_STATUS_VERSION, VersionLine(Txt::StatusVersionBuilt, L"-", L"-"));
}

// Marks the window busy with an xref check (a refresh or the xref box's
// get-latest) for as long as it lives.
class BusyScope {
public:
    explicit BusyScope(bool& busy) : m_busy(busy) { m_busy = true; }
    ~BusyScope() { m_busy = false; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    bool& m_busy;
};

UINT XrefBoxMark(int state)
{
    switch (state) {
    case kXrefsLatest:
        return BST_CHECKED;
    case kXrefsUnknown:
        return BST_INDETERMINATE;
    default:
        return BST_UNCHECKED;
    }
}

UINT CheckOutBoxMark(int state)
{
    switch (state) {
    case 0:
        return BST_CHECKED;
    case 1:
        return BST_INDETERMINATE;
    default:
        return BST_UNCHECKED;
    }
}

} // namespace

FloatWindow::FloatWindow(HINSTANCE instance, HWND parent) : m_instance(instance)
{
    m_refreshBitmap = static_cast<HBITMAP>(LoadImageW(instance, MAKEINTRESOURCEW(IDB_REFRESH), IMAGE_BITMAP, 0, 0, 0));
    m_hWnd = CreateDialogParamW(instance, MAKEINTRESOURCEW(IDD_STATUSWND), parent, DialogProc, 0);
    // Without a window every window operation below does nothing; the hooks
    // still keep the documents' status.
    if (m_hWnd)
        g_floatWindows[m_hWnd] = this;
    if (m_hWnd)
        SendDlgItemMessageW(m_hWnd, IDC_STATUS_REFRESH, BM_SETIMAGE, IMAGE_BITMAP,
                            reinterpret_cast<LPARAM>(m_refreshBitmap));

    m_status = DocStatus{};
    ShowXrefState(kXrefsUnknown);

    DWORD show = 1;
    DWORD minutes = 5;
    ReadDisplaySettings(show, minutes);
    if (show != 0 && minutes != 0) {
        Refresh();
        m_interval = minutes;
        if (m_hWnd)
            ShowWindow(m_hWnd, SW_SHOW);
        SetTimerFor(m_interval);
    } else {
        StopMonitoring();
    }
    if (m_hWnd)
        ShowWindow(m_hWnd, show != 0 ? SW_SHOW : SW_HIDE);
}

FloatWindow::~FloatWindow()
{
    if (m_hWnd)
        DestroyWindow(m_hWnd);   // WM_DESTROY still reaches WindowProc and saves the position
    if (m_refreshBitmap)
        DeleteObject(m_refreshBitmap);
    if (m_hWnd)
        g_floatWindows.erase(m_hWnd);
    m_hWnd = nullptr;
}

UINT FloatWindow::TimerPeriod(unsigned int minutes)
{
    const unsigned long long period = static_cast<unsigned long long>(minutes) * 60000ull;
    return period > USER_TIMER_MAXIMUM ? USER_TIMER_MAXIMUM : static_cast<UINT>(period);
}

void FloatWindow::SetTimerFor(unsigned int minutes)
{
    if (m_hWnd)
        SetTimer(m_hWnd, kMonitoringTimer, TimerPeriod(minutes), nullptr);
}

void FloatWindow::ShowXrefState(int state)
{
    if (!m_hWnd)
        return;
    CheckDlgButton(m_hWnd, IDC_STATUS_HASLATEST, XrefBoxMark(state));
    EnableWindow(GetDlgItem(m_hWnd, IDC_STATUS_HASLATEST), state != kXrefsOff);
}

void FloatWindow::StopMonitoring()
{
    if (m_hWnd)
        KillTimer(m_hWnd, kMonitoringTimer);
    m_interval = 0;
    if (m_status.xrefState != kXrefsOff) {
        ShowXrefState(kXrefsOff);
        m_status.xrefState = kXrefsOff;
    }
    for (auto& entry : m_documents)
        entry.second.xrefState = kXrefsUnknown;
}

void FloatWindow::Refresh()
{
    // A refresh asked for while a refresh or the xref box's get-latest waits
    // in a message box or in the vault (a timer tick or a click during a
    // vault error's report) is dropped, so that checks and reports do not
    // pile up one inside the other.
    if (m_checking)
        return;
    const BusyScope busy(m_checking);

    AcApDocument* document = acDocManagerPtr()->curDocument();
    if (!document)
        return;
    const wchar_t* path = document->fileName();
    if (!path || !*path)
        return;
    ReadFileStatus(path);

    int state = kXrefsOff;
    if (!m_status.notInVault) {
        if (m_hWnd)
            KillTimer(m_hWnd, kMonitoringTimer);
        QuarvelAcadApp* app = App();
        if (!app)
            return;
        const int result = static_cast<int>(app->CheckLatestXrefs(false));
        if (m_interval != 0) {
            // A vault error has been reported: the timer stays stopped until
            // the next refresh or change of the options.
            if (result == 4)
                return;
            SetTimerFor(m_interval);
        }
        switch (result) {
        case 0:
            state = kXrefsLatest;
            break;
        case 1:
            state = kXrefsOutOfDate;
            break;
        case 2:
            state = kXrefsOff;
            break;
        default:
            return;
        }
    }
    SetXrefState(state);
    UpdateControls(false);
    m_documents[document] = m_status;
}

void FloatWindow::ReadFileStatus(const wchar_t* path)
{
    long local = -1;
    long latest = -1;
    bool checkedOut = false;
    bool checkedOutHere = false;
    QuarvelAcadApp* app = App();
    if (!app || !app->GetFileStatus(path, nullptr, nullptr, &local, &latest, &checkedOut, &checkedOutHere, nullptr,
                                    nullptr, nullptr)) {
        m_status.notInVault = true;
        return;
    }
    m_status.notInVault = false;
    m_status.localVersion = static_cast<int>(local);
    m_status.latestVersion = static_cast<int>(latest);
    m_status.checkOutState = !checkedOut ? 2 : (checkedOutHere ? 0 : 1);
}

void FloatWindow::SetXrefState(int state)
{
    if (state == kKeepXrefState || state == m_status.xrefState)
        return;
    ShowXrefState(state);
    m_status.xrefState = state;
}

void FloatWindow::UpdateControls(bool clear)
{
    if (!m_hWnd)
        return;
    const bool disabled = m_status.notInVault || clear;
    EnableWindow(GetDlgItem(m_hWnd, IDC_STATUS_CHECKEDOUT), !disabled);
    EnableWindow(GetDlgItem(m_hWnd, IDC_STATUS_VERSION), !disabled);
    EnableWindow(GetDlgItem(m_hWnd, IDC_STATUS_REFRESH), !disabled);
    CString line;
    if (!disabled) {
        CheckDlgButton(m_hWnd, IDC_STATUS_CHECKEDOUT, CheckOutBoxMark(m_status.checkOutState));
        line = VersionLine(Txt::StatusVersionRefreshed, VersionText(m_status.localVersion),
                           VersionText(m_status.latestVersion));
    } else {
        line = VersionLine(Txt::StatusVersionRefreshed, L"-", L"-");
        CheckDlgButton(m_hWnd, IDC_STATUS_CHECKEDOUT, BST_UNCHECKED);
    }
    SetDlgItemTextW(m_hWnd, IDC_STATUS_VERSION, line);
}

void FloatWindow::SetOptions(bool show, unsigned int minutes)
{
    if (show && minutes != 0) {
        if (m_interval == 0)
            Refresh();
        m_interval = minutes;
        if (m_hWnd)
            ShowWindow(m_hWnd, SW_SHOW);
        SetTimerFor(minutes);
    } else {
        StopMonitoring();
    }
    if (m_hWnd)
        ShowWindow(m_hWnd, show ? SW_SHOW : SW_HIDE);
}

void FloatWindow::SetHasLatest()
{
    if (m_interval == 0 || m_status.xrefState == kXrefsLatest)
        return;
    ShowXrefState(kXrefsLatest);
    m_status.xrefState = kXrefsLatest;
    if (AcApDocument* document = acDocManagerPtr()->curDocument())
        m_documents[document] = m_status;
}

void FloatWindow::SetLatestUnknown()
{
    if (m_interval == 0 || m_status.xrefState == kXrefsUnknown)
        return;
    ShowXrefState(kXrefsUnknown);
    m_status.xrefState = kXrefsUnknown;
    if (AcApDocument* document = acDocManagerPtr()->curDocument())
        m_documents[document] = m_status;
}

void FloatWindow::OnDocumentActivated(AcApDocument* document)
{
    if (!document)
        return;
    auto found = m_documents.find(document);
    if (found != m_documents.end()) {
        m_status = found->second;
    } else {
        if (m_interval != 0)
            Refresh();
        const wchar_t* path = document->fileName();
        ReadFileStatus(path ? path : L"");
        m_documents[document] = m_status;
    }
    if (m_interval != 0 && m_status.xrefState != kKeepXrefState)
        ShowXrefState(m_status.xrefState);
    UpdateControls(false);
}

void FloatWindow::OnDocumentDestroyed(AcApDocument* document)
{
    m_documents.erase(document);
    if (m_status.xrefState != kXrefsOff) {
        ShowXrefState(kXrefsOff);
        m_status.xrefState = kXrefsOff;
    }
    UpdateControls(true);
}

void FloatWindow::OnDrawingSaved(AcDbDatabase* database, const wchar_t* fileName)
{
    AcApDocManager* manager = acDocManagerPtr();
    AcApDocument* document = manager->document(database);
    if (document == manager->curDocument()) {
        ReadFileStatus(fileName);
        m_documents[document] = m_status;
        UpdateControls(false);
    } else {
        const DocStatus shown = m_status;
        ReadFileStatus(fileName);
        m_documents[document] = m_status;
        m_status = shown;
    }
}

INT_PTR CALLBACK FloatWindow::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    try {
        auto found = g_floatWindows.find(window);
        if (found != g_floatWindows.end())
            return found->second->WindowProc(window, message, wParam, lParam);
        if (message != WM_INITDIALOG)
            return FALSE;
        InitStatusDialog(window);
        return TRUE;
    } catch (const _com_error& error) {
        ShowComError(error);
    } catch (...) {
    }
    return TRUE;
}

INT_PTR FloatWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_DESTROY: {
        KillTimer(window, kMonitoringTimer);
        RECT rect{};
        if (GetWindowRect(window, &rect)) {
            if (HKEY key = OpenSettingsForWrite()) {
                WriteDword(key, kPosXValue, static_cast<DWORD>(rect.left));
                WriteDword(key, kPosYValue, static_cast<DWORD>(rect.top));
                RegCloseKey(key);
            }
        }
        return TRUE;
    }
    case WM_CLOSE:
        StopMonitoring();
        ShowWindow(window, SW_HIDE);
        if (QuarvelAcadApp* app = App())
            app->WriteSetting(kStatusWndValue, 0);
        return TRUE;
    case WM_COMMAND:
        if (HIWORD(wParam) != BN_CLICKED)
            return TRUE;
        switch (LOWORD(wParam)) {
        case IDC_STATUS_HASLATEST: {
            // Not inside another check of this window: one that waits in a
            // message box or in the vault may hold an xref unloaded.
            if (m_checking)
                break;
            const BusyScope busy(m_checking);
            ComScope com;
            if (QuarvelAcadApp* app = App())
                app->CheckLatestXrefs(true);
            break;
        }
        case IDC_STATUS_CHECKEDOUT:
            if (m_status.checkOutState == 0 || m_status.checkOutState == 2) {
                const wchar_t* word = m_status.checkOutState == 0 ? L"unlock" : L"lock";
                AcApDocManager* manager = acDocManagerPtr();
                manager->sendStringToExecute(manager->mdiActiveDocument(), OwnCommandString(word), true, false, true);
            }
            break;
        case IDC_STATUS_REFRESH: {
            ComScope com;
            Refresh();
            break;
        }
        default:
            break;
        }
        return TRUE;
    case WM_TIMER: {
        ComScope com;
        Refresh();
        return TRUE;
    }
    case kKeepFocusQuery:
        return TRUE;
    default:
        return FALSE;
    }
}
