// Plays a runner script against the stand-in host (format: docs/runner.md).
#include "script.h"
#include <windows.h>
#include <shlwapi.h>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include "arxheaders.h"
#include "standin/host_control.h"
#include "dialog_controls.h"
#include "drawing_actions.h"
#include "status_window.h"
#include "vault_standin_control.h"

namespace runner {
namespace {

// Strips blanks, tabs, CR and LF from both ends. An all-blank text gives an empty string.
std::wstring Trim(const std::wstring& text)
{
    size_t begin = text.find_first_not_of(L" \t\r\n");
    if (begin == std::wstring::npos)
        return std::wstring();
    size_t end = text.find_last_not_of(L" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

// Blank-separated words; a word that starts with a double quote runs to the
// next double quote and may hold blanks. False for a quote left open.
bool SplitWords(const std::wstring& text, std::vector<std::wstring>& words)
{
    words.clear();
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == L' ' || text[i] == L'\t') {
            ++i;
            continue;
        }
        std::wstring word;
        // A quoted word loses its quotes and ends right after the closing quote. So "a b"c yields
        // the word a b followed by a separate word c.
        if (text[i] == L'"') {
            size_t close = text.find(L'"', i + 1);
            if (close == std::wstring::npos)
                return false;
            word = text.substr(i + 1, close - i - 1);
            i = close + 1;
        } else {
            // A quote in the middle of an unquoted word is an ordinary character; only a leading
            // quote starts a quoted word.
            for (; i < text.size() && text[i] != L' ' && text[i] != L'\t'; ++i)
                word += text[i];
        }
        // An empty quoted word "" still counts as a word.
        words.push_back(word);
    }
    return true;
}

// The text of an expect form: as written, or the inside of one quoted word.
std::wstring ExpectText(const std::wstring& rest)
{
    // Only a text that is exactly one quoted word loses its quotes. "a" "b" splits into two words,
    // so it is returned as written, quotes included.
    std::vector<std::wstring> words;
    if (rest.size() >= 2 && rest.front() == L'"' && rest.back() == L'"' && SplitWords(rest, words) &&
        words.size() == 1)
        return words[0];
    return rest;
}

std::vector<std::wstring> SplitAt(const std::wstring& text, wchar_t separator)
{
    // Each part is trimmed, and empty parts are kept. So "a;;b" gives {"a", "", "b"}, and an empty
    // text gives one empty part.
    std::vector<std::wstring> parts;
    size_t start = 0;
    while (true) {
        size_t end = text.find(separator, start);
        parts.push_back(Trim(text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start)));
        if (end == std::wstring::npos)
            return parts;
        start = end + 1;
    }
}

// "vault apply" text on one line: "\n" outside '...' and "..." strings ends
// a statement line (inside them it is the description's own escape).
std::wstring StatementLines(const std::wstring& text)
{
    std::wstring out;
    wchar_t quote = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        wchar_t c = text[i];
        // Inside a double-quoted string, a backslash and the character after it are copied as they
        // are. An escaped quote therefore does not close the string, and \n stays an escape.
        if (quote == L'"' && c == L'\\' && i + 1 < text.size()) {
            out += c;
            out += text[++i];
            continue;
        }
        if (quote && c == quote) {
            quote = 0;
        } else if (!quote && (c == L'"' || c == L'\'') && (i == 0 || text[i - 1] == L' ' || text[i - 1] == L'=')) {
            // A quote opens a string only at the start, after a blank, or after '='. An apostrophe
            // inside a word is therefore plain text.
            quote = c;
        } else if (!quote && c == L'\\' && i + 1 < text.size() && text[i + 1] == L'n') {
            // Outside strings, the two characters backslash and n become one real line break. For
            // example, a=1\nb=2 becomes two statement lines.
            out += L'\n';
            ++i;
            continue;
        }
        // The quote characters themselves are copied too; only the quote state changes.
        out += c;
    }
    return out;
}

// The folder keeps its trailing separator, so C:\a\b.txt gives C:\a\. ScriptPath relies on this
// when it joins a relative path to the folder. A bare name gives an empty folder.
std::wstring FolderOf(const std::wstring& path)
{
    size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

// A path with no separator is returned whole.
std::wstring FileNameOf(const std::wstring& path)
{
    size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// Falls back to the path as given when GetFullPathNameW fails. It also falls back when the result
// does not fit, because a return at least the buffer's size is the size needed, not a length.
std::wstring FullPath(const std::wstring& path)
{
    wchar_t buffer[MAX_PATH * 4];
    DWORD length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(std::size(buffer)), buffer, nullptr);
    return length > 0 && length < std::size(buffer) ? std::wstring(buffer) : path;
}

// Creates each ancestor in turn. The search starts at index 3 to step over a drive root such as
// C:\. Failures, for example for folders that already exist, are not checked; the last call
// creates the folder itself.
void CreateFolders(const std::wstring& folder)
{
    for (size_t at = folder.find_first_of(L"\\/", 3); at != std::wstring::npos;
         at = folder.find_first_of(L"\\/", at + 1))
        CreateDirectoryW(folder.substr(0, at).c_str(), nullptr);
    CreateDirectoryW(folder.c_str(), nullptr);
}

// Deletes files and subfolders depth first, then the folder itself. Return values are not checked,
// so the caller hears nothing about anything that stays behind.
void DeleteTree(const std::wstring& folder)
{
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = found.cFileName;
            if (name == L"." || name == L"..")
                continue;
            std::wstring path = folder + L"\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                DeleteTree(path);
            else
                DeleteFileW(path.c_str());
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    RemoveDirectoryW(folder.c_str());
}

// Missing covers any failure to open the file, not only a file that does not exist.
enum class ReadResult { Ok, Missing, NotUtf8 };

// The file as UTF-8 text (a UTF-8 byte order mark is skipped); `problem`
// tells what is wrong with it otherwise.
ReadResult ReadUtf8File(const std::wstring& path, std::wstring& text, std::wstring& problem)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        problem = L"cannot read the script " + path + L" (error " + std::to_wstring(GetLastError()) + L")";
        return ReadResult::Missing;
    }
    std::string bytes;
    char buffer[16384];
    DWORD read = 0;
    // Reads 16 KB at a time until ReadFile fails or reports zero bytes at the end of the file.
    while (ReadFile(file, buffer, sizeof(buffer), &read, nullptr) && read > 0)
        bytes.append(buffer, read);
    CloseHandle(file);
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
        bytes.erase(0, 3);
    text.clear();
    // An empty file, or one holding only a byte order mark, is a valid empty script.
    if (bytes.empty())
        return ReadResult::Ok;
    // With MB_ERR_INVALID_CHARS, the size query returns 0 for any invalid sequence. The decode at
    // the end can then run without the flag.
    int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()),
                                     nullptr, 0);
    // NUL bytes decode without error, so they are rejected separately.
    if (length <= 0 || bytes.find('\0') != std::string::npos) {
        // Name the first line that does not decode.
        size_t lineStart = 0;
        int line = 1;
        // at runs one past the end so that the last line, which has no newline after it, is
        // checked too. If the third line holds a bad sequence, the loop breaks with line = 3.
        for (size_t at = 0; at <= bytes.size(); ++at) {
            if (at == bytes.size() || bytes[at] == '\n') {
                std::string piece = bytes.substr(lineStart, at - lineStart);
                // Each line is decoded on its own. In UTF-8 the '\n' byte is never part of a
                // multi-byte sequence, so splitting at it cannot cut a valid character in two.
                if (piece.find('\0') != std::string::npos ||
                    (!piece.empty() && MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, piece.data(),
                                                           static_cast<int>(piece.size()), nullptr, 0) <= 0))
                    break;
                lineStart = at + 1;
                ++line;
            }
        }
        problem = L"the script " + path + L" is not UTF-8 text (line " + std::to_wstring(line) + L")";
        return ReadResult::NotUtf8;
    }
    text.assign(static_cast<size_t>(length), L'\0');
    // length came from decoding the same bytes, so the buffer holds the whole text exactly.
    MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), &text[0], length);
    return ReadResult::Ok;
}

// Tries every start position with an ordinal compare of exactly part.size() characters, optionally
// ignoring case. An empty part matches any line, and a part longer than the line matches none.
bool Contains(const std::wstring& text, const std::wstring& part, bool ignoreCase)
{
    if (part.empty())
        return true;
    for (size_t at = 0; at + part.size() <= text.size(); ++at)
        if (CompareStringOrdinal(text.c_str() + at, static_cast<int>(part.size()), part.c_str(),
                                 static_cast<int>(part.size()), ignoreCase ? TRUE : FALSE) == CSTR_EQUAL)
            return true;
    return false;
}

bool IsExpectForm(const std::wstring& action)
{
    // These forms look at the lines of the step before. They never become "the step before"
    // themselves.
    return action == L"expect" || action == L"expect-case" || action == L"expect-not" ||
           action == L"expect-order" || action == L"expect-count";
}

// True for the words of one operation of the dialog action: its name and the
// number of its arguments (the values are checked when it runs).
bool IsDialogOperation(const std::vector<std::wstring>& op)
{
    // op must not be empty; both callers skip empty parts before calling this.
    const std::wstring& name = op[0];
    // For example, "settext 1001" (which clears the text) and "settext 1001 abc" both pass, while
    // "select 1005" without a row and "show 1" do not.
    return ((name == L"click" || name == L"check" || name == L"uncheck") && op.size() == 2) ||
           (name == L"settext" && (op.size() == 2 || op.size() == 3)) || (name == L"select" && op.size() == 3) ||
           (name == L"show" && op.size() == 1);
}

// What is wrong with the shape of a step as written (its words before any
// variable is replaced): the number of arguments, or a word that must be one
// of a few. Empty when nothing is. Values (numbers, buttons, handles, paths)
// are checked when the step runs.
std::wstring ShapeProblem(const std::wstring& action, const std::wstring& rest, const std::vector<std::wstring>& words,
                          bool hasBlock)
{
    // min and max count the words after the action, and SIZE_MAX means there is no upper bound.
    // Actions missing from the table, such as echo and input, get no count check here.
    static const struct {
        const wchar_t* action;
        size_t min, max;
        const wchar_t* usage;
    } kShapes[] = {
        {L"load", 1, 1, L"load PATH"},
        {L"unload", 1, 1, L"unload NAME"},
        {L"command", 1, SIZE_MAX, L"command TEXT"},
        {L"answer", 1, 1, L"answer BUTTON"},
        {L"dialog", 1, SIZE_MAX, L"dialog OP [; OP]... | dialog none"},
        {L"new", 0, 0, L"new"},
        {L"open", 1, 2, L"open PATH [readonly]"},
        {L"activate", 1, 1, L"activate DRAWING"},
        {L"modify", 0, 1, L"modify [DRAWING]"},
        {L"event", 0, 1, L"event [DRAWING]"},
        {L"save", 0, 3, L"save [DRAWING] [as PATH]"},
        {L"close", 0, 2, L"close [DRAWING] [discard]"},
        {L"pump", 0, 1, L"pump [MS]"},
        {L"restart", 0, 0, L"restart"},
        {L"release", 1, 1, L"release N"},
        {L"journal", 1, 1, L"journal on|off|all"},
        {L"commands", 0, 1, L"commands [GROUP]"},
        {L"drawings", 0, 0, L"drawings"},
        {L"modules", 0, 0, L"modules"},
        {L"registrations", 0, 0, L"registrations"},
        {L"copy", 2, 2, L"copy SOURCE TARGET"},
        {L"set", 2, SIZE_MAX, L"set NAME VALUE"},
        {L"post", 2, 4, L"post WINDOW MSG [WPARAM [LPARAM]]"},
        {L"pick", 1, SIZE_MAX, L"pick HANDLE..."},
        {L"openfile", 1, 2, L"openfile PATH|cancel [FLAGS]"},
        {L"xrefs", 0, 1, L"xrefs [DRAWING]"},
        {L"attribute", 2, 3, L"attribute HANDLE TAG [DRAWING]"},
        {L"status", 0, 2, L"status [click ID | tick | close]"},
    };
    const size_t count = words.size();
    auto usage = [](const wchar_t* text) { return L"usage: " + std::wstring(text); };
    // A count outside the range returns at once, so the word tests below only run on steps whose
    // count already fits.
    for (const auto& shape : kShapes)
        if (action == shape.action && (count < shape.min || count > shape.max))
            return usage(shape.usage);
    // An action given no words gets an empty first word. That fails the on/off/all and sub-command
    // tests below wherever a word is required.
    const std::wstring first = count ? words[0] : std::wstring();
    if (action == L"open" && count == 2 && words[1] != L"readonly")
        return usage(L"open PATH [readonly]");
    if (action == L"journal" && first != L"on" && first != L"off" && first != L"all")
        return usage(L"journal on|off|all");
    if (action == L"status" && !(count == 0 || (first == L"click" && count == 2) ||
                                 ((first == L"tick" || first == L"close") && count == 1)))
        return usage(L"status [click ID | tick | close]");
    // count includes the sub-command word: "vault show PATH" is 2 words and "vault calls" is 1.
    // "vault apply <<END" is 2 words and passes on count alone.
    if (action == L"vault" && !((first == L"show" && count == 2) || (first == L"calls" && count == 1) ||
                                (first == L"apply" && (count > 1 || hasBlock))))
        return usage(L"vault show PATH | vault apply TEXT | vault apply <<END | vault calls");
    // words[3] is read only after count == 5 has held, because && stops at the first false test.
    if (action == L"registry" && !((first == L"set" && count == 5 && (words[3] == L"dword" || words[3] == L"sz")) ||
                                   ((first == L"delete" || first == L"get") && count == 3)))
        return usage(L"registry get KEY NAME | registry set KEY NAME dword|sz VALUE | registry delete KEY NAME");
    // Each ';'-separated part of the raw rest is one operation. Empty parts, such as after a
    // trailing ';', are skipped, but at least one operation must remain.
    if (action == L"dialog" && !(count == 1 && first == L"none")) {
        bool any = false;
        for (const std::wstring& part : SplitAt(rest, L';')) {
            std::vector<std::wstring> op;
            SplitWords(part, op);
            if (op.empty())
                continue;
            any = true;
            if (!IsDialogOperation(op))
                return L"unknown dialog operation: " + part;
        }
        if (!any)
            return L"dialog needs operations";
    }
    return std::wstring();
}

// Builds one listing line for a drawing: its title, then its file name, or "(never saved)" when
// fileName() is empty, then DBMOD and the flags. Active and current are tested separately because
// the MDI-active document and the current document can differ.
std::wstring DrawingLine(AcApDocument* document)
{
    AcApDocManager* manager = acDocManagerPtr();
    std::wstring line = document->docTitle();
    line += *document->fileName() ? L"  " + std::wstring(document->fileName()) : std::wstring(L"  (never saved)");
    line += L"  DBMOD " + std::to_wstring(acadhost::DrawingDbmod(document));
    if (document->isReadOnly())
        line += L"  read-only";
    if (manager->mdiActiveDocument() == document)
        line += L"  active";
    if (manager->curDocument() == document)
        line += L"  current";
    return line;
}

// Upper-case hex with a 0x prefix and no padding, so 273 prints as 0x111.
std::wstring Hex(unsigned long long value)
{
    wchar_t text[24];
    swprintf(text, 24, L"0x%llX", value);
    return text;
}

// Padded to eight hex digits, so every HRESULT prints at the same width.
std::wstring HresultText(HRESULT hr)
{
    wchar_t text[16];
    swprintf(text, 16, L"0x%08lX", static_cast<unsigned long>(hr));
    return text;
}

// ------------------------------------------------------------ registry

// HKCU or HKLM and a key below Software\Mirabond or Software\QuarvelStandIn:
// the only places a script may change.
bool RegistryKeyArg(const std::wstring& text, HKEY& root, std::wstring& key, std::wstring& problem)
{
    // Text with no backslash is all root name. Its key is empty, and an empty key then fails the
    // allowed-prefix test.
    size_t slash = text.find(L'\\');
    std::wstring rootName = text.substr(0, slash);
    if (lstrcmpiW(rootName.c_str(), L"HKCU") == 0 || lstrcmpiW(rootName.c_str(), L"HKEY_CURRENT_USER") == 0) {
        root = HKEY_CURRENT_USER;
    } else if (lstrcmpiW(rootName.c_str(), L"HKLM") == 0 ||
               lstrcmpiW(rootName.c_str(), L"HKEY_LOCAL_MACHINE") == 0) {
        root = HKEY_LOCAL_MACHINE;
    } else {
        problem = L"the key must start with HKCU\\ or HKLM\\: " + text;
        return false;
    }
    key = slash == std::wstring::npos ? std::wstring() : text.substr(slash + 1);
    bool allowed = false;
    // The prefix must be followed by the end of the key or by a backslash. A longer sibling name
    // that merely starts with an allowed name is refused.
    for (const wchar_t* below : {L"Software\\Mirabond", L"Software\\QuarvelStandIn"}) {
        size_t length = wcslen(below);
        if (key.size() >= length && CompareStringOrdinal(key.c_str(), static_cast<int>(length), below,
                                                         static_cast<int>(length), TRUE) == CSTR_EQUAL &&
            (key.size() == length || key[length] == L'\\'))
            allowed = true;
    }
    if (!allowed) {
        problem = L"a script may change only keys below Software\\Mirabond or Software\\QuarvelStandIn: " + text;
        return false;
    }
    // Doubled or trailing backslashes would mean an empty key name. key.back() is safe here
    // because an allowed key is at least as long as its prefix.
    if (key.find(L"\\\\") != std::wstring::npos || key.back() == L'\\') {
        problem = L"a key name is empty in " + text;
        return false;
    }
    return true;
}

std::wstring RootName(HKEY root)
{
    // Only the two roots that RegistryKeyArg accepts ever reach here.
    return root == HKEY_CURRENT_USER ? L"HKCU" : L"HKLM";
}

// ------------------------------------------------------------ windows

struct WindowSearch {
    // The host main window, whose child windows and owned windows are searched.
    HWND mainWnd;
    // Instance handles of the loaded modules. A window is collected only when its GWLP_HINSTANCE
    // is one of them.
    std::vector<HINSTANCE> modules;
    // The windows collected so far, in the order the enumerations visited them.
    std::vector<HWND> found;
};

std::wstring ClassNameOf(HWND window)
{
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return name;
}

std::wstring TextOf(HWND window)
{
    wchar_t text[512] = {};
    GetWindowTextW(window, text, 512);
    return text;
}

// Whole text ignoring case; a pattern ending in "*" matches any ending.
bool MatchesName(const std::wstring& name, const std::wstring& pattern)
{
    // For example, a pattern "Timer*" matches any name beginning with "timer" in any case, and a
    // lone "*" has length 0 and matches every name.
    if (!pattern.empty() && pattern.back() == L'*') {
        size_t length = pattern.size() - 1;
        return name.size() >= length && CompareStringOrdinal(name.c_str(), static_cast<int>(length), pattern.c_str(),
                                                             static_cast<int>(length), TRUE) == CSTR_EQUAL;
    }
    return lstrcmpiW(name.c_str(), pattern.c_str()) == 0;
}

BOOL CALLBACK CollectWindow(HWND window, LPARAM context)
{
    auto* search = reinterpret_cast<WindowSearch*>(context);
    HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(window, GWLP_HINSTANCE));
    if (std::find(search->modules.begin(), search->modules.end(), instance) != search->modules.end())
        search->found.push_back(window);
    // Always TRUE, so the enumeration visits every window.
    return TRUE;
}

BOOL CALLBACK CollectOwnedWindow(HWND window, LPARAM context)
{
    auto* search = reinterpret_cast<WindowSearch*>(context);
    // Walks the whole owner chain, so a window owned by a window that the main window owns also
    // counts. The window and all its descendants are then filtered by module.
    for (HWND owner = GetWindow(window, GW_OWNER); owner; owner = GetWindow(owner, GW_OWNER)) {
        if (owner == search->mainWnd) {
            CollectWindow(window, context);
            EnumChildWindows(window, CollectWindow, context);
            break;
        }
    }
    return TRUE;
}

} // namespace

// ------------------------------------------------------------ the runner

ScriptRunner::ScriptRunner(Options options) : m_options(std::move(options))
{
    m_transcript.SetOutput(m_options.output);
    // The script path is made absolute before its folder is taken. Relative paths in the script
    // then resolve against the script's folder, whatever the current folder is later.
    m_options.scriptPath = FullPath(m_options.scriptPath);
    m_scriptFolder = FolderOf(m_options.scriptPath);
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // The process id keeps runs that happen at the same time from sharing a work folder. The
    // folder is created only in Run, and removed at the end of Run.
    m_workFolder = std::wstring(temp) + L"acad-standin-runner-" + std::to_wstring(GetCurrentProcessId());
    std::wstring bin = m_options.binFolder;
    // Trailing separators are dropped, so ${BIN}\name never produces a doubled separator.
    while (!bin.empty() && (bin.back() == L'\\' || bin.back() == L'/'))
        bin.pop_back();
    m_variables[L"BIN"] = bin;
    // SCRIPT_DIR is the folder without its trailing separator, the same form as BIN and WORK; an
    // empty folder stays empty.
    std::wstring scriptDir = m_scriptFolder.substr(0, m_scriptFolder.size() ? m_scriptFolder.size() - 1 : 0);
    m_variables[L"SCRIPT_DIR"] = scriptDir;
    m_variables[L"WORK"] = m_workFolder;
    // --set values are applied last, so they can override BIN, SCRIPT_DIR and WORK for expansion.
    for (const auto& variable : m_options.variables)
        m_variables[variable.first] = variable.second;
    // The transcript learns these three paths under their names, using the values from before any
    // --set override.
    m_transcript.AddPathVariable(L"BIN", bin);
    m_transcript.AddPathVariable(L"SCRIPT_DIR", scriptDir);
    m_transcript.AddPathVariable(L"WORK", m_workFolder);
}

ScriptRunner::~ScriptRunner() = default;

const std::map<std::wstring, ScriptRunner::ActionFn>& ScriptRunner::Actions()
{
    // Built once, on first use. Several names share one handler, and that handler then switches on
    // step.action; a name missing here is refused by CheckSyntax before any step runs.
    static const std::map<std::wstring, ActionFn> actions = {
        {L"load", &ScriptRunner::ModuleAction},       {L"unload", &ScriptRunner::ModuleAction},
        {L"command", &ScriptRunner::CommandAction},   {L"answer", &ScriptRunner::CommandAction},
        {L"dialog", &ScriptRunner::CommandAction},    {L"input", &ScriptRunner::CommandAction},
        {L"new", &ScriptRunner::DrawingAction},       {L"open", &ScriptRunner::DrawingAction},
        {L"activate", &ScriptRunner::DrawingAction},  {L"modify", &ScriptRunner::DrawingAction},
        {L"event", &ScriptRunner::DrawingAction},     {L"save", &ScriptRunner::DrawingAction},
        {L"close", &ScriptRunner::DrawingAction},     {L"pump", &ScriptRunner::SessionAction},
        {L"restart", &ScriptRunner::SessionAction},   {L"release", &ScriptRunner::SessionAction},
        {L"journal", &ScriptRunner::SessionAction},   {L"commands", &ScriptRunner::ListingAction},
        {L"drawings", &ScriptRunner::ListingAction},  {L"modules", &ScriptRunner::ListingAction},
        {L"registrations", &ScriptRunner::ListingAction}, {L"copy", &ScriptRunner::ScriptAction},
        {L"set", &ScriptRunner::ScriptAction},        {L"echo", &ScriptRunner::ScriptAction},
        {L"expect", &ScriptRunner::ExpectAction},     {L"expect-case", &ScriptRunner::ExpectAction},
        {L"expect-not", &ScriptRunner::ExpectAction}, {L"expect-order", &ScriptRunner::ExpectAction},
        {L"expect-count", &ScriptRunner::ExpectAction}, {L"vault", &ScriptRunner::VaultAction},
        {L"registry", &ScriptRunner::RegistryAction}, {L"post", &ScriptRunner::PostAction},
        {L"select", &ScriptRunner::ContentAction},    {L"pick", &ScriptRunner::ContentAction},
        {L"rightclick", &ScriptRunner::ContentAction}, {L"openfile", &ScriptRunner::ContentAction},
        {L"xrefs", &ScriptRunner::ContentAction},     {L"attribute", &ScriptRunner::ContentAction},
        {L"status", &ScriptRunner::StatusAction},
    };
    return actions;
}

int ScriptRunner::ReadScript(std::vector<ScriptLine>& lines)
{
    std::wstring text, problem;
    ReadResult read = ReadUtf8File(m_options.scriptPath, text, problem);
    if (read != ReadResult::Ok) {
        m_transcript.Error(problem);
        return read == ReadResult::Missing ? kExitScriptMissing : kExitScriptNotUtf8;
    }
    std::vector<std::wstring> raw;
    size_t start = 0;
    // start <= size lets a text that ends in "\n" produce a final empty line, which is skipped
    // later as blank. raw keeps every physical line, so step numbers match the file's line
    // numbers.
    while (start <= text.size()) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos)
            end = text.size();
        std::wstring line = text.substr(start, end - start);
        // Lines ending in CRLF lose their CR here, before trimming.
        if (!line.empty() && line.back() == L'\r')
            line.pop_back();
        raw.push_back(line);
        start = end + 1;
    }
    for (size_t i = 0; i < raw.size(); ++i) {
        std::wstring line = Trim(raw[i]);
        ScriptLine step;
        step.number = static_cast<int>(i) + 1;
        // "## TEXT" heads a block of the script: the transcript shows it.
        if (line.compare(0, 2, L"##") == 0 && (line.size() == 2 || line[2] == L' ' || line[2] == L'\t')) {
            // "##" must be followed by a blank or end the line, so "##x" is an ordinary comment. A
            // heading with no text is dropped.
            step.heading = true;
            step.text = Trim(line.substr(2));
            if (!step.text.empty())
                lines.push_back(step);
            continue;
        }
        if (line.empty() || line[0] == L'#')
            continue;
        step.text = line;
        // "vault apply <<END": the lines up to one that reads END are its text.
        std::vector<std::wstring> words;
        // The marker is whatever follows "<<" and must not be empty. For example, "vault apply
        // <<END" collects the following lines up to one that trims to END.
        if (SplitWords(line, words) && words.size() == 3 && words[0] == L"vault" && words[1] == L"apply" &&
            words[2].size() > 2 && words[2].compare(0, 2, L"<<") == 0) {
            std::wstring marker = words[2].substr(2);
            size_t j = i + 1;
            // Lines are compared after trimming, so an indented end marker also closes the block.
            while (j < raw.size() && Trim(raw[j]) != marker)
                ++j;
            if (j == raw.size()) {
                m_transcript.Error(L"line " + std::to_wstring(step.number) + L": no line " + marker +
                                   L" ends the block");
                return kExitScriptSyntax;
            }
            step.hasBlock = true;
            // Block lines keep their own indentation and each gets a "\n". Setting i to j consumes
            // the marker line, so the outer loop resumes after it.
            for (size_t k = i + 1; k < j; ++k)
                step.block += raw[k] + L"\n";
            i = j;
        }
        lines.push_back(step);
    }
    // Syntax errors are reported for every line before the run is refused, not only for the first
    // one.
    return CheckSyntax(lines) ? kExitOk : kExitScriptSyntax;
}

// Mistakes that show in the script as written are found before anything runs.
bool ScriptRunner::CheckSyntax(const std::vector<ScriptLine>& lines)
{
    bool ok = true;
    for (const ScriptLine& line : lines) {
        if (line.heading)
            continue;
        // Records the error with the line number from the file and marks the whole check as
        // failed, without stopping the loop.
        auto problem = [&](const std::wstring& what) {
            m_transcript.Error(L"line " + std::to_wstring(line.number) + L": " + what);
            ok = false;
        };
        // Splits the action from the rest in the same way RunLine does, so both always see the
        // same action name.
        size_t space = line.text.find_first_of(L" \t");
        std::wstring action = line.text.substr(0, space);
        std::wstring rest = space == std::wstring::npos ? std::wstring() : Trim(line.text.substr(space));
        std::vector<std::wstring> words;
        if (!SplitWords(rest, words)) {
            problem(L"a quote is not closed: " + line.text);
            continue;
        }
        if (Actions().find(action) == Actions().end()) {
            problem(L"unknown action " + action);
            continue;
        }
        if (!IsExpectForm(action)) {
            // A variable may stand for several words or none: such a line's
            // shape is checked when it runs.
            std::wstring shape = rest.find(L"${") == std::wstring::npos ? ShapeProblem(action, rest, words, line.hasBlock)
                                                                       : std::wstring();
            if (!shape.empty())
                problem(shape);
            continue;
        }
        std::wstring text = ExpectText(rest);
        if (action == L"expect-count") {
            unsigned long long count = 0;
            size_t blank = rest.find_first_of(L" \t");
            if (words.empty() || !ParseNumber(words[0], 0, 1000000, count))
                problem(L"expect-count needs a count (0 to 1000000) and a text");
            // The text is whatever follows the count word. "expect-count 2 saved" gives count 2
            // and text saved, and one word alone leaves an empty text that is reported below.
            text = blank == std::wstring::npos ? std::wstring() : ExpectText(Trim(rest.substr(blank)));
        }
        if (text.empty()) {
            problem(action + L" needs a text");
        } else if (action == L"expect-order") {
            // Each '|'-separated part must be non-empty: "a || b" is refused here.
            for (const std::wstring& part : SplitAt(text, L'|'))
                if (part.empty())
                    problem(L"expect-order: a text between | is empty");
        }
    }
    return ok;
}

// Replaces each ${NAME} with its value; a "${" with no closing brace is copied as plain text.
// Values are inserted once and not scanned again, so a value holding ${X} stays literal. On the
// first unknown name it writes an error, sets ok to false and returns the input unchanged.
std::wstring ScriptRunner::Expand(const std::wstring& text, bool& ok)
{
    ok = true;
    std::wstring out;
    for (size_t i = 0; i < text.size();) {
        if (text.compare(i, 2, L"${") == 0) {
            size_t close = text.find(L'}', i + 2);
            if (close != std::wstring::npos) {
                std::wstring name = text.substr(i + 2, close - i - 2);
                auto found = m_variables.find(name);
                if (found == m_variables.end()) {
                    m_transcript.Error(L"unknown variable ${" + name + L"}");
                    ok = false;
                    return text;
                }
                out += found->second;
                i = close + 1;
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}

std::wstring ScriptRunner::ScriptPath(const std::wstring& path) const
{
    // An empty path stays empty, so FullPath never turns it into the current folder.
    if (path.empty())
        return path;
    // Relative paths are joined to the script's folder, which ends in a separator, and then made
    // absolute.
    return FullPath(PathIsRelativeW(path.c_str()) ? m_scriptFolder + path : path);
}

AcApDocument* ScriptRunner::DocumentArg(const std::wstring& name)
{
    // An empty name means the MDI-active drawing. A name is tried first as given (a title or a
    // path), then as a path relative to the script. An error is written whenever null is returned.
    if (name.empty()) {
        AcApDocument* active = acDocManagerPtr()->mdiActiveDocument();
        if (!active)
            m_transcript.Error(L"no drawing is open");
        return active;
    }
    AcApDocument* document = acadhost::FindDrawing(name.c_str());
    if (!document)
        document = acadhost::FindDrawing(ScriptPath(name).c_str());
    if (!document)
        m_transcript.Error(L"no open drawing " + name);
    return document;
}

bool ScriptRunner::ArgCount(const Step& step, size_t min, size_t max)
{
    if (step.args.size() >= min && step.args.size() <= max)
        return true;
    m_transcript.Error(L"wrong number of arguments for " + step.action);
    return false;
}

bool ScriptRunner::NumberArg(const std::wstring& text, unsigned long long min, unsigned long long max,
                             const wchar_t* what, unsigned long long& value)
{
    if (ParseNumber(text, min, max, value))
        return true;
    // For example, "pump: MS must be a number from 0 to 600000: x".
    m_transcript.Error(std::wstring(what) + L" must be a number from " + std::to_wstring(min) + L" to " +
                       std::to_wstring(max) + L": " + text);
    return false;
}

int ScriptRunner::Run()
{
    std::vector<ScriptLine> lines;
    int readResult = ReadScript(lines);
    // Read and syntax errors end the run before the work folder is made, COM is started, or the
    // host starts.
    if (readResult != kExitOk)
        return readResult;
    CreateFolders(m_workFolder);
    // The result is kept so that CoUninitialize is called only after a successful call.
    HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // The driver and the watcher are made before the listeners below, because both lambdas use
    // them.
    m_driver = std::make_unique<uidriver::ModalDriver>(m_options.modalTimeoutMs);
    m_watcher = std::make_unique<DialogWatcher>();
    // Host events, the stand-in vault client's calls ("journal all") and modal
    // windows are written in the order they happened: whatever came before an
    // event is written before it.
    m_driver->OnWindowSeen([this] {
        // Pending modal windows are written first, then vault calls, so that events come after
        // whatever happened before them.
        m_transcript.FlushModal(*m_driver, *m_watcher);
        WriteVaultCalls();
    });
    // The host's events are routed by kind. HostCall lines appear only after "journal on" or
    // "journal all".
    acadhost::SetEventListener([this](acadhost::EventKind kind, const std::wstring& text) {
        m_transcript.FlushModal(*m_driver, *m_watcher);
        WriteVaultCalls();
        switch (kind) {
        case acadhost::EventKind::HostCall:
            // Prompts show as command-line output; the runner's own calls are not shown.
            if (m_showCalls && !m_ownHostCall && text.compare(0, 11, L"acedPrompt(") != 0)
                m_transcript.Line(L"call", text);
            // m_ownHostCall hides calls the runner makes itself, such as looking up the main
            // window in PostAction.
            break;
        case acadhost::EventKind::Output:
            m_transcript.Output(text);
            break;
        case acadhost::EventKind::Command:
            m_transcript.Line(L"cmd", text);
            break;
        case acadhost::EventKind::Info:
            m_transcript.Line(L"note", text);
            break;
        }
    });

    // The first step is the runner's own header line. Its later lines, the startup output, become
    // the lines that the first expect forms look at.
    m_transcript.Step(L"# runner: " + FileNameOf(m_options.scriptPath));
    // A vault description that does not load leaves the script nothing to work on.
    m_stopped = !ConnectVault();
    // The journal entries made during startup are the first range that "vault calls" shows.
    m_callsBegin = VaultJournalCount();
    acadhost::Start();
    acadhost::LoadStartupModules();
    AfterStep();
    m_callsEnd = VaultJournalCount();
    // begin() + 1 leaves out the step's own line, exactly as RunLine does.
    m_lastStepLines.assign(m_transcript.StepLines().begin() + 1, m_transcript.StepLines().end());

    // m_stopped can also be set part way through the run by MissingWithoutVault; the remaining
    // lines are then skipped.
    for (const ScriptLine& line : lines) {
        if (m_stopped)
            break;
        RunLine(line);
    }

    m_transcript.Step(L"# end of script");
    // Stopping the host gets its own step, so shutdown output is written under "# end of script".
    acadhost::Stop();
    AfterStep();
    // The listener is removed before the driver and the watcher it uses are destroyed.
    acadhost::SetEventListener(nullptr);
    // What the stand-in vault client made for this run, and the registry
    // values the script changed, go back to how they were.
    if (m_vault) {
        // An exception from Reset is swallowed, so the registry is still restored and the work
        // folder still deleted.
        try {
            m_vault->Reset();
        } catch (const std::exception&) {
        }
        m_vault.reset();
    }
    RestoreRegistry();
    // Destroying the watcher removes its hook before the driver goes.
    m_watcher.reset();
    m_driver.reset();
    if (SUCCEEDED(com))
        CoUninitialize();
    // The work folder is deleted only after the host has stopped and COM has been released.
    DeleteTree(m_workFolder);
    m_transcript.Line(L"result", m_transcript.Errors() == 0 ? std::wstring(L"ok")
                                                            : std::to_wstring(m_transcript.Errors()) + L" error(s)");
    // Any error written during the run, syntax errors aside, gives kExitStepFailed.
    return m_transcript.Errors() == 0 ? kExitOk : kExitStepFailed;
}

void ScriptRunner::AfterStep()
{
    // Pending modal windows first, then vault calls, then the command-line output held back during
    // the step.
    m_transcript.FlushModal(*m_driver, *m_watcher);
    WriteVaultCalls();
    m_transcript.FlushOutput();
}

void ScriptRunner::RunLine(const ScriptLine& scriptLine)
{
    if (scriptLine.heading) {
        // Not a step: the expect forms after it still look at the step before.
        AfterStep();
        m_transcript.Heading(scriptLine.text);
        return;
    }
    Step step;
    step.line = scriptLine.text;
    size_t space = step.line.find_first_of(L" \t");
    step.action = step.line.substr(0, space);
    // The rest is taken from the unexpanded line, so "vault calls" is recognised as written.
    std::wstring rawRest = space == std::wstring::npos ? std::wstring() : Trim(step.line.substr(space));
    bool isExpect = IsExpectForm(step.action);
    // "vault calls" reads the range of the step before, so running it must not move that range.
    bool isCalls = step.action == L"vault" && rawRest == L"calls";
    // Only ordinary steps need the journal's size at their start; expect forms and "vault calls"
    // skip the call.
    long journalAtStart = isExpect || isCalls ? 0 : VaultJournalCount();
    // The step's line is written before expansion, so the transcript shows ${NAME} as it was
    // written.
    m_transcript.Step(step.line);
    bool expanded = true;
    step.rest = Expand(rawRest, expanded);
    if (expanded && scriptLine.hasBlock) {
        step.hasBlock = true;
        step.block = Expand(scriptLine.block, expanded);
    }
    // Words are split only after expansion, so a variable may supply several words or quotes.
    if (expanded && !SplitWords(step.rest, step.args)) {
        m_transcript.Error(L"a quote is not closed: " + step.rest);
        expanded = false;
    }
    if (expanded) {
        auto found = Actions().find(step.action);
        if (found == Actions().end())
            m_transcript.Error(L"unknown action " + step.action);
        else
            (this->*found->second)(step);
    }
    if (isExpect)
        return;   // the lines looked at stay those of the step before
    AfterStep();
    // The step's own line is not among the lines an expect looks at.
    m_lastStepLines.assign(m_transcript.StepLines().begin() + 1, m_transcript.StepLines().end());
    // The vault-call range becomes the journal entries added while this step ran.
    if (!isCalls) {
        m_callsBegin = journalAtStart;
        m_callsEnd = VaultJournalCount();
    }
}

// ------------------------------------------------------------ modules

void ScriptRunner::ModuleAction(Step& step)
{
    if (!ArgCount(step, 1, 1))
        return;
    const std::wstring& name = step.args[0];
    if (step.action == L"load") {
        int result = 0;
        // Relative module paths resolve against the script's folder.
        std::wstring path = ScriptPath(name);
        if (!acadhost::LoadArx(path.c_str(), &result))
            m_transcript.Error(L"the module was not loaded: " + path);
        return;
    }
    HMODULE module = nullptr;
    // A module matches on its file name alone or on its full path. When several match, the last
    // one in the list wins.
    for (HMODULE loaded : acadhost::LoadedModules()) {
        std::wstring path = acadhost::ModulePath(loaded);
        if (lstrcmpiW(FileNameOf(path).c_str(), name.c_str()) == 0 ||
            lstrcmpiW(path.c_str(), ScriptPath(name).c_str()) == 0)
            module = loaded;
    }
    // A locked application is reported rather than unloaded.
    if (!module)
        m_transcript.Error(L"no loaded module " + name);
    else if (!acadhost::IsApplicationUnlocked(module))
        m_transcript.Error(L"the application is locked: the host does not unload it");
    else
        acadhost::UnloadArx(module);
}

// ------------------------------------------------------------ command line and modal windows

void ScriptRunner::CommandAction(Step& step)
{
    if (step.action == L"command") {
        // The whole rest, blanks included, goes to the command line. Only its first word is named
        // when the host does not know the command.
        if (step.rest.empty())
            m_transcript.Error(L"command needs the text to type");
        else if (!acadhost::RunCommandLine(step.rest.c_str()))
            m_transcript.Error(L"the host does not know the command " + step.args[0]);
    } else if (step.action == L"input") {
        // Input is queued exactly as written, with no check that it is empty.
        acadhost::QueueInput(step.rest.c_str());
    } else if (step.action == L"answer") {
        if (!ArgCount(step, 1, 1))
            return;
        // ButtonId returns 0 for a name or number it does not know.
        int id = ButtonId(step.args[0]);
        if (!id)
            m_transcript.Error(L"unknown button " + step.args[0]);
        else
            m_driver->AnswerMessageBox(id);
    } else if (step.rest == L"none") {
        // A dialog that ends by itself (a frame that only owns what runs inside it).
        m_driver->HandleDialog([this](HWND) { m_transcript.FlushModal(*m_driver, *m_watcher); });
    } else {
        // dialog OP [; OP]...: click ID, settext ID TEXT, check ID, uncheck ID,
        // select ID ROW, show.
        std::vector<std::vector<std::wstring>> operations;
        // Every operation is checked before any of them is handed to the driver. One bad operation
        // means none run.
        for (const std::wstring& part : SplitAt(step.rest, L';')) {
            std::vector<std::wstring> words;
            SplitWords(part, words);
            if (words.empty())
                continue;
            const std::wstring& op = words[0];
            if (!IsDialogOperation(words)) {
                m_transcript.Error(L"unknown dialog operation: " + part);
                return;
            }
            unsigned long long row = 0;
            // Rows are 1-based in the script, from 1 to 100000.
            if (op == L"select" && !NumberArg(words[2], 1, 100000, L"dialog select: ROW", row))
                return;
            // Every operation except show has its control id at words[1].
            if (op != L"show" && !ButtonId(words[1])) {
                m_transcript.Error(L"unknown control id " + words[1] + L" (a name or a number from 1 to 65535)");
                return;
            }
            operations.push_back(words);
        }
        if (operations.empty()) {
            m_transcript.Error(L"dialog needs operations");
            return;
        }
        // operations is captured by value, so the handler never refers to this function's locals.
        m_driver->HandleDialog([this, operations](HWND dialog) {
            m_transcript.FlushModal(*m_driver, *m_watcher);
            for (const auto& op : operations) {
                if (op[0] == L"show") {
                    for (const std::wstring& line : DialogControlLines(dialog))
                        m_transcript.Line(L"ctrl", line);
                    continue;
                }
                int id = ButtonId(op[1]);
                if (op[0] == L"select") {
                    // The row already passed NumberArg when the step was checked.
                    int row = static_cast<int>(std::wcstoul(op[2].c_str(), nullptr, 0));
                    // SelectListRow takes a 0-based row, so "select 1005 2" selects index 1.
                    if (!uidriver::SelectListRow(dialog, id, row - 1)) {
                        m_transcript.Error(L"dialog select: the dialog has no list " + std::to_wstring(id) +
                                           L" with a row " + op[2]);
                        continue;
                    }
                    std::vector<std::vector<std::wstring>> rows = uidriver::ListRows(GetDlgItem(dialog, id));
                    std::wstring texts;
                    // The row exists, because SelectListRow accepted it just before.
                    for (const std::wstring& text : rows[static_cast<size_t>(row - 1)])
                        texts += (texts.empty() ? L"" : L" | ") + text;
                    m_transcript.Line(L"do", L"select " + std::to_wstring(id) + L" row " + op[2] + L": " + texts);
                } else if (op[0] == L"click") {
                    m_transcript.Line(L"do", L"click " + ButtonName(id));
                    // The click is written before it is sent, so anything the click causes appears
                    // after it.
                    uidriver::ClickButton(dialog, id);
                    // The click may end the dialog. If it does, the remaining operations are
                    // skipped.
                    if (!IsWindow(dialog))
                        break;
                } else if (op[0] == L"settext") {
                    std::wstring text = op.size() == 3 ? op[2] : std::wstring();
                    m_transcript.Line(L"do", L"settext " + std::to_wstring(id) + L" " + text);
                    SetDlgItemTextW(dialog, id, text.c_str());
                } else {
                    bool check = op[0] == L"check";
                    m_transcript.Line(L"do", op[0] + L" " + std::to_wstring(id));
                    CheckDlgButton(dialog, id, check ? BST_CHECKED : BST_UNCHECKED);
                }
            }
        });
    }
}

// ------------------------------------------------------------ drawing content and the status window

// select, pick, rightclick, openfile, xrefs (drawing_actions.cpp); attribute HANDLE TAG [DRAWING]
void ScriptRunner::ContentAction(Step& step)
{
    const std::vector<std::wstring>& args = step.args;
    if (step.action == L"attribute") {
        if (!ArgCount(step, 2, 3))
            return;
        // With only HANDLE TAG, the attribute is read from the active drawing.
        if (AcApDocument* document = DocumentArg(args.size() == 3 ? args[2] : std::wstring())) {
            std::wstring text;
            if (acadhost::AttributeText(document, args[0].c_str(), args[1].c_str(), &text))
                m_transcript.Line(L"list", args[0] + L" " + args[1] + L" = " + text);
            else
                m_transcript.Error(L"no attribute " + args[1] + L" on " + args[0]);
        }
        return;
    }
    // When openfile names a file that does not exist and no vault description is loaded, the
    // script stops before the host file dialog is set up.
    if (step.action == L"openfile" && args.size() == 1 && args[0] != L"cancel" && MissingWithoutVault(ScriptPath(args[0])))
        return;
    // The callbacks route drawing names and paths through this runner, so drawing_actions resolves
    // them the same way the other actions do.
    DrawingActionContext drawing{m_transcript, [this](const std::wstring& name) { return DocumentArg(name); },
                                  [this](const std::wstring& path) { return ScriptPath(path); }};
    RunDrawingAction(step.action, args, drawing);
}

// status | status click ID | status tick | status close
void ScriptRunner::StatusAction(Step& step)
{
    const std::vector<std::wstring>& args = step.args;
    if (!ArgCount(step, 0, 2))
        return;
    HWND window = FindStatusWindow();
    if (!window) {
        m_transcript.Error(L"no status window");
        return;
    }
    const std::wstring op = args.empty() ? std::wstring() : args[0];
    // Status control ids run from 1 to 65535.
    if (op == L"click" && args.size() == 2) {
        unsigned long long id = 0;
        if (!NumberArg(args[1], 1, 65535, L"status click: ID", id))
            return;
        std::wstring why;
        m_transcript.Line(L"do", L"click " + args[1]);
        if (!ClickStatusControl(window, static_cast<int>(id), why))
            m_transcript.Error(why);
    } else if (op == L"tick" && args.size() == 1) {
        m_transcript.Line(L"do", L"timer tick");
        TickStatusWindow(window);
    } else if (op == L"close" && args.size() == 1) {
        m_transcript.Line(L"do", L"close box");
        SendMessageW(window, WM_CLOSE, 0, 0);
    } else if (!op.empty()) {
        m_transcript.Error(L"usage: status [click ID | tick | close]");
        return;
    }
    // What the action queued (a command string) runs before the window is read.
    acadhost::PumpMessages();
    m_transcript.FlushModal(*m_driver, *m_watcher);
    m_transcript.FlushOutput();
    for (const std::wstring& text : StatusWindowLines(window))
        m_transcript.Line(L"status", text);
}

// ------------------------------------------------------------ drawings

void ScriptRunner::DrawingAction(Step& step)
{
    std::vector<std::wstring>& args = step.args;
    auto optional = [&](size_t index) { return index < args.size() ? args[index] : std::wstring(); };
    if (step.action == L"new") {
        if (ArgCount(step, 0, 0))
            acadhost::NewDrawing();
    } else if (step.action == L"open") {
        if (!ArgCount(step, 1, 2))
            return;
        // A second word must be exactly "readonly". The path is resolved against the script's
        // folder before it is opened.
        bool readOnly = args.size() == 2;
        if (readOnly && args[1] != L"readonly")
            m_transcript.Error(L"usage: open PATH [readonly]");
        else if (MissingWithoutVault(ScriptPath(args[0])))
            return;
        else if (!acadhost::OpenDrawing(ScriptPath(args[0]).c_str(), readOnly))
            m_transcript.Error(L"the drawing was not opened");
    } else if (step.action == L"activate") {
        if (!ArgCount(step, 1, 1))
            return;
        if (AcApDocument* document = DocumentArg(args[0]))
            acadhost::ActivateDrawing(document);
    } else if (step.action == L"modify" || step.action == L"event") {
        if (!ArgCount(step, 0, 1))
            return;
        if (AcApDocument* document = DocumentArg(optional(0))) {
            if (step.action == L"modify")
                acadhost::ModifyDrawing(document);
            else
                acadhost::SendDocumentEvent(document);
        }
    } else if (step.action == L"save") {
        // save [DRAWING] [as PATH]
        if (!ArgCount(step, 0, 3))
            return;
        std::wstring target;
        // "as PATH" is taken from the end. "save as out.dwg" and "save A as out.dwg" both work,
        // and the word left over, if any, names the drawing.
        if (args.size() >= 2 && args[args.size() - 2] == L"as") {
            target = ScriptPath(args.back());
            args.resize(args.size() - 2);
        }
        // More than one word left, for example "save A B", is a usage error.
        if (args.size() > 1) {
            m_transcript.Error(L"usage: save [DRAWING] [as PATH]");
        } else if (AcApDocument* document = DocumentArg(optional(0))) {
            if (!acadhost::SaveDrawing(document, target.empty() ? nullptr : target.c_str()))
                m_transcript.Error(L"the drawing was not saved");
        }
    } else {
        // close [DRAWING] [discard]
        if (!ArgCount(step, 0, 2))
            return;
        // "discard" is recognised only as the last word. CloseDrawing gets true unless it is
        // given.
        bool discard = !args.empty() && args.back() == L"discard";
        if (discard)
            args.pop_back();
        if (args.size() > 1)
            m_transcript.Error(L"usage: close [DRAWING] [discard]");
        else if (AcApDocument* document = DocumentArg(optional(0)))
            acadhost::CloseDrawing(document, !discard);
    }
}

// ------------------------------------------------------------ the host session

void ScriptRunner::SessionAction(Step& step)
{
    unsigned long long number = 0;
    if (step.action == L"pump") {
        if (!ArgCount(step, 0, 1))
            return;
        if (step.args.empty())
            acadhost::PumpMessages();
        else if (NumberArg(step.args[0], 0, 600000, L"pump: MS", number))
            acadhost::PumpMessagesFor(static_cast<DWORD>(number));
    } else if (step.action == L"restart") {
        if (!ArgCount(step, 0, 0))
            return;
        // A restart stops and starts the host, then loads the startup modules again, the same
        // sequence Run uses.
        acadhost::Stop();
        acadhost::Start();
        acadhost::LoadStartupModules();
    } else if (step.action == L"release") {
        // The release major version must be between 1 and 999.
        if (ArgCount(step, 1, 1) && NumberArg(step.args[0], 1, 999, L"release: N", number))
            acadhost::SetReleaseMajorVersion(static_cast<int>(number));
    } else {
        if (!ArgCount(step, 1, 1))
            return;
        if (step.args[0] == L"on" || step.args[0] == L"off" || step.args[0] == L"all") {
            // "on" and "all" both show host calls; "all" also shows the vault client's journal.
            m_showCalls = step.args[0] != L"off";
            bool vault = step.args[0] == L"all";
            // Turning "all" on starts at the journal's current end, so calls made while it was off
            // are not replayed.
            if (vault && !m_showVaultCalls)
                m_vaultShown = VaultJournalCount();
            m_showVaultCalls = vault;
        } else {
            m_transcript.Error(L"usage: journal on|off|all");
        }
    }
}

void ScriptRunner::ListingAction(Step& step)
{
    if (step.action == L"commands") {
        if (!ArgCount(step, 0, 1))
            return;
        for (const acadhost::CommandInfo& command : acadhost::RegisteredCommands()) {
            // The group filter ignores case.
            if (!step.args.empty() && lstrcmpiW(command.group.c_str(), step.args[0].c_str()) != 0)
                continue;
            wchar_t flags[16];
            swprintf(flags, 16, L"0x%x", static_cast<unsigned>(command.flags));
            m_transcript.Line(L"list", command.group + L"  " + command.globalName + L"  " + command.localName +
                                           L"  " + flags);
        }
        return;
    }
    if (!ArgCount(step, 0, 0))
        return;
    if (step.action == L"drawings") {
        for (AcApDocument* document : acadhost::Drawings())
            m_transcript.Line(L"list", DrawingLine(document));
    } else if (step.action == L"modules") {
        for (HMODULE module : acadhost::LoadedModules())
            m_transcript.Line(L"list", acadhost::ModulePath(module) +
                                           (acadhost::IsApplicationUnlocked(module) ? L"" : L"  locked"));
    } else {
        for (const std::wstring& name : acadhost::StartupApplications()) {
            std::wstring module;
            int reason = 0;
            // Only startup applications with a registration are listed.
            if (acadhost::StartupRegistration(name.c_str(), &module, &reason))
                m_transcript.Line(L"list", name + L"  " + module + L"  load reason " + std::to_wstring(reason));
        }
    }
}

// ------------------------------------------------------------ files and variables

void ScriptRunner::ScriptAction(Step& step)
{
    if (step.action == L"copy") {
        if (!ArgCount(step, 2, 2))
            return;
        std::wstring source = ScriptPath(step.args[0]);
        std::wstring target = ScriptPath(step.args[1]);
        // The target's folders are created first, so a copy into ${WORK}\a\b works on a fresh work
        // folder.
        CreateFolders(FolderOf(target));
        // FALSE lets the copy overwrite an existing target.
        if (!CopyFileW(source.c_str(), target.c_str(), FALSE))
            m_transcript.Error(L"cannot copy " + source);
    } else if (step.action == L"set") {
        // set splits its own expanded rest instead of args, so the value keeps inner blanks and
        // quotes exactly. "set X a  b" stores "a  b".
        size_t blank = step.rest.find_first_of(L" \t");
        if (blank == std::wstring::npos)
            m_transcript.Error(L"usage: set NAME VALUE");
        else
            m_variables[step.rest.substr(0, blank)] = Trim(step.rest.substr(blank));
    } else {
        // echo writes its expanded rest as a note line.
        m_transcript.Line(L"note", step.rest);
    }
}

// ------------------------------------------------------------ expectations

// The lines of the last step before (other than expect forms) against TEXT.
// Paths are compared in the transcript's form, so ${BIN}\x and the expanded
// path match alike.
void ScriptRunner::ExpectAction(Step& step)
{
    std::wstring rest = step.rest;
    unsigned long long wanted = 0;
    if (step.action == L"expect-count") {
        size_t blank = rest.find_first_of(L" \t");
        if (step.args.empty() || !NumberArg(step.args[0], 0, 1000000, L"expect-count: N", wanted))
            return;
        // The text is what follows the count word.
        rest = blank == std::wstring::npos ? std::wstring() : Trim(rest.substr(blank));
    }
    // The expected text is put in the transcript's path form, the same form the recorded lines are
    // in.
    std::wstring text = m_transcript.StablePaths(ExpectText(rest));
    if (text.empty()) {
        m_transcript.Error(step.action + L" needs a text");
        return;
    }
    // These are the lines of the last step that was not an expect form, without that step's own
    // line.
    const std::vector<std::wstring>& lines = m_lastStepLines;
    auto count = [&](const std::wstring& part, bool ignoreCase) {
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::wstring& line) { return Contains(line, part, ignoreCase); });
    };
    if (step.action == L"expect") {
        if (count(text, true) == 0)
            m_transcript.Error(L"expected in the step before: " + text);
    } else if (step.action == L"expect-case") {
        if (count(text, false) == 0)
            m_transcript.Error(L"expected in the step before (same case): " + text);
    } else if (step.action == L"expect-not") {
        if (count(text, true) != 0)
            m_transcript.Error(L"not expected in the step before: " + text);
    } else if (step.action == L"expect-count") {
        size_t seen = static_cast<size_t>(count(text, true));
        if (seen != wanted)
            m_transcript.Error(L"expected " + std::to_wstring(wanted) + L" line(s) with " + text +
                               L" in the step before, found " + std::to_wstring(seen));
    } else {
        // Each part must be found in a line after the line where the previous part matched, so two
        // parts never share one line. For lines {A, B}, "A | B" passes, while "B | A" fails with
        // "A (not after B)".
        std::vector<std::wstring> parts = SplitAt(text, L'|');
        size_t at = 0;
        for (size_t i = 0; i < parts.size(); ++i) {
            if (parts[i].empty()) {
                m_transcript.Error(L"expect-order: a text between | is empty");
                return;
            }
            // Matching ignores case, as for plain expect.
            while (at < lines.size() && !Contains(lines[at], parts[i], true))
                ++at;
            if (at == lines.size()) {
                m_transcript.Error(L"expected in this order in the step before: " + parts[i] +
                                   (i == 0 ? std::wstring(L" (not found)") : L" (not after " + parts[i - 1] + L")"));
                return;
            }
            ++at;
        }
    }
}

// ------------------------------------------------------------ the stand-in vault client

bool ScriptRunner::ConnectVault()
{
    // A failure to create the client is recorded but not fatal: scripts with no vault steps still
    // run.
    try {
        m_vault = std::make_unique<vaultstandin::Control>();
    } catch (const std::exception& error) {
        m_vaultError = std::wstring(error.what(), error.what() + strlen(error.what()));
    }
    wchar_t path[MAX_PATH * 2] = {};
    DWORD length = GetEnvironmentVariableW(L"VAULT_STANDIN_DESCRIPTION", path, MAX_PATH * 2);
    // The class-not-registered HRESULT gets a hint appended.
    if (!m_vault && m_vaultError.find(L"0x80040154") != std::wstring::npos)
        m_vaultError += L"; the stand-in is not registered in this Wine prefix (regsvr32 vaultclient_standin.dll, "
                        L"docs/runner.md)";
    // When no description is named, the connection counts as done even without a client.
    if (length == 0)
        return true;
    // A length at least the buffer's size is the size needed, so the path did not fit.
    if (length >= MAX_PATH * 2) {
        m_transcript.Error(L"VAULT_STANDIN_DESCRIPTION is too long");
        return false;
    }
    if (!m_vault) {
        m_transcript.Error(L"the vault description " + std::wstring(path) + L" was not loaded: " + m_vaultError);
        return false;
    }
    // The message string returned by LoadFile is freed here whether the call succeeded or failed.
    BSTR file = SysAllocString(path);
    BSTR message = nullptr;
    HRESULT hr = m_vault->Raw()->raw_LoadFile(file, &message);
    SysFreeString(file);
    std::wstring why = message ? message : L"";
    SysFreeString(message);
    if (FAILED(hr)) {
        m_transcript.Error(L"the vault description " + std::wstring(path) + L" was not loaded: " +
                           (why.empty() ? HresultText(hr) : why));
        return false;
    }
    m_transcript.Line(L"note", L"vault description loaded: " + std::wstring(path));
    // Once a description is loaded, MissingWithoutVault never stops the script.
    m_descriptionLoaded = true;
    return true;
}

// A file the script opens that is not there, while no vault description was
// named: most likely a file of the vault that a description would have laid
// out. One error says so and the rest of the script is not played (every
// later step would fail for the same reason).
bool ScriptRunner::MissingWithoutVault(const std::wstring& path)
{
    // The environment variable is checked again, so a named description that failed to load does
    // not give this message; ConnectVault has already stopped the script in that case.
    if (m_descriptionLoaded || GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES ||
        GetEnvironmentVariableW(L"VAULT_STANDIN_DESCRIPTION", nullptr, 0) != 0)
        return false;
    m_transcript.Error(path + L" does not exist and no vault description is loaded (VAULT_STANDIN_DESCRIPTION is "
                              L"not set; docs/runner.md, Under Wine): the rest of the script is not played");
    m_stopped = true;
    return true;
}

bool ScriptRunner::VaultReachable()
{
    if (!m_vault)
        m_transcript.Error(L"the stand-in vault client cannot be reached (" + m_vaultError + L")");
    return m_vault != nullptr;
}

long ScriptRunner::VaultJournalCount()
{
    long count = 0;
    // The HRESULT is not checked, so both a missing client and a failing call give 0.
    if (m_vault)
        m_vault->Raw()->raw_GetJournalCount(&count);
    return count;
}

void ScriptRunner::WriteVaultCalls()
{
    if (!m_showVaultCalls || !m_vault)
        return;
    long count = VaultJournalCount();
    // A count below what was already written means the journal was emptied; writing restarts from
    // its new end.
    if (count < m_vaultShown)
        m_vaultShown = count;   // the journal was emptied
    // Entries are written in journal order, and m_vaultShown moves past each one even when reading
    // it fails.
    for (; m_vaultShown < count; ++m_vaultShown) {
        BSTR entry = nullptr;
        if (SUCCEEDED(m_vault->Raw()->raw_GetJournalEntry(m_vaultShown, &entry)))
            m_transcript.Line(L"vault", entry ? entry : L"");
        SysFreeString(entry);
    }
}

void ScriptRunner::VaultAction(Step& step)
{
    try {
        VaultStep(step);
    } catch (const std::exception& error) {
        // Each byte of what() becomes one wide character, which reads correctly for ASCII
        // messages.
        m_transcript.Error(std::wstring(error.what(), error.what() + strlen(error.what())));
    }
}

void ScriptRunner::VaultStep(Step& step)
{
    std::wstring what = step.args.empty() ? std::wstring() : step.args[0];
    if (what == L"show" && step.args.size() == 2) {
        if (VaultReachable())
            VaultShow(step.args[1]);
    } else if (what == L"calls" && step.args.size() == 1) {
        if (!VaultReachable())
            return;
        // Entries of the last step before (the journal is marked at each step's start).
        std::vector<std::wstring> entries = m_vault->Journal();
        // The range is clamped to the journal's current size, so an emptied journal gives no lines
        // instead of reading past its end.
        long end = std::min<long>(m_callsEnd, static_cast<long>(entries.size()));
        for (long i = std::min(m_callsBegin, end); i < end; ++i)
            m_transcript.Line(L"vault", entries[static_cast<size_t>(i)]);
    } else if (what == L"apply" && (step.args.size() > 1 || step.hasBlock)) {
        if (!VaultReachable())
            return;
        // substr(5) drops "apply" from the expanded rest. The block form passes the heredoc lines
        // unchanged.
        std::wstring text = step.hasBlock ? step.block : StatementLines(Trim(step.rest.substr(5)));
        // The length is given explicitly, so the statements are passed whole.
        BSTR statements = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        BSTR message = nullptr;
        HRESULT hr = m_vault->Raw()->raw_Apply(statements, &message);
        SysFreeString(statements);
        std::wstring why = message ? message : L"";
        SysFreeString(message);
        if (FAILED(hr))
            m_transcript.Error(L"the vault refused the statements: " + (why.empty() ? HresultText(hr) : why));
    } else {
        m_transcript.Error(L"usage: vault show PATH | vault apply TEXT | vault apply <<END | vault calls");
    }
}

// The stand-in's answer about a file (a local path, or VAULT:\rel\path) and
// whether its local copy is read-only.
void ScriptRunner::VaultShow(const std::wstring& where)
{
    size_t colon = where.find(L':');
    // The vault form is a colon after at least two characters, followed by a backslash. C:\x has
    // its colon at index 1 and is treated as a local path.
    bool vaultForm = colon != std::wstring::npos && colon > 1 && colon + 1 < where.size() && where[colon + 1] == L'\\';
    std::wstring question = vaultForm ? where : ScriptPath(where);
    if (!vaultForm && MissingWithoutVault(question))
        return;
    // An empty answer means the vault has no entry for that file.
    std::wstring answer = m_vault->Query(L"file " + question);
    if (answer.empty()) {
        m_transcript.Error(L"the vault knows no file " + question);
        return;
    }
    // "id=N name=NAME latest=N versions=1,2 local=N [comment=TEXT] checkedout=yes|no
    //  [user=NAME computer=NAME folder=N path=PATH]": free texts may hold blanks,
    // so each value runs to the next key the answer has.
    static const wchar_t* const kKeys[] = {L"id", L"name", L"latest", L"versions", L"local", L"comment",
                                           L"checkedout", L"user", L"computer", L"folder", L"path"};
    std::map<std::wstring, std::wstring> fields;
    std::vector<std::pair<size_t, std::wstring>> starts;
    size_t from = 0;
    // Keys are looked for in kKeys order, each after the previous one. The first key has no
    // leading blank and must begin the answer.
    for (const wchar_t* key : kKeys) {
        std::wstring marker = (starts.empty() ? L"" : L" ") + std::wstring(key) + L"=";
        // checkedout is searched from the end, because a free-text comment before it may itself
        // contain " checkedout=".
        size_t at = starts.empty() ? (answer.compare(0, marker.size(), marker) == 0 ? 0 : std::wstring::npos)
                    : std::wstring(key) == L"checkedout" ? answer.rfind(marker)
                                                         : answer.find(marker, from);
        // A key that is missing, or found before the previous key, is skipped.
        if (at == std::wstring::npos || at < from)
            continue;
        starts.emplace_back(at + marker.size(), key);
        from = at + marker.size();
    }
    for (size_t i = 0; i < starts.size(); ++i) {
        // A value ends where the next key's " key=" begins. In "id=7 name=a b latest=3", name is
        // "a b" and latest is "3".
        size_t end = i + 1 < starts.size() ? starts[i + 1].first - starts[i + 1].second.size() - 2 : answer.size();
        fields[starts[i].second] = answer.substr(starts[i].first, end - starts[i].first);
    }
    // Without these three keys, the answer is in a form this code cannot lay out.
    if (!fields.count(L"name") || !fields.count(L"versions") || !fields.count(L"checkedout")) {
        m_transcript.Line(L"vault", answer);   // a form this runner does not know: shown as it came
        return;
    }
    m_transcript.Line(L"vault", L"file " + fields[L"name"] + L"  id " + fields[L"id"]);
    m_transcript.Line(L"vault", L"versions " + fields[L"versions"] + L"  latest " + fields[L"latest"]);
    if (fields.count(L"comment"))
        m_transcript.Line(L"vault", fields[L"comment"] == L"(null)"
                                        ? std::wstring(L"newest version without comment")
                                        : L"newest version's comment: " + fields[L"comment"]);
    // The local copy: the path asked about, or the vault's root and the relative path.
    std::wstring localPath = question;
    if (vaultForm) {
        // The root's trailing backslashes are stripped because the relative part after the colon
        // already starts with one.
        std::wstring root = m_vault->Query(L"root " + where.substr(0, colon));
        while (!root.empty() && root.back() == L'\\')
            root.pop_back();
        localPath = root + where.substr(colon + 1);
    }
    std::wstring local = L"local version " + fields[L"local"];
    // A local version of -1 means there is no local copy, so the disk is not checked.
    if (fields[L"local"] == L"-1") {
        local = L"no local copy";
    } else {
        DWORD attributes = GetFileAttributesW(localPath.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES)
            local += L"  missing on disk";
        else
            local += (attributes & FILE_ATTRIBUTE_READONLY) ? L"  read-only" : L"  writable";
    }
    m_transcript.Line(L"vault", local);
    if (fields[L"checkedout"] == L"yes")
        m_transcript.Line(L"vault", L"checked out by " + fields[L"user"] + L" on " + fields[L"computer"] +
                                        L" in folder " + fields[L"folder"] + L" at " + fields[L"path"]);
    else
        m_transcript.Line(L"vault", L"not checked out");
}

// ------------------------------------------------------------ registry

void ScriptRunner::RegistryAction(Step& step)
{
    const std::vector<std::wstring>& args = step.args;
    std::wstring what = args.empty() ? std::wstring() : args[0];
    // Each sub-command needs an exact word count: set 5, delete and get 3.
    bool isSet = what == L"set" && args.size() == 5;
    bool isDelete = what == L"delete" && args.size() == 3;
    bool isGet = what == L"get" && args.size() == 3;
    if (!isSet && !isDelete && !isGet) {
        m_transcript.Error(L"usage: registry get KEY NAME | registry set KEY NAME dword|sz VALUE | registry delete KEY "
                           L"NAME");
        return;
    }
    HKEY root = nullptr;
    std::wstring key, problem;
    if (!RegistryKeyArg(args[1], root, key, problem)) {
        m_transcript.Error(problem);
        return;
    }
    const std::wstring& name = args[2];
    if (isGet) {
        RegistryGet(root, key, name);
        return;
    }
    DWORD type = REG_SZ;
    std::vector<BYTE> data;
    if (isSet) {
        if (args[3] == L"dword") {
            unsigned long long number = 0;
            if (!NumberArg(args[4], 0, 0xFFFFFFFFull, L"registry set: a dword", number))
                return;
            DWORD value = static_cast<DWORD>(number);
            type = REG_DWORD;
            data.assign(reinterpret_cast<const BYTE*>(&value), reinterpret_cast<const BYTE*>(&value) + sizeof value);
        } else if (args[3] == L"sz") {
            const BYTE* bytes = reinterpret_cast<const BYTE*>(args[4].c_str());
            // The terminating NUL is included in the data: (size + 1) wide characters.
            data.assign(bytes, bytes + (args[4].size() + 1) * sizeof(wchar_t));
        } else {
            m_transcript.Error(L"registry set: the type is dword or sz, not " + args[3]);
            return;
        }
    }
    // The value as it was before the script's first change, to put it back at the end.
    bool saved = false;
    // Only the first change to a value is saved, so the restore puts back the state from before
    // the script ran.
    for (const SavedValue& value : m_savedValues)
        saved = saved || (value.root == root && lstrcmpiW(value.key.c_str(), key.c_str()) == 0 &&
                          lstrcmpiW(value.name.c_str(), name.c_str()) == 0);
    if (!saved) {
        SavedValue value;
        value.root = root;
        value.key = key;
        value.name = name;
        DWORD size = 0;
        // The first call asks only for the size, the second reads the data. When the value does
        // not exist, existed stays false and the restore deletes the value. RRF_NOEXPAND keeps
        // expandable strings as stored.
        if (RegGetValueW(root, key.c_str(), name.c_str(), RRF_RT_ANY | RRF_NOEXPAND, &value.type, nullptr, &size) ==
            ERROR_SUCCESS) {
            value.data.resize(size);
            value.existed = RegGetValueW(root, key.c_str(), name.c_str(), RRF_RT_ANY | RRF_NOEXPAND, &value.type,
                                         size ? value.data.data() : nullptr, &size) == ERROR_SUCCESS;
            value.data.resize(size);
        }
        m_savedValues.push_back(value);
    }
    // An empty value name is shown as "(default)".
    std::wstring shown = RootName(root) + L"\\" + key + L"  " + (name.empty() ? L"(default)" : name);
    if (isDelete) {
        LSTATUS status = RegDeleteKeyValueW(root, key.c_str(), name.c_str());
        if (status == ERROR_FILE_NOT_FOUND)
            m_transcript.Line(L"reg", L"delete " + shown + L" (was not set)");
        else if (status != ERROR_SUCCESS)
            m_transcript.Error(L"cannot delete " + shown + L" (error " + std::to_wstring(status) + L")");
        else
            m_transcript.Line(L"reg", L"delete " + shown);
        return;
    }
    // Keys made here are removed again at the end when they are empty.
    std::vector<std::wstring> missing;
    // Walks from the full key up through its parents until one opens. For A\B\C where only A
    // exists, missing collects A\B\C, then A\B.
    for (std::wstring part = key; !part.empty(); part = part.substr(0, part.find_last_of(L'\\') == std::wstring::npos
                                                                            ? 0
                                                                            : part.find_last_of(L'\\'))) {
        HKEY probe = nullptr;
        if (RegOpenKeyExW(root, part.c_str(), 0, KEY_READ, &probe) == ERROR_SUCCESS) {
            RegCloseKey(probe);
            break;
        }
        missing.push_back(part);
    }
    HKEY opened = nullptr;
    // RegCreateKeyExW creates every missing level in one call.
    LSTATUS status = RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &opened, nullptr);
    if (status == ERROR_SUCCESS) {
        // Missing keys are recorded only once creation succeeded, parents first. The restore walks
        // them backwards, so the deepest key is removed first.
        for (auto it = missing.rbegin(); it != missing.rend(); ++it)
            m_createdKeys.emplace_back(root, *it);
        status = RegSetValueExW(opened, name.c_str(), 0, type, data.data(), static_cast<DWORD>(data.size()));
        RegCloseKey(opened);
    }
    if (status != ERROR_SUCCESS)
        m_transcript.Error(L"cannot set " + shown + L" (error " + std::to_wstring(status) + L")");
    else
        m_transcript.Line(L"reg", L"set " + shown + L" = " + args[3] + L" " + args[4]);
}

// registry get KEY NAME: the value as the add-in would read it now.
void ScriptRunner::RegistryGet(HKEY root, const std::wstring& key, const std::wstring& name)
{
    std::wstring shown = L"get " + RootName(root) + L"\\" + key + L"  " + (name.empty() ? L"(default)" : name);
    DWORD type = 0, size = 0;
    LSTATUS status = RegGetValueW(root, key.c_str(), name.c_str(), RRF_RT_ANY | RRF_NOEXPAND, &type, nullptr, &size);
    // One wide character more than reported, for the NUL that RegGetValueW may add to a string
    // stored without one.
    std::vector<BYTE> data(size + sizeof(wchar_t));
    if (status == ERROR_SUCCESS)
        status = RegGetValueW(root, key.c_str(), name.c_str(), RRF_RT_ANY | RRF_NOEXPAND, &type, data.data(), &size);
    if (status == ERROR_FILE_NOT_FOUND) {
        m_transcript.Line(L"reg", shown + L" (not set)");
        return;
    }
    if (status != ERROR_SUCCESS) {
        // substr(4) drops the "get " prefix from the shown text.
        m_transcript.Error(L"cannot read " + shown.substr(4) + L" (error " + std::to_wstring(status) + L")");
        return;
    }
    std::wstring value;
    // A REG_DWORD is shown as a number only when it is exactly four bytes; any other size falls to
    // the generic line.
    if (type == REG_DWORD && size == sizeof(DWORD)) {
        DWORD number = 0;
        memcpy(&number, data.data(), sizeof number);
        value = L"dword " + std::to_wstring(number);
    } else if (type == REG_SZ || type == REG_EXPAND_SZ) {
        std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), size / sizeof(wchar_t));
        // Trailing NULs, whether stored or added, are dropped from the shown text.
        while (!text.empty() && text.back() == L'\0')
            text.pop_back();
        value = (type == REG_SZ ? L"sz " : L"expand_sz ") + text;
    } else {
        value = L"type " + std::to_wstring(type) + L", " + std::to_wstring(size) + L" bytes";
    }
    m_transcript.Line(L"reg", shown + L" = " + value);
}

void ScriptRunner::RestoreRegistry()
{
    // Values go back in the reverse order of their first change. A value that did not exist before
    // is deleted.
    for (auto it = m_savedValues.rbegin(); it != m_savedValues.rend(); ++it) {
        if (!it->existed) {
            RegDeleteKeyValueW(it->root, it->key.c_str(), it->name.c_str());
            continue;
        }
        HKEY opened = nullptr;
        if (RegCreateKeyExW(it->root, it->key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &opened, nullptr) ==
            ERROR_SUCCESS) {
            RegSetValueExW(opened, it->name.c_str(), 0, it->type, it->data.data(), static_cast<DWORD>(it->data.size()));
            RegCloseKey(opened);
        }
    }
    // Created keys are removed deepest first and only when empty, so a key that the add-in filled
    // in the meantime is kept.
    for (auto it = m_createdKeys.rbegin(); it != m_createdKeys.rend(); ++it) {
        HKEY opened = nullptr;
        if (RegOpenKeyExW(it->first, it->second.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS)
            continue;
        DWORD subkeys = 0, values = 0;
        // If RegQueryInfoKeyW fails, the key is not treated as empty and is left in place.
        bool empty = RegQueryInfoKeyW(opened, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr,
                                      nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
                     subkeys == 0 && values == 0;
        RegCloseKey(opened);
        if (empty)
            RegDeleteKeyW(it->first, it->second.c_str());
    }
}

// ------------------------------------------------------------ window messages

// post WINDOW MSG [WPARAM [LPARAM]]: WINDOW is the class name or the caption
// of a window of a loaded module among the host main window's child windows
// and the windows it owns ("*" at the end matches any ending).
void ScriptRunner::PostAction(Step& step)
{
    if (!ArgCount(step, 2, 4))
        return;
    const std::vector<std::wstring>& args = step.args;
    static const struct {
        const wchar_t* name;
        UINT message;
    } kMessages[] = {{L"WM_TIMER", WM_TIMER}, {L"WM_CLOSE", WM_CLOSE}, {L"WM_COMMAND", WM_COMMAND}};
    unsigned long long message = 0, wParam = 0, lParam = 0;
    bool named = false;
    // Message names are matched ignoring case; any other message must be a number.
    for (const auto& known : kMessages)
        if (lstrcmpiW(args[1].c_str(), known.name) == 0) {
            message = known.message;
            named = true;
        }
    // A numeric message must lie between 0 and 0xFFFF.
    if (!named && !NumberArg(args[1], 0, 0xFFFF, L"post: MSG (or WM_TIMER, WM_CLOSE, WM_COMMAND)", message))
        return;
    // WPARAM takes the full unsigned 64-bit range.
    if (args.size() > 2 && !NumberArg(args[2], 0, ~0ull, L"post: WPARAM", wParam))
        return;
    if (args.size() > 3) {
        // A leading '-' is allowed for LPARAM: "-1" parses as 1 and becomes 0 - 1, with every bit
        // set. The bound 0x8000000000000000 admits the most negative 64-bit value.
        bool negative = args[3].size() > 1 && args[3][0] == L'-';
        if (!NumberArg(negative ? args[3].substr(1) : args[3], 0, negative ? 0x8000000000000000ull : ~0ull,
                       L"post: LPARAM", lParam))
            return;
        if (negative)
            lParam = 0 - lParam;
    }
    // A WM_TIMER's LPARAM is a timer procedure that the message loop calls.
    if (message == WM_TIMER && lParam != 0) {
        m_transcript.Error(L"post: WM_TIMER takes no LPARAM (it would be called as a timer procedure)");
        return;
    }
    // m_ownHostCall marks this host call as the runner's own, so the journal does not show it.
    m_ownHostCall = true;
    WindowSearch search{adsw_acadMainWnd(), {}, {}};
    m_ownHostCall = false;
    for (HMODULE module : acadhost::LoadedModules())
        search.modules.push_back(module);
    // Without a main window nothing is collected, and the step reports that no window matches.
    if (search.mainWnd) {
        EnumChildWindows(search.mainWnd, CollectWindow, reinterpret_cast<LPARAM>(&search));
        // Owned windows are top-level windows, so they are found by enumerating this thread's
        // windows and following each one's owner chain.
        EnumThreadWindows(GetCurrentThreadId(), CollectOwnedWindow, reinterpret_cast<LPARAM>(&search));
    }
    std::vector<HWND> matching;
    for (HWND window : search.found)
        if (MatchesName(ClassNameOf(window), args[0]) || MatchesName(TextOf(window), args[0]))
            matching.push_back(window);
    // Exactly one window must match. An ambiguous name is an error rather than a guess.
    if (matching.size() != 1) {
        m_transcript.Error(matching.empty() ? L"post: no window of a loaded module is " + args[0]
                                            : L"post: " + std::to_wstring(matching.size()) + L" windows match " +
                                                  args[0]);
        return;
    }
    if (!PostMessageW(matching[0], static_cast<UINT>(message), static_cast<WPARAM>(wParam),
                      static_cast<LPARAM>(lParam))) {
        m_transcript.Error(L"post: the message was not posted (error " + std::to_wstring(GetLastError()) + L")");
        return;
    }
    m_transcript.Line(L"note", L"posted " + Hex(message) + L" (" + Hex(wParam) + L", " + Hex(lParam) + L") to " +
                                   args[0]);
    // Pumping lets the target handle the posted message within this step, so its output belongs to
    // this step.
    acadhost::PumpMessages();
}

} // namespace runner
