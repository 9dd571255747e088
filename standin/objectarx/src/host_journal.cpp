// The journal of host calls, the command-line text and the event listener.
#include "host_internal.h"
#include <comdef.h>
#include <stdexcept>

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

namespace {

// "AcadAppInfo.writeToRegistry(...)" is the call of "AcadAppInfo.writeToRegistry"
// and of "writeToRegistry".
bool IsCallOf(const std::wstring& entry, const std::wstring& function)
{
    std::wstring name = entry.substr(0, entry.find(L'('));
    if (EqualNoCase(name, function))
        return true;
    size_t dot = name.rfind(L'.');
    return dot != std::wstring::npos && EqualNoCase(name.substr(dot + 1), function);
}

} // namespace

void Record(const std::wstring& entry)
{
    HostState& state = State();
    state.journal.push_back(entry);
    Notify(EventKind::HostCall, entry);
    FaultInjection& faults = state.faults;
    if (faults.throwPending && IsCallOf(entry, faults.throwFrom)) {
        faults.throwPending = false;
        Notify(EventKind::Info, L"throwing from " + entry);
        if (faults.throwHr == S_OK)
            throw std::runtime_error("stand-in host: injected failure");
        throw _com_error(faults.throwHr);
    }
}

void RecordQuietly(const std::wstring& entry)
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

void ThrowFromNextCall(const wchar_t* hostFunction, HRESULT hr)
{
    FaultInjection& faults = State().faults;
    faults.throwFrom = Str(hostFunction);
    faults.throwHr = hr;
    faults.throwPending = !faults.throwFrom.empty();
}

} // namespace acadhost
