// Shared plumbing of the stand-in vault client: the lock, the journal, fault
// rules, live-object counting and the base of every COM object.
#pragma once

#include <windows.h>
#include <ole2.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "vault/VaultClient.h"
#include "vault_standin_control.h"

namespace vaultsim {

// ---------------------------------------------------------------------------
// Text helpers.

std::wstring Lower(const std::wstring& text);
bool EqualNoCase(const std::wstring& a, const std::wstring& b);
std::wstring Hex(unsigned long value);          // 0x0000ABCD
std::wstring Dec(long value);
std::wstring Text(BSTR text);                   // journal form: (null) or the text, control characters escaped
std::wstring Escape(const std::wstring& text);  // \n, \r, \t and other controls escaped
std::wstring IidName(REFIID iid);               // known interface names, else the GUID
std::wstring GuidText(const GUID& guid, bool braces);
BSTR Alloc(const std::wstring& text);
std::wstring Utf16(const std::string& utf8);
std::string Utf8(const std::wstring& text);

// ---------------------------------------------------------------------------
// The lock around the state, the journal and the counters. Every COM call
// into the stand-in holds it for its whole run (it is recursive).
std::recursive_mutex& Lock();
using Guard = std::lock_guard<std::recursive_mutex>;

// ---------------------------------------------------------------------------
// Journal.
std::vector<std::wstring>& JournalEntries();

// Fault rules: a call named `target` ("IVaultSession.Login",
// "Create.VaultConnection", "Folder.QueryInterface", ...) whose journal
// object and arguments contain `arg` (ignoring case; empty: any; "=text": one
// whole argument equal to text) fails with `hr`, or
// succeeds with empty outputs when `nullOut` is set, from its `from`-th
// matching call on, `times` times (0: for ever).
struct FaultRule {
    std::wstring target;
    std::wstring arg;
    HRESULT hr = E_FAIL;
    bool nullOut = false;
    std::wstring nullWhich;  // with nullOut: the one output to empty ("folder", "file"); empty: all
    long from = 1;
    long times = 0;
    long seen = 0;
};
std::vector<FaultRule>& Faults();

// Time inside the stand-in, for benchmarks: put first in an entry point, it
// adds the processor's time-stamp counter ticks from there to the return to
// the total Query("inside") answers, unless it runs inside another timed
// entry point of the same thread (that one counts it).
class Inside {
public:
    Inside();
    ~Inside();
    Inside(const Inside&) = delete;
    Inside& operator=(const Inside&) = delete;

private:
    unsigned long long m_start = 0;
    bool m_outer = false;
};
// "ticks=N calls=N": the totals since the module was loaded.
std::wstring InsideReport();

// One call into the stand-in: journals "name[object](args)" when it starts
// and " -> 0xHRESULT" when it returns, and tells whether a fault rule fires.
// A rule's arg= is looked for in the object and the arguments.
class Call {
public:
    Call(const std::wstring& name, const std::wstring& args = std::wstring(),
         const std::wstring& object = std::wstring());
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    bool Injected() const { return m_fault.has_value(); }
    // What an injected call returns: the rule's HRESULT, or S_OK for a rule
    // that empties the outputs.
    HRESULT InjectedResult() const { return m_fault ? m_fault->hr : S_OK; }
    bool NullOut() const { return m_fault && m_fault->nullOut; }
    // A rule that empties only one named output.
    bool PartialNull() const { return NullOut() && !m_fault->nullWhich.empty(); }
    // Whether the rule empties the output called `which`.
    bool NullOut(const wchar_t* which) const
    {
        return NullOut() && (m_fault->nullWhich.empty() || EqualNoCase(m_fault->nullWhich, which));
    }
    HRESULT Return(HRESULT hr);
    // Adds words to the journal entry ("outcome" of the call).
    void Note(const std::wstring& words);

private:
    Inside m_inside;   // first: the wait for the lock and the journal count too
    Guard m_guard;
    size_t m_index;
    std::optional<FaultRule> m_fault;
};

// The course of a call with one output: a null output pointer is E_POINTER,
// the output starts empty, an injected fault answers before any work, and
// otherwise `work(*out)` fills the output and gives the call's result.
template <class T, class F>
HRESULT Answer(Call& call, T* out, F work)
{
    if (!out)
        return call.Return(E_POINTER);
    *out = T();
    if (call.Injected())
        return call.Return(call.InjectedResult());
    return call.Return(work(*out));
}

// The first rule that fires for a call (every matching rule counts the call).
std::optional<FaultRule> MatchFault(const std::wstring& name, const std::wstring& object, const std::wstring& args);

// ---------------------------------------------------------------------------
// Live objects.
void CountObject(const wchar_t* kind, int delta);
long LiveObjects();
// Counted objects destroyed, since the process started, on a thread without COM.
long ReleasedOutsideCom();
std::wstring LiveObjectsReport();
extern LONG g_serverLocks;
// Every object of the module, counted or not (for DllCanUnloadNow).
extern LONG g_allObjects;

// Base of every COM object of the stand-in: reference count, live count and
// QueryInterface with journal and faults. A class lists its interfaces in
// Find and puts STANDIN_IUNKNOWN in its body.
class ObjectBase {
public:
    explicit ObjectBase(const wchar_t* kind, bool counted = true);
    virtual ~ObjectBase();
    ObjectBase(const ObjectBase&) = delete;
    ObjectBase& operator=(const ObjectBase&) = delete;

    const wchar_t* Kind() const { return m_kind; }

protected:
    virtual void* Find(REFIID iid) = 0;
    HRESULT QueryImpl(REFIID iid, void** out);
    ULONG AddRefImpl();
    ULONG ReleaseImpl();

private:
    const wchar_t* m_kind;
    bool m_counted;
    LONG m_refs = 1;
};

#define STANDIN_IUNKNOWN                                                                          \
    HRESULT __stdcall QueryInterface(REFIID iid, void** out) override { return QueryImpl(iid, out); } \
    ULONG __stdcall AddRef() override { return AddRefImpl(); }                                    \
    ULONG __stdcall Release() override { return ReleaseImpl(); }

// Interfaces whose QueryInterface is journaled and can be refused by a rule.
bool IsJournaledInterface(REFIID iid);

// An internal interface through which the stand-in finds its own objects
// behind an interface pointer handed back to it (positions, folders).
struct IStandInObject : IUnknown {
    virtual ObjectBase* __stdcall Self() = 0;
};
extern const IID IID_IStandInObject;

template <class T>
T* OwnObject(IUnknown* unknown)
{
    if (!unknown)
        return nullptr;
    IStandInObject* own = nullptr;
    if (FAILED(unknown->QueryInterface(IID_IStandInObject, reinterpret_cast<void**>(&own))) || !own)
        return nullptr;
    ObjectBase* self = own->Self();
    own->Release();
    return dynamic_cast<T*>(self);
}

// Hands a new object's only reference over as the interface `iid`.
template <class Interface, class Object>
HRESULT HandOver(Object* object, REFIID iid, void** out)
{
    HRESULT hr = static_cast<Interface*>(object)->QueryInterface(iid, out);
    static_cast<Interface*>(object)->Release();
    return hr;
}

// The module's instance and path.
extern HINSTANCE g_module;
std::wstring ModulePath();

} // namespace vaultsim
