// Plays a runner script against the stand-in host (format: docs/runner.md).
#include "script.h"
#include <windows.h>
#include <shlwapi.h>
#include <algorithm>
#include "arxheaders.h"
#include "standin/host_control.h"
#include "drawing_actions.h"
#include "status_window.h"

namespace runner {
namespace {

std::wstring Trim(const std::wstring& text)
{
    size_t begin = text.find_first_not_of(L" \t\r\n");
    if (begin == std::wstring::npos)
        return std::wstring();
    size_t end = text.find_last_not_of(L" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

// Blank-separated words; a word in double quotes may hold blanks.
std::vector<std::wstring> Words(const std::wstring& text)
{
    std::vector<std::wstring> words;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == L' ' || text[i] == L'\t') {
            ++i;
            continue;
        }
        std::wstring word;
        if (text[i] == L'"') {
            for (++i; i < text.size() && text[i] != L'"'; ++i)
                word += text[i];
            ++i;
        } else {
            for (; i < text.size() && text[i] != L' ' && text[i] != L'\t'; ++i)
                word += text[i];
        }
        words.push_back(word);
    }
    return words;
}

std::wstring FolderOf(const std::wstring& path)
{
    size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

std::wstring FileNameOf(const std::wstring& path)
{
    size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring FullPath(const std::wstring& path)
{
    wchar_t buffer[MAX_PATH * 4];
    DWORD length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(std::size(buffer)), buffer, nullptr);
    return length > 0 && length < std::size(buffer) ? std::wstring(buffer) : path;
}

void CreateFolders(const std::wstring& folder)
{
    for (size_t at = folder.find_first_of(L"\\/", 3); at != std::wstring::npos;
         at = folder.find_first_of(L"\\/", at + 1))
        CreateDirectoryW(folder.substr(0, at).c_str(), nullptr);
    CreateDirectoryW(folder.c_str(), nullptr);
}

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

bool ReadUtf8File(const std::wstring& path, std::wstring& text)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    std::string bytes;
    char buffer[16384];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof(buffer), &read, nullptr) && read > 0)
        bytes.append(buffer, read);
    CloseHandle(file);
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
        bytes.erase(0, 3);
    int length = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    text.assign(static_cast<size_t>(length), L'\0');
    if (length > 0)
        MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), &text[0], length);
    return true;
}

bool ContainsNoCase(const std::wstring& text, const std::wstring& part)
{
    if (part.empty())
        return true;
    for (size_t at = 0; at + part.size() <= text.size(); ++at)
        if (CompareStringOrdinal(text.c_str() + at, static_cast<int>(part.size()), part.c_str(),
                                 static_cast<int>(part.size()), TRUE) == CSTR_EQUAL)
            return true;
    return false;
}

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

} // namespace

ScriptRunner::ScriptRunner(Options options) : m_options(std::move(options))
{
    m_options.scriptPath = FullPath(m_options.scriptPath);
    m_scriptFolder = FolderOf(m_options.scriptPath);
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    m_workFolder = std::wstring(temp) + L"acad-standin-runner-" + std::to_wstring(GetCurrentProcessId());
    std::wstring bin = m_options.binFolder;
    while (!bin.empty() && (bin.back() == L'\\' || bin.back() == L'/'))
        bin.pop_back();
    m_variables[L"BIN"] = bin;
    std::wstring scriptDir = m_scriptFolder.substr(0, m_scriptFolder.size() ? m_scriptFolder.size() - 1 : 0);
    m_variables[L"SCRIPT_DIR"] = scriptDir;
    m_variables[L"WORK"] = m_workFolder;
    for (const auto& variable : m_options.variables)
        m_variables[variable.first] = variable.second;
    m_transcript.AddPathVariable(L"BIN", bin);
    m_transcript.AddPathVariable(L"SCRIPT_DIR", scriptDir);
    m_transcript.AddPathVariable(L"WORK", m_workFolder);
}

ScriptRunner::~ScriptRunner() = default;

bool ScriptRunner::ReadScript(std::vector<std::wstring>& lines)
{
    std::wstring text;
    if (!ReadUtf8File(m_options.scriptPath, text))
        return false;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos)
            end = text.size();
        std::wstring line = text.substr(start, end - start);
        if (!line.empty() && line.back() == L'\r')
            line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return true;
}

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
    if (path.empty())
        return path;
    return FullPath(PathIsRelativeW(path.c_str()) ? m_scriptFolder + path : path);
}

AcApDocument* ScriptRunner::DocumentArg(const std::wstring& name)
{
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

int ScriptRunner::Run()
{
    std::vector<std::wstring> lines;
    if (!ReadScript(lines)) {
        m_transcript.Error(L"cannot read the script " + m_options.scriptPath);
        return 1;
    }
    CreateFolders(m_workFolder);
    m_driver = std::make_unique<uidriver::ModalDriver>(m_options.modalTimeoutMs);
    acadhost::SetEventListener([this](acadhost::EventKind kind, const std::wstring& text) {
        m_transcript.FlushModal(*m_driver);
        switch (kind) {
        case acadhost::EventKind::HostCall:
            // Prompts show as command-line output.
            if (m_showCalls && text.compare(0, 11, L"acedPrompt(") != 0)
                m_transcript.Line(L"call", text);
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

    m_transcript.Step(L"# runner: " + FileNameOf(m_options.scriptPath));
    acadhost::Start();
    acadhost::LoadStartupModules();
    AfterStep();

    for (const std::wstring& raw : lines) {
        std::wstring line = Trim(raw);
        if (line.empty() || line[0] == L'#')
            continue;
        RunLine(line);
    }

    m_transcript.Step(L"# end of script");
    acadhost::Stop();
    AfterStep();
    acadhost::SetEventListener(nullptr);
    m_driver.reset();
    DeleteTree(m_workFolder);
    m_transcript.Line(L"result", m_transcript.Errors() == 0 ? std::wstring(L"ok")
                                                            : std::to_wstring(m_transcript.Errors()) + L" error(s)");
    return m_transcript.Errors() == 0 ? 0 : 1;
}

void ScriptRunner::AfterStep()
{
    m_transcript.FlushModal(*m_driver);
    m_transcript.FlushOutput();
}

// status | status click ID | status tick | status close
void ScriptRunner::RunStatusAction(const std::vector<std::wstring>& args)
{
    HWND window = FindStatusWindow();
    if (!window) {
        m_transcript.Error(L"no status window");
        return;
    }
    const std::wstring op = args.empty() ? std::wstring() : args[0];
    if (op == L"click" && args.size() == 2) {
        std::wstring why;
        m_transcript.Line(L"do", L"click " + args[1]);
        if (!ClickStatusControl(window, _wtoi(args[1].c_str()), why))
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
    m_transcript.FlushModal(*m_driver);
    m_transcript.FlushOutput();
    for (const std::wstring& text : StatusWindowLines(window))
        m_transcript.Line(L"status", text);
}

void ScriptRunner::RunLine(const std::wstring& line)
{
    size_t space = line.find_first_of(L" \t");
    std::wstring action = line.substr(0, space);
    std::wstring rawRest = space == std::wstring::npos ? std::wstring() : Trim(line.substr(space));
    bool isExpect = action == L"expect" || action == L"expect-not";
    if (!isExpect)
        m_lastStepLines.clear();
    m_transcript.Step(line);
    bool expanded = true;
    std::wstring rest = Expand(rawRest, expanded);
    if (!expanded)
        return;
    std::vector<std::wstring> args = Words(rest);
    auto argCount = [&](size_t min, size_t max) {
        if (args.size() >= min && args.size() <= max)
            return true;
        m_transcript.Error(L"wrong number of arguments for " + action);
        return false;
    };
    auto optional = [&](size_t index) { return index < args.size() ? args[index] : std::wstring(); };

    if (action == L"expect" || action == L"expect-not") {
        bool found = false;
        for (const std::wstring& seen : m_lastStepLines)
            found = found || ContainsNoCase(seen, rest);
        if (found != (action == L"expect"))
            m_transcript.Error(action == L"expect" ? L"expected in the step before: " + rest
                                                   : L"not expected in the step before: " + rest);
        return;   // the lines looked at stay those of the step before
    } else if (action == L"load" && argCount(1, 1)) {
        int result = 0;
        std::wstring path = ScriptPath(args[0]);
        if (!acadhost::LoadArx(path.c_str(), &result))
            m_transcript.Error(L"the module was not loaded: " + path);
    } else if (action == L"unload" && argCount(1, 1)) {
        HMODULE module = nullptr;
        for (HMODULE loaded : acadhost::LoadedModules()) {
            std::wstring path = acadhost::ModulePath(loaded);
            if (lstrcmpiW(FileNameOf(path).c_str(), args[0].c_str()) == 0 ||
                lstrcmpiW(path.c_str(), ScriptPath(args[0]).c_str()) == 0)
                module = loaded;
        }
        if (!module)
            m_transcript.Error(L"no loaded module " + args[0]);
        else if (!acadhost::IsApplicationUnlocked(module))
            m_transcript.Error(L"the application is locked: the host does not unload it");
        else
            acadhost::UnloadArx(module);
    } else if (action == L"command") {
        if (rest.empty())
            m_transcript.Error(L"command needs the text to type");
        else
            acadhost::RunCommandLine(rest.c_str());
    } else if (action == L"answer" && argCount(1, 1)) {
        int id = ButtonId(args[0]);
        if (!id)
            m_transcript.Error(L"unknown button " + args[0]);
        else
            m_driver->AnswerMessageBox(id);
    } else if (action == L"dialog" && rest == L"none") {
        // A dialog that ends by itself (a frame that only owns what runs inside it).
        m_driver->HandleDialog([this](HWND) { m_transcript.FlushModal(*m_driver); });
    } else if (action == L"dialog") {
        // Operations separated by ";": click ID, settext ID TEXT, check ID, uncheck ID.
        std::vector<std::vector<std::wstring>> operations;
        size_t start = 0;
        while (start <= rest.size()) {
            size_t end = rest.find(L';', start);
            if (end == std::wstring::npos)
                end = rest.size();
            std::vector<std::wstring> words = Words(rest.substr(start, end - start));
            start = end + 1;
            if (words.empty())
                continue;
            const std::wstring& op = words[0];
            bool valid = ((op == L"click" || op == L"check" || op == L"uncheck") && words.size() == 2) ||
                         (op == L"settext" && (words.size() == 3 || words.size() == 2));
            if (!valid || !ButtonId(words[1])) {
                m_transcript.Error(L"unknown dialog operation: " + Trim(rest.substr(0, end)));
                return;
            }
            operations.push_back(words);
        }
        if (operations.empty()) {
            m_transcript.Error(L"dialog needs operations");
            return;
        }
        m_driver->HandleDialog([this, operations](HWND dialog) {
            m_transcript.FlushModal(*m_driver);
            for (const auto& op : operations) {
                int id = ButtonId(op[1]);
                if (op[0] == L"click") {
                    m_transcript.Line(L"do", L"click " + ButtonName(id));
                    uidriver::ClickButton(dialog, id);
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
    } else if (action == L"attribute" && argCount(2, 3)) {
        // attribute HANDLE TAG [DRAWING]: the text of a reference's attribute
        if (AcApDocument* document = DocumentArg(optional(2))) {
            std::wstring text;
            if (acadhost::AttributeText(document, args[0].c_str(), args[1].c_str(), &text))
                m_transcript.Line(L"list", args[0] + L" " + args[1] + L" = " + text);
            else
                m_transcript.Error(L"no attribute " + args[1] + L" on " + args[0]);
        }
    } else if (action == L"status" && argCount(0, 2)) {
        RunStatusAction(args);
    } else if (action == L"input") {
        acadhost::QueueInput(rest.c_str());
    } else if (action == L"new" && argCount(0, 0)) {
        acadhost::NewDrawing();
    } else if (action == L"open" && argCount(1, 2)) {
        bool readOnly = args.size() == 2;
        if (readOnly && args[1] != L"readonly") {
            m_transcript.Error(L"usage: open PATH [readonly]");
        } else if (!acadhost::OpenDrawing(ScriptPath(args[0]).c_str(), readOnly)) {
            m_transcript.Error(L"the drawing was not opened");
        }
    } else if (action == L"activate" && argCount(1, 1)) {
        if (AcApDocument* document = DocumentArg(args[0]))
            acadhost::ActivateDrawing(document);
    } else if ((action == L"modify" || action == L"event") && argCount(0, 1)) {
        if (AcApDocument* document = DocumentArg(optional(0))) {
            if (action == L"modify")
                acadhost::ModifyDrawing(document);
            else
                acadhost::SendDocumentEvent(document);
        }
    } else if (action == L"save" && argCount(0, 3)) {
        // save [DRAWING] [as PATH]
        std::wstring name, target;
        if (args.size() >= 2 && args[args.size() - 2] == L"as") {
            target = ScriptPath(args.back());
            args.resize(args.size() - 2);
        }
        if (args.size() > 1) {
            m_transcript.Error(L"usage: save [DRAWING] [as PATH]");
        } else if (AcApDocument* document = DocumentArg(optional(0))) {
            if (!acadhost::SaveDrawing(document, target.empty() ? nullptr : target.c_str()))
                m_transcript.Error(L"the drawing was not saved");
        }
    } else if (action == L"close" && argCount(0, 2)) {
        bool discard = !args.empty() && args.back() == L"discard";
        if (discard)
            args.pop_back();
        if (args.size() > 1)
            m_transcript.Error(L"usage: close [DRAWING] [discard]");
        else if (AcApDocument* document = DocumentArg(optional(0)))
            acadhost::CloseDrawing(document, !discard);
    } else if (action == L"pump" && argCount(0, 1)) {
        if (args.empty())
            acadhost::PumpMessages();
        else
            acadhost::PumpMessagesFor(static_cast<DWORD>(_wtoi(args[0].c_str())));
    } else if (action == L"restart" && argCount(0, 0)) {
        acadhost::Stop();
        acadhost::Start();
        acadhost::LoadStartupModules();
    } else if (action == L"release" && argCount(1, 1)) {
        acadhost::SetReleaseMajorVersion(_wtoi(args[0].c_str()));
    } else if (action == L"commands" && argCount(0, 1)) {
        for (const acadhost::CommandInfo& command : acadhost::RegisteredCommands()) {
            if (!args.empty() && lstrcmpiW(command.group.c_str(), args[0].c_str()) != 0)
                continue;
            wchar_t flags[16];
            swprintf(flags, 16, L"0x%x", static_cast<unsigned>(command.flags));
            m_transcript.Line(L"list", command.group + L"  " + command.globalName + L"  " + command.localName +
                                           L"  " + flags);
        }
    } else if (action == L"drawings" && argCount(0, 0)) {
        for (AcApDocument* document : acadhost::Drawings())
            m_transcript.Line(L"list", DrawingLine(document));
    } else if (action == L"modules" && argCount(0, 0)) {
        for (HMODULE module : acadhost::LoadedModules())
            m_transcript.Line(L"list", acadhost::ModulePath(module) +
                                           (acadhost::IsApplicationUnlocked(module) ? L"" : L"  locked"));
    } else if (action == L"registrations" && argCount(0, 0)) {
        for (const std::wstring& name : acadhost::StartupApplications()) {
            std::wstring module;
            int reason = 0;
            if (acadhost::StartupRegistration(name.c_str(), &module, &reason))
                m_transcript.Line(L"list", name + L"  " + module + L"  load reason " + std::to_wstring(reason));
        }
    } else if (action == L"journal" && argCount(1, 1)) {
        if (args[0] == L"on" || args[0] == L"off")
            m_showCalls = args[0] == L"on";
        else
            m_transcript.Error(L"usage: journal on|off");
    } else if (action == L"copy" && argCount(2, 2)) {
        std::wstring source = ScriptPath(args[0]);
        std::wstring target = ScriptPath(args[1]);
        CreateFolders(FolderOf(target));
        if (!CopyFileW(source.c_str(), target.c_str(), FALSE))
            m_transcript.Error(L"cannot copy " + source);
    } else if (action == L"set") {
        size_t blank = rest.find_first_of(L" \t");
        if (blank == std::wstring::npos)
            m_transcript.Error(L"usage: set NAME VALUE");
        else
            m_variables[rest.substr(0, blank)] = Trim(rest.substr(blank));
    } else if (action == L"echo") {
        m_transcript.Line(L"note", rest);
    } else if (DrawingActionContext drawing{m_transcript, [this](const std::wstring& name) { return DocumentArg(name); },
                                            [this](const std::wstring& path) { return ScriptPath(path); }};
               RunDrawingAction(action, args, drawing)) {
        // select, pick, rightclick, openfile, xrefs: drawing_actions.cpp
    } else if (action == L"load" || action == L"unload" || action == L"answer" || action == L"new" ||
               action == L"open" || action == L"activate" || action == L"modify" || action == L"event" ||
               action == L"save" || action == L"close" || action == L"pump" || action == L"restart" ||
               action == L"release" || action == L"commands" || action == L"drawings" || action == L"modules" ||
               action == L"registrations" || action == L"journal" || action == L"copy") {
        // wrong number of arguments: reported by argCount
    } else {
        m_transcript.Error(L"unknown action " + action);
    }
    AfterStep();
    m_lastStepLines = m_transcript.StepLines();
}

} // namespace runner
