// The stand-in's check-in dialog, built from an in-memory template.
#include "checkin_dialog.h"

#include <vector>

#include "common.h"

namespace vaultsim {
namespace {

// Appends the words of a DLGTEMPLATE or DLGITEMTEMPLATE field.
void PutWord(std::vector<WORD>& out, WORD word) { out.push_back(word); }
// Low word first, the order the template expects.
void PutDword(std::vector<WORD>& out, DWORD value)
{
    out.push_back(LOWORD(value));
    out.push_back(HIWORD(value));
}
void PutText(std::vector<WORD>& out, const std::wstring& text)
{
    for (wchar_t ch : text)
        out.push_back(static_cast<WORD>(ch));
    out.push_back(0);
}
// The buffer counts WORDs, so an odd count means the next item would not start on the DWORD
// boundary that DLGITEMTEMPLATE requires.
void AlignDword(std::vector<WORD>& out)
{
    if (out.size() % 2 != 0)
        out.push_back(0);
}

// One control: style, position and size in dialog units, id, a predefined
// class (0x0080 button, 0x0081 edit, 0x0082 static) and its text.
void PutItem(std::vector<WORD>& out, DWORD style, short x, short y, short cx, short cy, WORD id, WORD cls,
             const std::wstring& text)
{
    AlignDword(out);
    PutDword(out, style | WS_CHILD | WS_VISIBLE);
    PutDword(out, 0);   // extended style
    PutWord(out, static_cast<WORD>(x));
    PutWord(out, static_cast<WORD>(y));
    PutWord(out, static_cast<WORD>(cx));
    PutWord(out, static_cast<WORD>(cy));
    PutWord(out, id);
    // 0xFFFF followed by an ordinal names a predefined class instead of a class name string.
    PutWord(out, 0xFFFF);
    PutWord(out, cls);
    PutText(out, text);
    PutWord(out, 0);   // no creation data
}

// A classic DLGTEMPLATE: style, extended style, item count, position and size, menu, class and
// title, then, because of DS_SETFONT, the point size and face name.
std::vector<WORD> BuildTemplate(const std::wstring& caption)
{
    std::vector<WORD> out;
    PutDword(out, DS_MODALFRAME | DS_SETFONT | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU);
    PutDword(out, 0);
    // Must equal the number of PutItem calls below, since the system reads exactly this many
    // items.
    PutWord(out, 4);   // items
    PutWord(out, 0);
    PutWord(out, 0);
    PutWord(out, 220);
    PutWord(out, 70);
    PutWord(out, 0);   // no menu
    PutWord(out, 0);   // the dialog class
    PutText(out, caption);
    PutWord(out, 8);
    PutText(out, L"MS Shell Dlg");
    PutItem(out, SS_LEFT, 7, 7, 206, 9, 0xFFFF, 0x0082, L"Comment:");
    PutItem(out, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 7, 18, 206, 14, vaultstandin::kCheckInCommentEdit, 0x0081, L"");
    PutItem(out, BS_DEFPUSHBUTTON | WS_TABSTOP, 109, 46, 50, 14, IDOK, 0x0080, L"OK");
    PutItem(out, BS_PUSHBUTTON | WS_TABSTOP, 163, 46, 50, 14, IDCANCEL, 0x0080, L"Cancel");
    return out;
}

struct DialogState {
    std::wstring comment;
    bool accepted = false;
};

INT_PTR CALLBACK CheckInProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: {
        // The DialogState pointer passed to DialogBoxIndirectParamW is kept in DWLP_USER for
        // WM_COMMAND; it stays valid because AskCheckInComment waits in the modal call.
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        const auto* state = reinterpret_cast<DialogState*>(lParam);
        SetDlgItemTextW(dialog, vaultstandin::kCheckInCommentEdit, state->comment.c_str());
        return TRUE;
    }
    case WM_COMMAND: {
        auto* state = reinterpret_cast<DialogState*>(GetWindowLongPtrW(dialog, DWLP_USER));
        const WORD id = LOWORD(wParam);
        if (id == IDOK && state != nullptr) {
            const int length = GetWindowTextLengthW(GetDlgItem(dialog, vaultstandin::kCheckInCommentEdit));
            std::wstring text(static_cast<size_t>(length) + 1, L'\0');
            GetDlgItemTextW(dialog, vaultstandin::kCheckInCommentEdit, &text[0], length + 1);
            // Trimmed to the length measured before reading, which drops the terminator slot.
            text.resize(static_cast<size_t>(length));
            state->comment = text;
            state->accepted = true;
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        // Escape and the close box also arrive as IDCANCEL.
        if (id == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    }
    default:
        return FALSE;
    }
}

} // namespace

// Returns true and replaces comment only when OK was pressed; Cancel, any other end, or a failed
// dialog (-1) leaves comment as it was and returns false.
bool AskCheckInComment(HWND owner, const std::wstring& fileName, std::wstring& comment)
{
    const std::vector<WORD> dialogTemplate = BuildTemplate(L"Check in " + fileName);
    DialogState state;
    state.comment = comment;
    const INT_PTR result =
        DialogBoxIndirectParamW(g_module, reinterpret_cast<const DLGTEMPLATE*>(dialogTemplate.data()), owner,
                                CheckInProc, reinterpret_cast<LPARAM>(&state));
    // accepted is checked as well, because EndDialog(IDOK) from outside the procedure, as a test
    // action may call, gives IDOK without the edit being read.
    if (result != IDOK || !state.accepted)
        return false;
    comment = state.comment;
    return true;
}

} // namespace vaultsim
