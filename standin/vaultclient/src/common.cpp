#include "common.h"

#include <x86intrin.h>

#include <atomic>
#include <cwctype>
#include <map>

namespace vaultsim {

// {5B0C4E61-3C1F-4C52-9A3E-7D2A6F1B8C11}
const IID IID_IStandInObject = {0x5b0c4e61, 0x3c1f, 0x4c52, {0x9a, 0x3e, 0x7d, 0x2a, 0x6f, 0x1b, 0x8c, 0x11}};

HINSTANCE g_module = nullptr;
LONG g_serverLocks = 0;
LONG g_allObjects = 0;

// Everything global is allocated once and never freed: objects that the
// add-in releases late (after COM or this module's own static destructors
// have run at process exit) must still find their counters and lock.
std::recursive_mutex& Lock()
{
    static auto* lock = new std::recursive_mutex;
    return *lock;
}

std::vector<std::wstring>& JournalEntries()
{
    static auto* entries = new std::vector<std::wstring>;
    return *entries;
}

std::vector<FaultRule>& Faults()
{
    static auto* rules = new std::vector<FaultRule>;
    return *rules;
}

namespace {

// Live count per kind, keyed by the kind text. Entries that fall back to zero stay in the map, and
// LiveObjectsReport skips them.
std::map<std::wstring, long>& KindCounts()
{
    static auto* counts = new std::map<std::wstring, long>;
    return *counts;
}

// Sum of the live counts of all kinds of counted objects; CountObject changes it only while
// holding Lock.
long g_live = 0;
// Counted objects destroyed on a thread whose COM was no longer initialised.
long g_releasedOutsideCom = 0;

} // namespace

std::wstring Lower(const std::wstring& text)
{
    std::wstring result = text;
    // CharLowerBuffW lowers in place, so the copy is lowered and an empty text is returned as it
    // is.
    if (!result.empty())
        CharLowerBuffW(&result[0], static_cast<DWORD>(result.size()));
    return result;
}

bool EqualNoCase(const std::wstring& a, const std::wstring& b)
{
    // Ordinal comparison with case ignored and explicit lengths, so no locale rules apply and
    // embedded nulls take part in the comparison.
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()),
                                TRUE) == CSTR_EQUAL;
}

std::wstring Hex(unsigned long value)
{
    wchar_t buffer[16];
    // Always eight upper-case hex digits after 0x; for example S_FALSE gives 0x00000001. The
    // 16-character buffer holds those 10 characters and the terminator.
    wsprintfW(buffer, L"0x%08lX", value);
    return buffer;
}

std::wstring Dec(long value) { return std::to_wstring(value); }

std::wstring Escape(const std::wstring& text)
{
    std::wstring result;
    for (wchar_t c : text) {
        switch (c) {
        case L'\n': result += L"\\n"; break;
        case L'\r': result += L"\\r"; break;
        case L'\t': result += L"\\t"; break;
        default:
            // Any other character below a blank becomes \xHH, so a journal entry stays on one
            // line; character 7, for instance, gives \x07.
            if (c < 0x20) {
                wchar_t buffer[8];
                wsprintfW(buffer, L"\\x%02X", static_cast<unsigned>(c));
                result += buffer;
            } else {
                result += c;
            }
        }
    }
    return result;
}

std::wstring Text(BSTR text)
{
    // A null BSTR is journaled as (null) so that it stays distinct from an empty string, which
    // journals as nothing.
    if (!text)
        return L"(null)";
    // SysStringLen gives the stored length, so text after an embedded null is kept and escaped as
    // well.
    return Escape(std::wstring(text, SysStringLen(text)));
}

std::wstring GuidText(const GUID& guid, bool braces)
{
    wchar_t buffer[64];
    wsprintfW(buffer, L"%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", guid.Data1, guid.Data2, guid.Data3,
              guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
              guid.Data4[6], guid.Data4[7]);
    return braces ? L"{" + std::wstring(buffer) + L"}" : std::wstring(buffer);
}

std::wstring IidName(REFIID iid)
{
    struct Known {
        const IID* iid;
        const wchar_t* name;
    };
    static const Known known[] = {
        {&IID_IUnknown, L"IUnknown"},
        {&__uuidof(IVaultSession), L"IVaultSession"},
        {&__uuidof(IVaultSession2), L"IVaultSession2"},
        {&__uuidof(IVaultClientLogin), L"IVaultClientLogin"},
        {&__uuidof(IVaultQueryGate), L"IVaultQueryGate"},
        {&__uuidof(IVaultSqlQuery), L"IVaultSqlQuery"},
        {&__uuidof(IVaultRecordset), L"IVaultRecordset"},
        {&__uuidof(IVaultSessionInfo), L"IVaultSessionInfo"},
        {&__uuidof(IVaultItem), L"IVaultItem"},
        {&__uuidof(IVaultFile), L"IVaultFile"},
        {&__uuidof(IVaultDocument), L"IVaultDocument"},
        {&__uuidof(IVaultFolder), L"IVaultFolder"},
        {&__uuidof(IVaultVersionList), L"IVaultVersionList"},
        {&__uuidof(IVaultPosition), L"IVaultPosition"},
        {&__uuidof(IVaultVariableSet), L"IVaultVariableSet"},
        {&__uuidof(IVaultVariableMap), L"IVaultVariableMap"},
        {&__uuidof(IVaultAttributeMapping), L"IVaultAttributeMapping"},
        {&__uuidof(IVaultShellVersion), L"IVaultShellVersion"},
        {&__uuidof(ILanguageStrings), L"ILanguageStrings"},
        {&__uuidof(ILanguageStringsEx), L"ILanguageStringsEx"},
        {&IID_IShellFolder, L"IShellFolder"},
        {&IID_IContextMenu, L"IContextMenu"},
        {&IID_IRunnableObject, L"IRunnableObject"},
        {&IID_IClassFactory, L"IClassFactory"},
    };
    // Linear search of the fixed table; an IID not listed falls back to its braced GUID text, so
    // the journal still shows which interface was asked for.
    for (const Known& k : known)
        if (IsEqualIID(iid, *k.iid))
            return k.name;
    return GuidText(iid, true);
}

bool IsJournaledInterface(REFIID iid)
{
    std::wstring name = IidName(iid);
    // Decided from the name: every IVault* and ILanguage* entry of the table plus three shell
    // interfaces. IUnknown, IClassFactory and any IID not in the table (its name is GUID text) are
    // not journaled.
    return name.rfind(L"IVault", 0) == 0 || name.rfind(L"ILanguage", 0) == 0 || name == L"IShellFolder" ||
           name == L"IContextMenu" || name == L"IRunnableObject";
}

BSTR Alloc(const std::wstring& text)
{
    // Sized from the length so embedded nulls survive; the caller owns the returned BSTR.
    return SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

std::wstring Utf16(const std::string& utf8)
{
    if (utf8.empty())
        return std::wstring();
    // The first call only measures the UTF-16 length; the second fills a string of exactly that
    // size.
    int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring result(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &result[0], size);
    return result;
}

std::string Utf8(const std::wstring& text)
{
    if (text.empty())
        return std::string();
    int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                   nullptr);
    std::string result(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &result[0], size, nullptr,
                        nullptr);
    return result;
}

namespace {

// arg=text: the text anywhere in the object and arguments; arg==text: one
// whole argument (or the object) equal to the text.
bool ArgMatches(const std::wstring& wanted, const std::wstring& object, const std::wstring& args)
{
    // An empty rule argument matches every call of the target.
    if (wanted.empty())
        return true;
    // Without a leading '=', this is a case-insensitive substring search over the object and the
    // arguments joined by one blank; arg=dwg matches any call whose arguments hold b.DWG.
    if (wanted[0] != L'=')
        return Lower(object + L" " + args).find(Lower(wanted)) != std::wstring::npos;
    std::wstring exact = wanted.substr(1);
    if (EqualNoCase(object, exact))
        return true;
    // Arguments are taken as pieces separated by ', ', and each piece is compared whole with the
    // wanted text: '=1' matches the args '1, 2' but not '12, 3'.
    size_t start = 0;
    while (true) {
        size_t comma = args.find(L", ", start);
        if (EqualNoCase(args.substr(start, comma == std::wstring::npos ? std::wstring::npos : comma - start), exact))
            return true;
        if (comma == std::wstring::npos)
            return false;
        start = comma + 2;
    }
}

} // namespace

std::optional<FaultRule> MatchFault(const std::wstring& name, const std::wstring& object, const std::wstring& args)
{
    std::optional<FaultRule> fired;
    // Every rule with a matching target and argument advances its seen counter, even after an
    // earlier rule has fired for this call, so each counter follows its own matching calls.
    for (FaultRule& rule : Faults()) {
        if (!EqualNoCase(rule.target, name))
            continue;
        if (!ArgMatches(rule.arg, object, args))
            continue;
        ++rule.seen;
        // Active from the from-th match up to match from+times-1. For example, from=2 times=1
        // fires only on the second matching call; times=0 fires on every call from then on.
        bool active = rule.seen >= rule.from && (rule.times == 0 || rule.seen < rule.from + rule.times);
        // Only the first active rule in list order is kept, as a copy, so a later change to the
        // rule list does not affect this call.
        if (active && !fired)
            fired = rule;
    }
    return fired;
}

// The lock is taken in the initialiser list, before fault matching and journaling, and is held
// until the Call is destroyed. m_inside is declared first, so the wait for the lock is timed as
// well.
Call::Call(const std::wstring& name, const std::wstring& args, const std::wstring& object) : m_guard(Lock())
{
    m_fault = MatchFault(name, object, args);
    // The entry has the form name[object](args); the bracket part is left out when there is no
    // object.
    JournalEntries().push_back(name + (object.empty() ? std::wstring() : L"[" + object + L"]") + L"(" + args +
                               L")");
    // An index is kept rather than a reference, because other calls during this one may grow the
    // vector and move its storage.
    m_index = JournalEntries().size() - 1;
}

void Call::Note(const std::wstring& words)
{
    // The bounds check leaves a journal that was cleared during the call untouched.
    if (m_index < JournalEntries().size())
        JournalEntries()[m_index] += L" " + words;
}

HRESULT Call::Return(HRESULT hr)
{
    if (m_index < JournalEntries().size()) {
        std::wstring& entry = JournalEntries()[m_index];
        // Appends the result, for example '... -> 0x80004005', and ' (injected)' when a fault rule
        // chose the call's outcome.
        entry += L" -> " + Hex(static_cast<unsigned long>(hr));
        if (m_fault)
            entry += L" (injected)";
    }
    return hr;
}

namespace {

// Depth of nested Inside objects on this thread; only the instance that finds it zero does the
// timing.
thread_local int t_insideDepth = 0;
std::atomic<unsigned long long> g_insideTicks{0};
std::atomic<unsigned long long> g_insideCalls{0};

} // namespace

Inside::Inside()
{
    // Post-increment: this is true only when no Inside is already active on this thread.
    if (t_insideDepth++ == 0) {
        m_outer = true;
        m_start = __rdtsc();
    }
}

Inside::~Inside()
{
    --t_insideDepth;
    if (m_outer) {
        // Atomic totals, because Inside runs outside the lock (ReleaseImpl, for example) and
        // several threads may add at once.
        g_insideTicks += __rdtsc() - m_start;
        ++g_insideCalls;
    }
}

std::wstring InsideReport()
{
    return L"ticks=" + std::to_wstring(g_insideTicks.load()) + L" calls=" + std::to_wstring(g_insideCalls.load());
}

void CountObject(const wchar_t* kind, int delta)
{
    Guard guard(Lock());
    g_live += delta;
    KindCounts()[kind] += delta;
}

long LiveObjects()
{
    Guard guard(Lock());
    return g_live;
}

std::wstring LiveObjectsReport()
{
    Guard guard(Lock());
    std::wstring report;
    // std::map keeps the kinds sorted, so the report order is stable, as in 'File=2 Folder=1'.
    for (const auto& [kind, count] : KindCounts()) {
        if (count == 0)
            continue;
        if (!report.empty())
            report += L' ';
        report += kind + L"=" + Dec(count);
    }
    return report;
}

ObjectBase::ObjectBase(const wchar_t* kind, bool counted) : m_kind(kind), m_counted(counted)
{
    // Every object, counted or not, goes into g_allObjects; only counted ones show in the per-kind
    // report and in LiveObjects.
    InterlockedIncrement(&g_allObjects);
    if (m_counted)
        CountObject(m_kind, +1);
}

ObjectBase::~ObjectBase()
{
    InterlockedDecrement(&g_allObjects);
    if (m_counted) {
        CountObject(m_kind, -1);
        // A client that releases its last reference after its thread's last
        // CoUninitialize: counted, so that tests can see the order.
        APTTYPE type;
        APTTYPEQUALIFIER qualifier;
        // CoGetApartmentType answers CO_E_NOTINITIALIZED when COM is not initialised on the
        // current thread.
        if (CoGetApartmentType(&type, &qualifier) == CO_E_NOTINITIALIZED)
            InterlockedIncrement(&g_releasedOutsideCom);
    }
}

// A compare-exchange of 0 with 0 never changes the value and serves as an atomic read.
long ReleasedOutsideCom() { return InterlockedCompareExchange(&g_releasedOutsideCom, 0, 0); }

// m_refs starts at 1, so a new object already holds its creator's reference; HandOver relies on
// this.
ULONG ObjectBase::AddRefImpl() { return static_cast<ULONG>(InterlockedIncrement(&m_refs)); }

ULONG ObjectBase::ReleaseImpl()
{
    Inside inside;
    LONG refs = InterlockedDecrement(&m_refs);
    // The virtual destructor runs the derived destructors first. The value returned comes from the
    // local refs, not from the deleted object.
    if (refs == 0)
        delete this;
    return static_cast<ULONG>(refs);
}

HRESULT ObjectBase::QueryImpl(REFIID iid, void** out)
{
    Inside inside;
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // Uncounted objects, such as the control object, and interfaces outside the journaled set take
    // the plain path below, with no journal entry and no fault.
    if (IsJournaledInterface(iid) && m_counted) {
        Call call(std::wstring(m_kind) + L".QueryInterface", IidName(iid));
        if (call.Injected()) {
            // A rule that "empties the outputs" answers success with no interface.
            return call.Return(call.InjectedResult());
        }
        void* found = Find(iid);
        if (!found)
            return call.Return(E_NOINTERFACE);
        // Find returns a pointer without adding a reference, so the caller's reference is added
        // here through the found interface.
        static_cast<IUnknown*>(found)->AddRef();
        *out = found;
        return call.Return(S_OK);
    }
    void* found = Find(iid);
    if (!found)
        return E_NOINTERFACE;
    static_cast<IUnknown*>(found)->AddRef();
    *out = found;
    return S_OK;
}

std::wstring ModulePath()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(g_module, path, MAX_PATH);
    return path;
}

} // namespace vaultsim
