// The journal of host calls, the command-line text and the event listener.
#include "host_internal.h"
#include <comdef.h>
#include <iterator>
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
    // find gives npos when the entry has no '(', and substr(0, npos) then keeps the whole entry,
    // so a bare name is compared as it stands; "acedSSGet(x)" gives "acedSSGet".
    std::wstring name = entry.substr(0, entry.find(L'('));
    if (EqualNoCase(name, function))
        return true;
    // The second test compares only the part after the last dot. A rule for "writeToRegistry"
    // therefore matches "AcadAppInfo.writeToRegistry(x)", but a rule that names the class matches
    // only entries carrying that class.
    size_t dot = name.rfind(L'.');
    return dot != std::wstring::npos && EqualNoCase(name.substr(dot + 1), function);
}

} // namespace

void Record(const std::wstring& entry)
{
    HostState& state = State();
    // The entry is journalled and announced before any throw, so the journal shows the call that
    // threw.
    state.journal.push_back(entry);
    Notify(EventKind::HostCall, entry);
    FaultInjection& faults = state.faults;
    if (faults.throwPending && IsCallOf(entry, faults.throwFrom)) {
        // Cleared before throwing, so only one call throws; another throw needs another
        // ThrowFromNextCall.
        faults.throwPending = false;
        Notify(EventKind::Info, L"throwing from " + entry);
        // S_OK selects a plain std::runtime_error; any other HRESULT is thrown as a _com_error
        // that carries it.
        if (faults.throwHr == S_OK)
            throw std::runtime_error("stand-in host: injected failure");
        throw _com_error(faults.throwHr);
    }
}

int RecordFallible(const std::wstring& entry)
{
    Record(entry);
    int status = 0;
    // Rules are scanned in the order they were added. Only the first due rule supplies the status
    // and loses one of its remaining. Later matching rules still spend their skip on this call.
    // Example: A (skip 0, remaining 1) and B (skip 1): the first call fails with A's status and
    // brings B's skip to 0; the second call fails with B's status.
    for (HostCallFailure& rule : State().faults.callFailures) {
        if (rule.remaining <= 0 || !IsCallOf(entry, rule.function))
            continue;
        if (rule.skip > 0) {
            --rule.skip;   // counts this call and lets it pass (unless an earlier rule is due)
            continue;
        }
        if (status == 0) {
            status = rule.status;
            --rule.remaining;
        }
    }
    if (status != 0)
        Notify(EventKind::Info, L"failing " + entry + L" with status " + std::to_wstring(status));
    return status;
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

namespace {

// The host functions FailHostCall can fail: every call an add-in makes that
// answers a status, as its journal entry names it.
const wchar_t* const kFallibleCalls[] = {
    L"AcAxDocLock",          L"acedGetCurDwgXrefGraph", L"acedXrefUnload",      L"acedXrefReload",
    L"appContextOpenDocument", L"appContextCloseDocument", L"closeDocument",     L"sendStringToExecute",
    L"acedSSGet",            L"acedSSLength",           L"acedSSName",          L"acedEntSel",
    L"acdbGetObjectId",      L"acedGetInt",             L"acedGetVar",          L"acedCommandS",
    L"acedCommand",          L"acdbOpenObject",         L"getSymbolTable",      L"getBlockReference",
    L"openAttribute",        L"setTextString",
};

} // namespace

std::vector<std::wstring> FallibleHostCalls()
{
    return std::vector<std::wstring>(std::begin(kFallibleCalls), std::end(kFallibleCalls));
}

bool FailHostCall(const wchar_t* hostFunction, int status, int times, int skip)
{
    const std::wstring name = Str(hostFunction);
    // Everything up to the last dot is dropped, so "AcadAppInfo.writeToRegistry" and
    // "writeToRegistry" store the same rule, and IsCallOf then matches either form.
    const std::wstring bare = name.substr(name.rfind(L'.') == std::wstring::npos ? 0 : name.rfind(L'.') + 1);
    bool known = false;
    for (const wchar_t* call : kFallibleCalls)
        known = known || EqualNoCase(bare, call);
    // Refused, with nothing added: names not in kFallibleCalls, status 0 (which RecordFallible
    // reads as no failure), times below one and a negative skip.
    if (!known || status == 0 || times < 1 || skip < 0)
        return false;
    HostCallFailure rule;
    rule.function = bare;
    rule.status = status;
    rule.remaining = times;
    rule.skip = skip;
    State().faults.callFailures.push_back(rule);
    return true;
}

int PendingHostCallFailures()
{
    int pending = 0;
    // Rules whose count is used up add nothing, and skip counts are not included.
    for (const HostCallFailure& rule : State().faults.callFailures)
        pending += rule.remaining > 0 ? rule.remaining : 0;
    return pending;
}

void ThrowFromNextCall(const wchar_t* hostFunction, HRESULT hr)
{
    FaultInjection& faults = State().faults;
    faults.throwFrom = Str(hostFunction);
    faults.throwHr = hr;
    // A null or empty name clears any pending throw instead of arming one.
    faults.throwPending = !faults.throwFrom.empty();
}

} // namespace acadhost
