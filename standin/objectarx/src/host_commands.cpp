// The command stack, the command line and the queue of command strings.
#include "host_internal.h"
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cwctype>

namespace acadhost::detail {
namespace {

bool SameName(const std::wstring& a, const std::wstring& b)
{
    return EqualNoCase(a, b);
}

// Registered commands go into State().commands in registration order; FindCommand relies on that
// order to prefer later registrations.
class HostCommandStack : public AcEdCommandStack {
public:
    Acad::ErrorStatus addCommand(const wchar_t* groupName, const wchar_t* globalName, const wchar_t* localName,
                                 int commandFlags, AcRxFunctionPtr function, AcEdUIContext* uiContext,
                                 int functionCode, AcEdCommandResource resourceInstance,
                                 AcEdCommand** returnedCommand) override
    {
        Record(L"addCommand(" + Escaped(Str(groupName)) + L", " + Escaped(Str(globalName)) + L", " +
               (localName ? Escaped(localName) : std::wstring(L"null")) + L", " + HexArg(commandFlags) + L", " +
               FnArg(reinterpret_cast<const void*>(function)) + L", " + PtrArg(uiContext) + L", " +
               std::to_wstring(functionCode) + L", " + ResourceArg(resourceInstance) +
               L", " + PtrArg(returnedCommand) + L")");
        // Set to null on every path, success included, so the caller never gets a command object
        // back.
        if (returnedCommand)
            *returnedCommand = nullptr;

        HostState& state = State();
        std::wstring global = Str(globalName);
        auto& failures = state.faults.addCommandFailures;
        // A failure queued by FailAddCommand is taken before any argument check: the first entry
        // with an empty name (any command) or this global name is used once and removed.
        for (auto it = failures.begin(); it != failures.end(); ++it) {
            if (it->first.empty() || SameName(it->first, global)) {
                int status = it->second;
                failures.erase(it);
                return static_cast<Acad::ErrorStatus>(status);
            }
        }

        std::wstring group = Str(groupName);
        // A null local name uses the global name, so both are checked for clashes below.
        std::wstring local = localName ? std::wstring(localName) : global;
        if (group.empty() || global.empty() || local.empty() || !function)
            return Acad::eInvalidInput;
        // Clashes count only inside the same group, ignoring case: adding "foo" to a group that
        // holds "FOO" gives eDuplicateKey, while another group may reuse the name.
        for (const Command& command : state.commands) {
            if (!SameName(command.group, group))
                continue;
            if (SameName(command.globalName, global) || SameName(command.localName, local))
                return Acad::eDuplicateKey;
        }
        Command command;
        command.group = group;
        command.globalName = global;
        command.localName = local;
        command.flags = commandFlags;
        command.function = function;
        command.uiContext = uiContext;
        command.functionCode = functionCode;
        command.resourceModule = ResourceModule(resourceInstance);
        state.commands.push_back(command);
        return Acad::eOk;
    }

    Acad::ErrorStatus removeGroup(const wchar_t* groupName) override
    {
        Record(L"removeGroup(" + Escaped(Str(groupName)) + L")");
        std::wstring group = Str(groupName);
        auto& commands = State().commands;
        size_t before = commands.size();
        // Groups are matched ignoring case. Since addCommand never stores an empty group, an empty
        // name always gives eKeyNotFound.
        commands.erase(std::remove_if(commands.begin(), commands.end(),
                                      [&](const Command& command) { return SameName(command.group, group); }),
                       commands.end());
        return commands.size() == before ? Acad::eKeyNotFound : Acad::eOk;
    }
};

// Splits command input into items: blanks (space, tab, newline) end an item;
// an item in double quotes may hold blanks. `complete` is false when the last
// item was not ended by a blank (as a string that lacks its final Enter).
std::vector<std::wstring> SplitItems(const std::wstring& input, bool& lastItemEnded)
{
    // Example: LINE "a b" c gives LINE, a b, c. A quote inside an item also toggles, so ab"c d"e
    // gives abc de. A lone "" gives one empty item. An unclosed quote keeps its item and leaves
    // lastItemEnded false.
    std::vector<std::wstring> items;
    std::wstring current;
    bool inItem = false, quoted = false;
    lastItemEnded = true;
    for (wchar_t c : input) {
        if (quoted) {
            if (c == L'"')
                quoted = false;
            else
                current += c;
            continue;
        }
        if (c == L' ' || c == L'\t' || c == L'\n' || c == L'\r') {
            if (inItem) {
                items.push_back(current);
                current.clear();
                inItem = false;
            }
            continue;
        }
        inItem = true;
        if (c == L'"')
            quoted = true;
        else
            current += c;
    }
    if (inItem) {
        items.push_back(current);
        lastItemEnded = false;
    }
    return items;
}

std::wstring DisplayName(std::wstring name)
{
    // "_.line" becomes "LINE"; used only for messages.
    while (!name.empty() && (name[0] == L'_' || name[0] == L'.'))
        name.erase(0, 1);
    for (wchar_t& c : name)
        c = static_cast<wchar_t>(towupper(c));
    return name;
}

} // namespace

AcEdCommandStack* CreateCommandStack()
{
    // The caller owns the returned stack.
    return new HostCommandStack;
}

void ClearCommands()
{
    // Also drops the stack of running commands, not only the registrations.
    State().commands.clear();
    State().running.clear();
}

void RemoveCommandsOfModule(HMODULE module)
{
    auto& commands = State().commands;
    // Commands are removed by whether their function address lies in the module; the group name
    // plays no part.
    commands.erase(std::remove_if(commands.begin(), commands.end(),
                                  [&](const Command& command) {
                                      return ModuleContains(module, reinterpret_cast<const void*>(command.function));
                                  }),
                   commands.end());
}

namespace {

// The host's own commands, used by acedCommandS and by command strings.
void BuiltinQsave()
{
    AcApDocument* document = CurrentDocument();
    if (!document) {
        Output(L"QSAVE: no drawing is open.\n");
        return;
    }
    SaveDocumentNow(document, std::wstring());
}

void BuiltinClose()
{
    if (AcApDocument* document = CurrentDocument())
        acDocManagerPtr()->closeDocument(document);
}

const std::vector<Command>& BuiltinCommands()
{
    // Built in commands are looked up by global name before any registered command, so an add-in
    // cannot hide QSAVE, CLOSE or OPEN.
    static const std::vector<Command> builtins = {
        {L"ACAD_MAIN", L"QSAVE", L"QSAVE", ACRX_CMD_MODAL, BuiltinQsave, nullptr, 0, nullptr},
        {L"ACAD_MAIN", L"CLOSE", L"CLOSE", ACRX_CMD_MODAL, BuiltinClose, nullptr, 0, nullptr},
        {L"ACAD_MAIN", L"OPEN", L"OPEN", ACRX_CMD_SESSION, BuiltinOpen, nullptr, 0, nullptr},
    };
    return builtins;
}

} // namespace

const Command* FindCommand(const std::wstring& typed)
{
    // Example: "_.Foo" sets globalOnly and looks up "Foo"; a "." only strips itself. The pointer
    // returned into State().commands lasts only until that list changes, which is why RunCommand
    // copies it.
    std::wstring name = typed;
    bool globalOnly = false;
    // "." asks for the command as first defined, "_" for its global name.
    while (!name.empty() && (name[0] == L'_' || name[0] == L'.')) {
        if (name[0] == L'_')
            globalOnly = true;
        name.erase(0, 1);
    }
    if (name.empty())
        return nullptr;
    for (const Command& builtin : BuiltinCommands())
        if (SameName(builtin.globalName, name))
            return &builtin;
    const auto& commands = State().commands;
    // Commands registered later hide earlier ones of the same name.
    if (!globalOnly) {
        // Newest registration first: local names unless "_" was typed, then global names.
        for (auto it = commands.rbegin(); it != commands.rend(); ++it)
            if (SameName(it->localName, name))
                return &*it;
    }
    for (auto it = commands.rbegin(); it != commands.rend(); ++it)
        if (SameName(it->globalName, name))
            return &*it;
    return nullptr;
}

// Items come from the innermost running command's own input first, then from the scripted queue
// filled by QueueInput; with no command running nothing is read.
bool NextInputItem(std::wstring& item)
{
    HostState& state = State();
    if (state.running.empty())
        return false;
    auto& input = state.running.back().input;
    if (!input.empty()) {
        item = input.front();
        input.pop_front();
        return true;
    }
    if (!state.scriptedInput.empty()) {
        item = state.scriptedInput.front();
        state.scriptedInput.pop_front();
        return true;
    }
    return false;
}

// Runs one command with the items that answer its prompts; gives back the
// items it left unread.
std::deque<std::wstring> RunCommand(const Command& found, std::deque<std::wstring> input)
{
    // Copy: the command may remove its own group while it runs.
    Command command = found;
    HostState& state = State();
    RunningCommand frame;
    frame.name = command.globalName;
    frame.flags = command.flags;
    frame.input = std::move(input);
    // If the command context cannot be entered, the command does not run and all its input is
    // handed back unread.
    if (!EnterCommandContext(command.flags, frame))
        return std::move(frame.input);
    state.running.push_back(std::move(frame));
    NotifyCommand(command.globalName, true);
    try {
        command.function();
    } catch (...) {
        Output(L"\n*** An exception left command " + DisplayName(command.globalName) + L".\n");
    }
    // Nested commands push and pop their own frames while the function runs, so the back frame is
    // this command's again here.
    RunningCommand done = std::move(state.running.back());
    state.running.pop_back();
    // A close the command asked for happens here, before the editor hears
    // that the command has ended, or, as SetCommandEndedBeforeClose asks,
    // just after.
    if (state.commandEndedBeforeClose) {
        NotifyCommand(command.globalName, false);
        LeaveCommandContext(done);
    } else {
        LeaveCommandContext(done);
        NotifyCommand(command.globalName, false);
    }
    // Leftover items go back to ExecuteInput, which takes the next one as a command name.
    return std::move(done.input);
}

bool ExecuteNested(const std::vector<std::wstring>& items)
{
    if (items.empty())
        return false;
    // The first item names the command and the rest answer its prompts; items it leaves unread are
    // dropped.
    const Command* command = FindCommand(items[0]);
    if (!command) {
        Output(L"Unknown command \"" + DisplayName(items[0]) + L"\".\n");
        return false;
    }
    Notify(EventKind::Command, items[0]);
    RunCommand(*command, std::deque<std::wstring>(items.begin() + 1, items.end()));
    return true;
}

bool ExecuteInput(const std::wstring& text, bool echo, bool needsFinalBlank)
{
    std::wstring input = text;
    size_t escapes = 0;
    // Only leading ESC characters cancel, and any number of them print a single "*Cancel*".
    while (escapes < input.size() && input[escapes] == 0x1B)
        ++escapes;
    if (escapes) {
        input.erase(0, escapes);
        Output(L"*Cancel*\n");
    }
    bool lastEnded = true;
    std::vector<std::wstring> split = SplitItems(input, lastEnded);
    if (needsFinalBlank && !lastEnded && !split.empty()) {
        // The last item still waits for its Enter: it is not run.
        Notify(EventKind::Info, L"left on the command line without Enter: " + split.back());
        split.pop_back();
    }
    std::deque<std::wstring> items(split.begin(), split.end());
    bool first = true, found = true;
    // The result is false only when the first name is unknown. With "FOO BAR" and FOO unknown, the
    // message is written and BAR is then tried as a command. Empty input returns true.
    while (!items.empty()) {
        std::wstring name = items.front();
        items.pop_front();
        std::wstring shown = name;
        for (const std::wstring& item : items)
            shown += L" " + item;
        Notify(EventKind::Command, shown);
        if (echo)
            Output(L"Command: " + name + L"\n");
        const Command* command = FindCommand(name);
        if (!command) {
            Output(L"Unknown command \"" + DisplayName(name) + L"\".\n");
            if (first)
                found = false;
            first = false;
            continue;
        }
        first = false;
        // The command's unread items replace the queue, so whatever it did not consume runs next.
        items = RunCommand(*command, std::move(items));
    }
    return found;
}

} // namespace acadhost::detail

namespace acadhost {
using namespace detail;

bool RunCommandLine(const wchar_t* line)
{
    // Fails before the host has started or for a null line. A typed line does not need a final
    // blank; queued strings run after it.
    if (!State().started || !line)
        return false;
    bool found = ExecuteInput(line, false, false);
    RunQueuedStrings();
    return found;
}

std::vector<CommandInfo> RegisteredCommands()
{
    std::vector<CommandInfo> infos;
    for (const Command& command : State().commands)
        infos.push_back({command.group, command.globalName, command.localName, command.flags});
    return infos;
}

std::vector<std::wstring> CommandsOfGroup(const wchar_t* group)
{
    std::vector<std::wstring> names;
    std::wstring wanted = Str(group);
    for (const Command& command : State().commands)
        if (EqualNoCase(command.group, wanted))
            names.push_back(command.globalName);
    return names;
}

int CommandFlags(const wchar_t* globalName)
{
    std::wstring wanted = Str(globalName);
    // Newest registration wins; -1 when no command has that global name.
    for (auto it = State().commands.rbegin(); it != State().commands.rend(); ++it)
        if (EqualNoCase(it->globalName, wanted))
            return it->flags;
    return -1;
}

std::wstring ActiveCommand()
{
    const auto& running = State().running;
    // The innermost running command, or empty when none runs.
    return running.empty() ? std::wstring() : running.back().name;
}

void SetCommandEndedBeforeClose(bool before)
{
    State().commandEndedBeforeClose = before;
}

void FailAddCommand(const wchar_t* globalName, int status)
{
    // An empty global name makes the next addCommand fail whatever its name.
    State().faults.addCommandFailures.emplace_back(Str(globalName), status);
}

} // namespace acadhost

namespace acadhost::detail {

bool RunQueuedStrings()
{
    HostState& state = State();
    if (!state.running.empty())
        return false;   // strings wait until the running command has ended
    bool ran = false;
    // A string may queue further strings; a loop that never ends is cut off.
    for (int guard = 0; guard < 1000 && !state.queued.empty(); ++guard) {
        QueuedString next = state.queued.front();
        state.queued.pop_front();
        ran = true;
        if (BeforeQueuedString(next))
            ExecuteInput(next.text, next.echo, true);
    }
    return ran;
}

} // namespace acadhost::detail

using namespace acadhost::detail;

int acedGetInt(const wchar_t* prompt, int* value)
{
    // A nonzero result from RecordFallible is returned at once, before the prompt is shown and
    // without reading any input.
    if (const int failure = RecordFallible(L"acedGetInt(" + Escaped(Str(prompt)) + L")"))
        return failure;
    Output(Str(prompt));
    std::wstring item;
    while (NextInputItem(item)) {
        wchar_t* end = nullptr;
        errno = 0;
        long number = wcstol(item.c_str(), &end, 10);
        // The whole item must be a decimal number in int range: "-5" is taken, "12x" stops at 'x'
        // and is refused, and errno catches values beyond long.
        if (!item.empty() && end && *end == 0 && errno == 0 && number >= INT_MIN && number <= INT_MAX) {
            Output(item + L"\n");
            if (value)
                *value = static_cast<int>(number);
            return RTNORM;
        }
        Output(item + L"\nRequires an integer value.\n" + Str(prompt));
    }
    // With no items left, *value stays unchanged and RTCAN is returned.
    Output(L"*Cancel*\n");
    return RTCAN;
}

namespace acadhost::detail {

std::vector<std::wstring> ReadCommandItems(int type, va_list args, bool& valid)
{
    std::vector<std::wstring> items;
    valid = true;
    // Reads code and value pairs until 0 or RTNONE: (RTSTR, "LINE", RTSHORT, 3, RTNONE) gives
    // "LINE", "3". RTSHORT is read as int because of vararg promotion; any other code stops with
    // valid false and the items read so far.
    for (int code = type; code != 0 && code != RTNONE; code = va_arg(args, int)) {
        if (code == RTSTR) {
            const wchar_t* text = va_arg(args, const wchar_t*);
            items.push_back(Str(text));
        } else if (code == RTSHORT) {
            items.push_back(std::to_wstring(va_arg(args, int)));
        } else {
            valid = false;   // a type code the host does not take
            break;
        }
    }
    return items;
}

int RunHostCommand(const wchar_t* callName, const std::vector<std::wstring>& items, bool valid)
{
    std::wstring entry;
    for (const std::wstring& item : items)
        entry += (entry.empty() ? L"" : L", ") + Escaped(item);
    // The call is recorded before validity is checked, so invalid arguments still appear in the
    // record.
    if (const int failure = RecordFallible(std::wstring(callName) + L"(" + entry + L")"))
        return failure;   // nothing runs
    // An invalid type code or no items returns RTERROR before anything runs.
    if (!valid || items.empty())
        return RTERROR;
    return ExecuteNested(items) ? RTNORM : RTERROR;
}

} // namespace acadhost::detail

int acedCommandS(int type, ...)
{
    bool valid = true;
    va_list args;
    va_start(args, type);
    std::vector<std::wstring> items = acadhost::detail::ReadCommandItems(type, args, valid);
    // The strings are already copied into items, so the argument list can end before the command
    // runs.
    va_end(args);
    return acadhost::detail::RunHostCommand(L"acedCommandS", items, valid);
}

namespace acadhost {

void QueueInput(const wchar_t* item)
{
    // Read by NextInputItem only after the running command's own items run out.
    State().scriptedInput.push_back(Str(item));
}

std::vector<std::wstring> QueuedCommandStrings()
{
    std::vector<std::wstring> texts;
    // The texts still waiting to run, oldest first.
    for (const QueuedString& queued : State().queued)
        texts.push_back(queued.text);
    return texts;
}

} // namespace acadhost
