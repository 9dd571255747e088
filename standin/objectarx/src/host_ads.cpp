// ADS-style calls of the stand-in host: prompts and LISP function definitions.
#include "host_internal.h"

using namespace acadhost::detail;

// Records the call, then echoes the prompt text to the command-line output; it returns RTNORM on
// every call.
int acedPrompt(const wchar_t* text)
{
    Record(L"acedPrompt(" + Escaped(Str(text)) + L")");
    Output(Str(text));
    return RTNORM;
}

int acedDefun(const wchar_t* name, int functionIndex)
{
    Record(L"acedDefun(" + Escaped(Str(name)) + L", " + std::to_wstring(functionIndex) + L")");
    // A result set by SetDefunResult for this index replaces RTNORM on every later call. The name
    // is stored only on RTNORM, and an empty or null name then gives RTERROR.
    auto& results = State().faults.defunResults;
    auto it = results.find(functionIndex);
    int result = it == results.end() ? RTNORM : it->second;
    if (result == RTNORM) {
        if (!name || !*name)
            return RTERROR;
        State().adsFunctionNames[functionIndex] = name;
    }
    return result;
}

int acedRegFunc(int (*function)(), int functionIndex)
{
    Record(L"acedRegFunc(" + FnArg(reinterpret_cast<const void*>(function)) + L", " +
           std::to_wstring(functionIndex) + L")");
    auto& results = State().faults.regFuncResults;
    auto it = results.find(functionIndex);
    int result = it == results.end() ? RTNORM : it->second;
    // As with acedDefun, a configured result other than RTNORM returns without storing the
    // function.
    if (result == RTNORM)
        State().adsFunctions[functionIndex] = function;
    return result;
}

namespace acadhost {

void SetDefunResult(int functionIndex, int result)
{
    // Kept until overwritten; the map entry is not removed when a call uses it.
    State().faults.defunResults[functionIndex] = result;
}

void SetRegFuncResult(int functionIndex, int result)
{
    State().faults.regFuncResults[functionIndex] = result;
}
} // namespace acadhost
