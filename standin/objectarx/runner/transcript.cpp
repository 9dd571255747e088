// Writing the runner's transcript (format: docs/runner.md).
#include "transcript.h"
#include <windows.h>
#include <algorithm>
#include <cstdio>

namespace runner {
namespace {

// Each dialog result id with its name, searched in both directions: ButtonName goes from id to
// name and ButtonId from name to id; an id not in the table is written as its number.
const struct {
    int id;
    const wchar_t* name;
} kButtons[] = {
    {IDOK, L"IDOK"},       {IDCANCEL, L"IDCANCEL"}, {IDABORT, L"IDABORT"},       {IDRETRY, L"IDRETRY"},
    {IDIGNORE, L"IDIGNORE"}, {IDYES, L"IDYES"},     {IDNO, L"IDNO"},             {IDCLOSE, L"IDCLOSE"},
    {IDHELP, L"IDHELP"},   {IDTRYAGAIN, L"IDTRYAGAIN"}, {IDCONTINUE, L"IDCONTINUE"},
};

// Only the exact values listed get a name, so a value holding any other bits as well is written as
// "MB_?".
std::wstring ButtonsName(UINT buttons)
{
    switch (buttons) {
    case MB_OK: return L"MB_OK";
    case MB_OKCANCEL: return L"MB_OKCANCEL";
    case MB_ABORTRETRYIGNORE: return L"MB_ABORTRETRYIGNORE";
    case MB_YESNOCANCEL: return L"MB_YESNOCANCEL";
    case MB_YESNO: return L"MB_YESNO";
    case MB_RETRYCANCEL: return L"MB_RETRYCANCEL";
    case MB_CANCELTRYCONTINUE: return L"MB_CANCELTRYCONTINUE";
    default: return L"MB_?";
    }
}

// An empty result means no icon word; FlushModal then adds nothing after the buttons' name.
std::wstring IconName(UINT icon)
{
    switch (icon) {
    case MB_ICONINFORMATION: return L"MB_ICONINFORMATION";
    case MB_ICONQUESTION: return L"MB_ICONQUESTION";
    case MB_ICONWARNING: return L"MB_ICONWARNING";
    case MB_ICONERROR: return L"MB_ICONERROR";
    default: return L"";
    }
}

// Keeps a text on one transcript line: each newline becomes the two characters backslash and n,
// and carriage returns are dropped, so "a\r\nb" is written as a\nb.
std::wstring OneLine(const std::wstring& text)
{
    std::wstring out;
    for (wchar_t c : text) {
        if (c == L'\n')
            out += L"\\n";
        else if (c == L'\r')
            continue;
        else
            out += c;
    }
    return out;
}

// Needs at <= text.size() so that the unsigned subtraction cannot wrap. The comparison is ordinal
// and ignores case, so "C:\Bin" matches "c:\bin".
bool StartsWithNoCase(const std::wstring& text, size_t at, const std::wstring& prefix)
{
    return text.size() - at >= prefix.size() &&
           CompareStringOrdinal(text.c_str() + at, static_cast<int>(prefix.size()), prefix.c_str(),
                                static_cast<int>(prefix.size()), TRUE) == CSTR_EQUAL;
}

} // namespace

// "0x" alone is not taken as hex, since hex needs more than two characters; it is read as decimal
// and fails at the 'x'. An empty text fails at once, and "0x1F" gives 31.
bool ParseNumber(const std::wstring& text, unsigned long long min, unsigned long long max, unsigned long long& value)
{
    bool hex = text.size() > 2 && text[0] == L'0' && (text[1] == L'x' || text[1] == L'X');
    size_t start = hex ? 2 : 0;
    if (text.size() <= start)
        return false;
    unsigned long long base = hex ? 16 : 10, result = 0;
    for (size_t i = start; i < text.size(); ++i) {
        wchar_t c = text[i];
        unsigned digit;
        if (c >= L'0' && c <= L'9')
            digit = static_cast<unsigned>(c - L'0');
        else if (hex && c >= L'a' && c <= L'f')
            digit = static_cast<unsigned>(c - L'a' + 10);
        else if (hex && c >= L'A' && c <= L'F')
            digit = static_cast<unsigned>(c - L'A' + 10);
        else
            return false;
        // result * base + digit stays within max exactly when result <= (max - digit) / base. With
        // max 0xFFFF and "65536": at the last digit result is 6553, (65535 - 6) / 10 is 6552, so
        // it fails. Testing digit > max first keeps max - digit from wrapping.
        if (digit > max || result > (max - digit) / base)   // above max, overflow included
            return false;
        result = result * base + digit;
    }
    // The minimum is tested only on the whole number, since a prefix of a valid number may lie
    // below it.
    if (result < min)
        return false;
    value = result;
    return true;
}

std::wstring ButtonName(int id)
{
    for (const auto& button : kButtons)
        if (button.id == id)
            return button.name;
    return std::to_wstring(id);
}

int ButtonId(const std::wstring& name)
{
    // Names match without regard to case, so "idok" gives IDOK. A name that is neither a button
    // nor a number in range gives 0, which min 1 keeps from ever being a parsed id.
    for (const auto& button : kButtons)
        if (lstrcmpiW(button.name, name.c_str()) == 0)
            return button.id;
    // A control id: 1 to 65535 (WM_COMMAND carries 16 bits), decimal or 0x hex.
    unsigned long long value = 0;
    return ParseNumber(name, 1, 0xFFFF, value) ? static_cast<int>(value) : 0;
}

void Transcript::AddPathVariable(const std::wstring& name, const std::wstring& folder)
{
    std::wstring path = folder;
    // Trailing separators go, but the path never drops below three characters, so "C:\" keeps its
    // backslash, while "C:\out\bin\" becomes "C:\out\bin".
    while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/'))
        path.pop_back();
    // An empty folder is skipped, since an empty prefix would match at every position of every
    // text.
    if (!path.empty())
        m_pathVariables.emplace_back(L"${" + name + L"}", path);
}

std::wstring Transcript::StablePaths(std::wstring text) const
{
    // Longest folders first, so that ${BIN} wins over a folder above it.
    auto variables = m_pathVariables;
    // Sorted on a copy, leaving the registration order as it is. With ${ROOT} for C:\w and ${BIN}
    // for C:\w\bin, "C:\w\bin\x.dll" becomes ${BIN}\x.dll rather than ${ROOT}\bin\x.dll.
    std::sort(variables.begin(), variables.end(),
              [](const auto& a, const auto& b) { return a.second.size() > b.second.size(); });
    for (const auto& variable : variables) {
        for (size_t at = 0; at < text.size();) {
            if (StartsWithNoCase(text, at, variable.second)) {
                text.replace(at, variable.second.size(), variable.first);
                // Scanning resumes after the inserted name, so the replacement text is not
                // searched again by this variable.
                at += variable.first.size();
            } else {
                ++at;
            }
        }
    }
    return text;
}

void Transcript::Write(const std::wstring& line)
{
    // Lines written through Write count for the step's "expect"; headings use WriteOut alone and
    // do not.
    m_stepLines.push_back(line);
    WriteOut(line);
}

void Transcript::WriteOut(const std::wstring& line)
{
    std::wstring text = line + L"\n";
    // Two passes: the first call gives the UTF-8 byte length, the second fills a buffer of that
    // size. The text is never empty because of the added newline.
    int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                     nullptr);
    std::string bytes(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &bytes[0], length, nullptr, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), m_output);
    // Flushed after each line, so the file holds every line written so far even if the runner
    // stops abruptly.
    fflush(m_output);
}

void Transcript::Step(const std::wstring& scriptLine)
{
    // The step's lines restart here, so StepLines begins with the "> " line itself.
    m_stepLines.clear();
    Write(L"> " + scriptLine);
}

void Transcript::Heading(const std::wstring& text)
{
    // Pending partial output is written first so that it stays above the heading it came before.
    FlushOutput();
    WriteOut(L"");
    WriteOut(L"## " + StablePaths(OneLine(text)));
}

void Transcript::Line(const wchar_t* kind, const std::wstring& text)
{
    // Flushing first keeps partial output ahead of this event. The kind is padded or cut to six
    // characters: "box" becomes "box   ", and "dialog" fits exactly.
    FlushOutput();
    std::wstring padded = kind;
    padded.resize(6, L' ');
    Write(L"  " + padded + L" " + StablePaths(OneLine(text)));
}

void Transcript::Output(const std::wstring& text)
{
    // Pieces are joined until a newline: "abc" and then "d\nef" write "  out    abcd" and keep
    // "ef" waiting.
    m_partialOutput += text;
    size_t newline;
    while ((newline = m_partialOutput.find(L'\n')) != std::wstring::npos) {
        std::wstring line = m_partialOutput.substr(0, newline);
        m_partialOutput.erase(0, newline + 1);
        std::wstring padded = L"out";
        padded.resize(6, L' ');
        Write(L"  " + padded + L" " + StablePaths(OneLine(line)));
    }
}

void Transcript::FlushOutput()
{
    if (m_partialOutput.empty())
        return;
    std::wstring rest;
    // Swapping empties the buffer before Output appends to it again; the added newline makes
    // Output write the rest as one line.
    rest.swap(m_partialOutput);
    Output(rest + L"\n");
}

void Transcript::FlushModal(const uidriver::ModalDriver& driver, const DialogWatcher& watcher)
{
    // Boxes and dialogs in the order they came up. A box is written once it
    // is gone, with the button that closed it (while it is open, say when an
    // event inside its modal loop asks for a flush, its result is not known
    // yet); what came up after it waits for it.
    const auto& boxes = driver.MessageBoxes();
    const auto& dialogs = driver.Dialogs();
    // The boxes and the dialogs are merged by their sequence numbers. The seen counters persist
    // across calls, so each entry is written once.
    while (m_boxesSeen < boxes.size() || m_dialogsSeen < dialogs.size()) {
        // A box goes first when no dialogs are left or it came up earlier; with both lists left
        // and equal numbers, the dialog goes first.
        bool boxFirst = m_dialogsSeen == dialogs.size() ||
                        (m_boxesSeen < boxes.size() && boxes[m_boxesSeen].sequence < dialogs[m_dialogsSeen].sequence);
        if (!boxFirst) {
            const uidriver::DialogSeen& dialog = dialogs[m_dialogsSeen++];
            Line(L"dialog", DialogName(dialog.caption, dialog.templateId, dialog.templateModule) +
                                (dialog.answeredByTimeout ? L" -> closed (no action given)" : L""));
            continue;
        }
        const uidriver::MessageBoxSeen& box = boxes[m_boxesSeen];
        // An open box stops the merge without being counted, so it and everything after it are
        // retried on the next call.
        if (!box.closed)
            break;
        ++m_boxesSeen;
        std::wstring style = ButtonsName(box.buttons);
        std::wstring icon = IconName(box.icon);
        if (!icon.empty())
            style += L" " + icon;
        // An answer of 0 is written as closed without a button; any other answer is written by its
        // name through ButtonName.
        Line(L"box", box.caption + L" | " + box.text + L" | " + style + L" -> " +
                         (box.answer ? ButtonName(box.answer) : std::wstring(L"closed without a button")) +
                         (box.answeredByTimeout ? L" (no answer given)" : L""));
    }
    // Dialogs that ended unseen are written after the merged ones, each once, tracked by their own
    // counter.
    const auto& unseen = watcher.EndedUnseen();
    for (; m_unseenSeen < unseen.size(); ++m_unseenSeen)
        Line(L"dialog", unseen[m_unseenSeen] + L" -> ended by itself");
}

void Transcript::Error(const std::wstring& text)
{
    // Counted before the line is written; Errors() gives the total over the whole run.
    ++m_errors;
    Line(L"error", text);
}

} // namespace runner
