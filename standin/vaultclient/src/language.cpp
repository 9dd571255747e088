// The text service: string tables per module and texts per section and key.
#include "objects.h"

namespace vaultsim {

namespace {

// Section texts may hold "%args%", which stands for the arguments of
// OpenWithArguments (empty after a plain Open).
std::wstring WithArguments(std::wstring text, const std::wstring& arguments)
{
    // Searching resumes after the inserted arguments, so arguments that themselves contain
    // "%args%" are not expanded again and the loop always ends. Example: "run %args% now" with
    // "-q" gives "run -q now"; with empty arguments every marker is simply removed.
    static const std::wstring marker = L"%args%";
    size_t at = 0;
    while ((at = text.find(marker, at)) != std::wstring::npos) {
        text.replace(at, marker.size(), arguments);
        at += arguments.size();
    }
    return text;
}

// Each instance keeps its own opened flag, table name and arguments. The tables come from the
// shared state's language tables: GetString reads module tables and GetSectionString reads section
// tables, both keyed by the lower-cased name recorded at Open.
class LanguageObject : public ILanguageStringsEx, public RunnableObject, public ObjectBase {
public:
    LanguageObject() : RunnableObject(__uuidof(LanguageService), L"LanguageService"), ObjectBase(L"LanguageService") {}
    STANDIN_IUNKNOWN

    HRESULT __stdcall raw_Open(BSTR application, BSTR moduleOrSection) override
    {
        Call call(L"ILanguageStrings.Open", Text(application) + L", " + Text(moduleOrSection));
        // A plain Open stores empty arguments, so a section text read after it has every "%args%"
        // removed.
        return call.Return(Opened(call, OpenTable(application, moduleOrSection, L"")));
    }

    HRESULT __stdcall raw_OpenWithArguments(BSTR application, BSTR section, BSTR arguments) override
    {
        Call call(L"ILanguageStringsEx.OpenWithArguments",
                  Text(application) + L", " + Text(section) + L", " + Text(arguments));
        // A null arguments BSTR counts as empty.
        return call.Return(Opened(call, OpenTable(application, section, arguments ? arguments : L"")));
    }

    HRESULT __stdcall raw_GetString(long id, BSTR* text) override
    {
        Call call(L"ILanguageStrings.GetString", Dec(id));
        return Answer(call, text, [&](BSTR& out) -> HRESULT {
            // Before any Open this is E_UNEXPECTED. After an Open, a missing module table or id
            // answers TYPE_E_ELEMENTNOTFOUND, while GetSectionString answers S_FALSE for the same
            // misses.
            if (!m_opened)
                return E_UNEXPECTED;
            const LanguageTables& tables = S().language;
            auto module = tables.modules.find(m_table);
            if (module == tables.modules.end())
                return TYPE_E_ELEMENTNOTFOUND;
            auto entry = module->second.find(id);
            if (entry == module->second.end())
                return TYPE_E_ELEMENTNOTFOUND;
            out = Alloc(entry->second);
            return S_OK;
        });
    }

    HRESULT __stdcall raw_GetSectionString(long id, BSTR key, BSTR* text) override
    {
        Call call(L"ILanguageStrings.GetSectionString", Dec(id) + L", " + Text(key));
        return Answer(call, text, [&](BSTR& out) -> HRESULT {
            if (!m_opened)
                return E_UNEXPECTED;
            const LanguageTables& tables = S().language;
            auto section = tables.sections.find(m_table);
            // A null key answers S_FALSE like any other miss. Keys are looked up lower-cased, so
            // section keys stored with capitals are never found.
            if (section == tables.sections.end() || !key)
                return S_FALSE;
            auto keyed = section->second.find(Lower(key));
            if (keyed == section->second.end())
                return S_FALSE;
            auto entry = keyed->second.find(id);
            if (entry == keyed->second.end())
                return S_FALSE;
            out = Alloc(WithArguments(entry->second, m_arguments));
            return S_OK;
        });
    }

private:
    // An injected failure leaves the object unopened; an injected success
    // code (S_FALSE) opens the table and answers that code.
    HRESULT Opened(Call& call, HRESULT natural)
    {
        if (!call.Injected())
            return natural;
        if (FAILED(call.InjectedResult())) {
            // Clearing what OpenTable just set makes later Get calls answer E_UNEXPECTED, as if
            // Open had never been called.
            m_opened = false;
            m_table.clear();
        }
        return call.InjectedResult();
    }

    // S_OK when the application's table of that module or section exists;
    // S_FALSE (open, but nothing to answer) otherwise.
    HRESULT OpenTable(BSTR application, BSTR name, const std::wstring& arguments)
    {
        const LanguageTables& tables = S().language;
        // The object counts as opened even when the application or name does not match, so later
        // lookups report not found rather than E_UNEXPECTED. Clearing m_table stops a previous
        // Open's table from answering.
        m_opened = true;
        m_table.clear();
        m_arguments = arguments;
        // The application is compared case-insensitively with the tables' application. A null
        // application or name opens no table and answers S_FALSE.
        if (!application || !name || !EqualNoCase(application, tables.application))
            return S_FALSE;
        m_table = Lower(name);
        // The name may match a module table, a section table or both, and either one gives S_OK.
        if (tables.modules.count(m_table) || tables.sections.count(m_table))
            return S_OK;
        return S_FALSE;
    }

    void* Find(REFIID iid) override
    {
        // IUnknown and both string interfaces share one pointer, so every query for them yields
        // the same object identity. IRunnableObject is offered only while the shared client
        // settings mark the object runnable; otherwise that query finds nothing.
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, __uuidof(ILanguageStrings)) ||
            IsEqualIID(iid, __uuidof(ILanguageStringsEx)))
            return static_cast<ILanguageStringsEx*>(this);
        if (IsEqualIID(iid, IID_IRunnableObject))
            return S().client.runnable ? static_cast<IRunnableObject*>(this) : nullptr;
        return nullptr;
    }

    bool m_opened = false;
    std::wstring m_table;
    std::wstring m_arguments;
};

} // namespace

HRESULT CreateLanguageService(REFIID iid, void** out)
{
    return HandOver<ILanguageStringsEx>(new LanguageObject, iid, out);
}

} // namespace vaultsim
