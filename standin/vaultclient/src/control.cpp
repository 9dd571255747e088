// VaultStandInControl: what tests and the demo use to set up and inspect the
// simulated vault.
#include "objects.h"

namespace vaultsim {

namespace {

// One-line report of a file: id, name, latest, the version numbers in list order separated by
// commas, the local version in its first folder (-1 when none is recorded), the newest version's
// comment, and the check-out record.
std::wstring FileReport(const File& file)
{
    std::wstring report = L"id=" + Dec(file.id) + L" name=" + file.name + L" latest=" + Dec(LatestVersion(file));
    std::wstring versions;
    for (const Version& v : file.versions)
        versions += (versions.empty() ? L"" : L",") + Dec(v.number);
    report += L" versions=" + versions;
    // The local version is read for the first folder only; the loader gives each file it makes one
    // folder at the time it makes it.
    auto local = file.localVersion.find(file.folders.front());
    report += L" local=" + Dec(local == file.localVersion.end() ? -1 : local->second);
    if (const Version* newest = NewestVersion(file))
        report += L" comment=" + (newest->comment ? *newest->comment : std::wstring(L"(null)"));
    if (file.checkout) {
        report += L" checkedout=yes user=" + file.checkout->user + L" computer=" + file.checkout->computer +
                  L" folder=" + Dec(file.checkout->folderId) + L" path=" + file.checkout->path;
    } else {
        report += L" checkedout=no";
    }
    return report;
}

// "vault:\rel\path" or a local path.
File* FileFor(const std::wstring& where)
{
    size_t colon = where.find(L':');
    if (colon != std::wstring::npos && colon + 1 < where.size() && where[colon + 1] == L'\\' && colon > 1) {
        std::wstring vault = where.substr(0, colon);
        std::wstring rel = where.substr(colon + 1);
        size_t slash = rel.find_last_of(L'\\');
        Folder* folder = FindFolder(vault, rel.substr(0, slash + 1));
        return folder ? FindFileIn(folder->id, rel.substr(slash + 1)) : nullptr;
    }
    Resolved resolved;
    return SUCCEEDED(ResolvePath(where, resolved)) ? resolved.file : nullptr;
}

} // namespace

std::wstring QueryState(const std::wstring& question)
{
    Guard guard(Lock());
    size_t space = question.find(L' ');
    std::wstring verb = Lower(question.substr(0, space));
    std::wstring rest = space == std::wstring::npos ? std::wstring() : question.substr(space + 1);
    if (verb == L"file") {
        File* file = FileFor(rest);
        return file ? FileReport(*file) : std::wstring();
    }
    if (verb == L"folder") {
        size_t colon = rest.find(L':');
        if (colon == std::wstring::npos)
            return std::wstring();
        std::wstring rel = rest.substr(colon + 1);
        // Folders are stored with a trailing backslash, so one is added when missing; 'Main:'
        // alone asks for the root folder \.
        if (rel.empty() || rel.back() != L'\\')
            rel += L'\\';
        Folder* folder = FindFolder(rest.substr(0, colon), rel);
        return folder ? Dec(folder->id) : std::wstring();
    }
    if (verb == L"sql")
        return S().lastSql;
    if (verb == L"computer")
        return S().client.computer;
    if (verb == L"user")
        return S().client.user;
    if (verb == L"inside")
        return InsideReport();
    if (verb == L"releasedoutsidecom")
        return Dec(ReleasedOutsideCom());
    if (verb == L"root") {
        Vault* vault = FindVault(rest);
        return vault ? vault->root : std::wstring();
    }
    // Unknown questions answer an empty string rather than failing.
    return std::wstring();
}

namespace {

class Control : public IVaultStandInControl, public ObjectBase {
public:
    // Not counted, so the control object stays out of the live counts, and its QueryInterface is
    // neither journaled nor subject to fault rules.
    Control() : ObjectBase(L"Control", false) {}
    STANDIN_IUNKNOWN

    HRESULT __stdcall raw_Reset() override
    {
        Guard guard(Lock());
        ResetState();
        // A reset also makes both creatable classes registered again.
        SetClassRegistration(L"VaultConnection", true);
        SetClassRegistration(L"LanguageService", true);
        return S_OK;
    }

    HRESULT __stdcall raw_Load(BSTR description, BSTR* error) override
    {
        Guard guard(Lock());
        // Load replaces everything: it resets first and then applies with an empty base folder, so
        // a relative content=@ path resolves against the process's current directory.
        raw_Reset();
        return Apply(description ? description : L"", L"", error);
    }

    HRESULT __stdcall raw_LoadFile(BSTR path, BSTR* error) override
    {
        Guard guard(Lock());
        if (error)
            *error = nullptr;
        std::wstring text;
        // A file that cannot be read leaves the state untouched, because the reset only follows a
        // successful read.
        if (!path || !ReadTextFile(path, text)) {
            if (error)
                *error = Alloc(L"cannot read " + std::wstring(path ? path : L"(null)"));
            return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        }
        raw_Reset();
        std::wstring base = path;
        // The base keeps its trailing separator so relative content paths can be appended
        // directly; a path with no separator gives an empty base.
        base = base.substr(0, base.find_last_of(L"\\/") + 1);
        return Apply(text, base, error);
    }

    HRESULT __stdcall raw_Apply(BSTR statements, BSTR* error) override
    {
        // Apply adds to the current state without a reset. The current vault and file carry over
        // from the previous description through the state.
        return Apply(statements ? statements : L"", L"", error);
    }

    HRESULT __stdcall raw_ClearFaults() override
    {
        Guard guard(Lock());
        Faults().clear();
        return S_OK;
    }

    HRESULT __stdcall raw_GetJournalCount(long* count) override
    {
        if (!count)
            return E_POINTER;
        Guard guard(Lock());
        *count = static_cast<long>(JournalEntries().size());
        return S_OK;
    }

    HRESULT __stdcall raw_GetJournalEntry(long index, BSTR* entry) override
    {
        if (!entry)
            return E_POINTER;
        *entry = nullptr;
        Guard guard(Lock());
        if (index < 0 || static_cast<size_t>(index) >= JournalEntries().size())
            return E_INVALIDARG;
        *entry = Alloc(JournalEntries()[static_cast<size_t>(index)]);
        return S_OK;
    }

    HRESULT __stdcall raw_ClearJournal() override
    {
        Guard guard(Lock());
        JournalEntries().clear();
        return S_OK;
    }

    HRESULT __stdcall raw_GetLiveObjects(long* count) override
    {
        if (!count)
            return E_POINTER;
        *count = LiveObjects();
        return S_OK;
    }

    HRESULT __stdcall raw_GetLiveObjectsReport(BSTR* report) override
    {
        if (!report)
            return E_POINTER;
        *report = Alloc(LiveObjectsReport());
        return S_OK;
    }

    HRESULT __stdcall raw_Query(BSTR question, BSTR* answer) override
    {
        if (!answer)
            return E_POINTER;
        *answer = Alloc(QueryState(question ? question : L""));
        return S_OK;
    }

    HRESULT __stdcall raw_SetClassRegistered(BSTR className, VARIANT_BOOL registered) override
    {
        // The control class itself cannot be unregistered, so the control object always stays
        // creatable; a null name is refused as well.
        if (!className || lstrcmpiW(className, L"VaultStandInControl") == 0)
            return E_INVALIDARG;
        return SetClassRegistration(className, registered != VARIANT_FALSE);
    }

private:
    static HRESULT Apply(const std::wstring& text, const std::wstring& base, BSTR* error)
    {
        if (error)
            *error = nullptr;
        std::wstring message;
        if (ApplyDescription(text, base, message))
            return S_OK;
        if (error)
            *error = Alloc(message);
        // Any description error answers E_INVALIDARG, with the message, which starts with the line
        // number, in *error.
        return E_INVALIDARG;
    }

    void* Find(REFIID iid) override
    {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, __uuidof(IVaultStandInControl)))
            return static_cast<IVaultStandInControl*>(this);
        return nullptr;
    }
};

} // namespace

HRESULT CreateControl(REFIID iid, void** out)
{
    // HandOver queries the requested interface and then drops the creation reference, so a failed
    // query deletes the new object.
    return HandOver<IVaultStandInControl>(new Control, iid, out);
}

} // namespace vaultsim
