/*
 * Builds one text line per child control of a dialog, for the transcript. Each line holds the
 * control's id, a kind worked out from its window class and style bits, its text, and its check,
 * enabled and visible state. A list view instead gets a summary line with its header's column
 * titles, then one line per row; rows and their selection come from the UI driver. Every helper
 * here only reads window state and changes nothing.
 */
#include "dialog_controls.h"
#include <commctrl.h>
#include "ui_driver.h"

namespace runner {
namespace {

// Class names longer than 63 characters are cut to fit the buffer. Every class compared below is
// shorter than that, so the cut cannot change a match.
std::wstring ClassOf(HWND window)
{
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

// The separator goes only between items: {"a", "b"} gives "a | b", one item gives itself, and an
// empty vector gives an empty string.
std::wstring Joined(const std::vector<std::wstring>& texts)
{
    std::wstring line;
    for (size_t i = 0; i < texts.size(); ++i)
        line += (i ? L" | " : L"") + texts[i];
    return line;
}

// The kind a reader knows a control by, from its class and style.
std::wstring Kind(HWND control)
{
    std::wstring cls = ClassOf(control);
    LONG style = GetWindowLongW(control, GWL_STYLE);
    if (lstrcmpiW(cls.c_str(), L"Button") == 0) {
        // Only the low type bits choose the kind. Push buttons, default push buttons and the other
        // button types all fall through to "button".
        switch (style & BS_TYPEMASK) {
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX:
        case BS_3STATE:
        case BS_AUTO3STATE:
            return L"checkbox";
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON:
            return L"radio";
        case BS_GROUPBOX:
            return L"group";
        default:
            return L"button";
        }
    }
    if (lstrcmpiW(cls.c_str(), L"Edit") == 0)
        return L"edit";
    // Icon and bitmap statics are called "picture", and their line leaves the window text out.
    if (lstrcmpiW(cls.c_str(), L"Static") == 0)
        return (style & SS_TYPEMASK) == SS_ICON || (style & SS_TYPEMASK) == SS_BITMAP ? L"picture" : L"text";
    if (lstrcmpiW(cls.c_str(), L"SysListView32") == 0)
        return L"list";
    if (lstrcmpiW(cls.c_str(), L"ComboBox") == 0)
        return L"combo";
    // Any other class is shown under its own class name, as GetClassNameW returned it.
    return cls;
}

} // namespace

std::vector<std::wstring> DialogControlLines(HWND dialog)
{
    std::vector<std::wstring> lines;
    for (HWND control = GetWindow(dialog, GW_CHILD); control; control = GetWindow(control, GW_HWNDNEXT)) {
        // The id is masked to 16 bits, so a control whose id is -1 reads as 0xFFFF and is shown as
        // "-".
        int id = GetDlgCtrlID(control) & 0xFFFF;
        std::wstring name = id == 0xFFFF ? std::wstring(L"-") : std::to_wstring(id);
        std::wstring kind = Kind(control);
        std::wstring state;
        if (kind == L"checkbox" || kind == L"radio") {
            LRESULT check = SendMessageW(control, BM_GETCHECK, 0, 0);
            state += check == BST_CHECKED ? L"  checked" : check == BST_INDETERMINATE ? L"  indeterminate" : L"  unchecked";
        }
        if (!IsWindowEnabled(control))
            state += L"  disabled";
        // A child counts as hidden only while the dialog itself is visible. While the dialog is
        // still hidden, every child would read as invisible.
        if (!IsWindowVisible(control) && IsWindowVisible(dialog))
            state += L"  hidden";
        if (kind != L"list") {
            lines.push_back(name + L" " + kind + L"  " + (kind == L"picture" ? std::wstring() : uidriver::WindowText(control)) + state);
            continue;
        }
        // The list's columns, then its rows.
        std::vector<std::wstring> columns;
        // A null header handle gives a count of zero, so such a list's line has no column part.
        HWND header = reinterpret_cast<HWND>(SendMessageW(control, LVM_GETHEADER, 0, 0));
        int count = header ? static_cast<int>(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
        for (int i = 0; i < count; ++i) {
            // Column titles longer than 255 characters are cut to fit this buffer.
            wchar_t text[256] = {};
            HDITEMW item{};
            item.mask = HDI_TEXT;
            item.pszText = text;
            item.cchTextMax = 256;
            SendMessageW(header, HDM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
            columns.emplace_back(text);
        }
        std::vector<bool> selected;
        // ListRows fills selected alongside the rows, and the row loop below reads it at the same
        // position as each row.
        std::vector<std::vector<std::wstring>> rows = uidriver::ListRows(control, &selected);
        lines.push_back(name + L" list  " + std::to_wstring(rows.size()) + L" row(s)" +
                        (columns.empty() ? std::wstring() : L": " + Joined(columns)) + state);
        // Rows are numbered from 1 in the transcript, so the second row prints as "ID row 2: ...".
        for (size_t row = 0; row < rows.size(); ++row)
            lines.push_back(name + L" row " + std::to_wstring(row + 1) + L": " + Joined(rows[row]) +
                            (selected[row] ? L"  selected" : L""));
    }
    return lines;
}

} // namespace runner
