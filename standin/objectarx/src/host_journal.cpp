// The journal of host calls, the command-line text and the event listener.
#include "host_internal.h"

namespace acadhost::detail {

HostState& State()
{
    static HostState state;
    return state;
}

void Notify(EventKind kind, const std::wstring& text)
{
    // Copy: a listener may replace itself.
    EventListener listener = State().listener;
    if (listener)
        listener(kind, text);
}

void Record(const std::wstring& entry)
{
    State().journal.push_back(entry);
    Notify(EventKind::HostCall, entry);
}

void Output(const std::wstring& text)
{
    State().commandLine += text;
    Notify(EventKind::Output, text);
}

void ResetJournalAndOutput()
{
    State().journal.clear();
    State().commandLine.clear();
}

} // namespace acadhost::detail

namespace acadhost {
using namespace detail;

std::vector<std::wstring> Journal()
{
    return State().journal;
}

void ClearJournal()
{
    State().journal.clear();
}

std::wstring CommandLineText()
{
    return State().commandLine;
}

void ClearCommandLine()
{
    State().commandLine.clear();
}

void SetEventListener(EventListener listener)
{
    State().listener = std::move(listener);
}

} // namespace acadhost
