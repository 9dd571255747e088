/*
 * Finds the calling thread's standard dialog (class "#32770") that has all four listed controls,
 * writes it as transcript lines, and drives it by clicking buttons or firing its timer.
 * FindStatusWindow scans only the current thread's top-level windows and takes the first match.
 * StatusWindowLines gives one line for the window and one per control. Clicks and ticks use
 * SendMessageW, so the window handles them before the call returns.
 */
#include "status_window.h"

namespace runner {
namespace {

const int kStatusControls[] = {1005, 1006, 1007, 1021};

bool IsStatusWindow(HWND window)
{
    // A class name too long for the 16-character buffer is truncated and so never equals "#32770".
    wchar_t className[16] = {};
    GetClassNameW(window, className, 16);
    if (lstrcmpW(className, L"#32770") != 0)
        return false;
    for (int id : kStatusControls)
        if (!GetDlgItem(window, id))
            return false;
    return true;
}

BOOL CALLBACK FindOne(HWND window, LPARAM found)
{
    if (!IsStatusWindow(window))
        return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    // FALSE stops the scan at the first match; found stays null when nothing matches.
    return FALSE;
}

std::wstring Text(HWND window)
{
    wchar_t text[256] = {};
    // Text longer than 255 characters is cut off.
    GetWindowTextW(window, text, 256);
    return text;
}

std::wstring Mark(HWND control)
{
    // Any other result, including 0 from a control that is not a check box, reads as unchecked.
    switch (SendMessageW(control, BM_GETCHECK, 0, 0)) {
    case BST_CHECKED:
        return L"checked";
    case BST_INDETERMINATE:
        return L"indeterminate";
    default:
        return L"unchecked";
    }
}

} // namespace

HWND FindStatusWindow()
{
    HWND found = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindOne, reinterpret_cast<LPARAM>(&found));
    return found;
}

std::vector<std::wstring> StatusWindowLines(HWND window)
{
    std::vector<std::wstring> lines;
    lines.push_back(L"window " + Text(window) + (IsWindowVisible(window) ? L"  shown" : L"  hidden"));
    for (int id : kStatusControls) {
        HWND control = GetDlgItem(window, id);
        std::wstring line = std::to_wstring(id) + L" ";
        if (id == 1021)
            line += L"refresh button";
        else
            line += Text(control);
        if (id == 1005 || id == 1006)
            line += L"  " + Mark(control);
        if (!IsWindowEnabled(control))
            line += L"  disabled";
        lines.push_back(line);
    }
    return lines;
}

bool ClickStatusControl(HWND window, int controlId, std::wstring& why)
{
    // Only the three buttons can be clicked; 1007 is listed but refused here.
    if (controlId != 1005 && controlId != 1006 && controlId != 1021) {
        why = L"not a control to click: " + std::to_wstring(controlId);
        return false;
    }
    HWND control = GetDlgItem(window, controlId);
    if (!IsWindowEnabled(control)) {
        why = L"the control is disabled: " + std::to_wstring(controlId);
        return false;
    }
    // Sends the same notification a real click would send.
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(controlId, BN_CLICKED), reinterpret_cast<LPARAM>(control));
    return true;
}

// Timer id 1 with no callback, so the window's own WM_TIMER handler runs as if its timer had
// fired.
void TickStatusWindow(HWND window) { SendMessageW(window, WM_TIMER, 1, 0); }

} // namespace runner
