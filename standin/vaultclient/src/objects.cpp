// The vault's objects: connection (both session interfaces), files, folders
// with their shell side, items, version lists, positions and data cards.
#include "objects.h"

#include "checkin_dialog.h"

#include <algorithm>
#include <set>

namespace vaultsim {

namespace {

// Window handles go into the journal as the hexadecimal form of their 32-bit value; they are never
// used as windows here.
std::wstring Hwnd(long value) { return Hex(static_cast<unsigned long>(value)); }

// ---------------------------------------------------------------------------
// Items: users, workflow states, the session item, stand-alone card objects.

class Item : public IVaultItem, public ObjectBase {
public:
    // A fixed id and name given at creation; the kind ("User", "State", "SessionItem",
    // "CardObject") only prefixes the journal label, so two items of different kinds look the same
    // to a caller.
    Item(const wchar_t* kind, long id, std::wstring name) : ObjectBase(kind), m_id(id), m_name(std::move(name)) {}
    STANDIN_IUNKNOWN

    HRESULT __stdcall raw_GetId(long* id) override
    {
        Call call(L"IVaultItem.GetId", L"", Label());
        return Answer(call, id, [&](long& out) -> HRESULT {
            out = m_id;
            return S_OK;
        });
    }

    HRESULT __stdcall raw_GetName(BSTR* name) override
    {
        Call call(L"IVaultItem.GetName", L"", Label());
        return Answer(call, name, [&](BSTR& out) -> HRESULT {
            out = Alloc(m_name);
            return S_OK;
        });
    }

private:
    std::wstring Label() const { return std::wstring(Kind()) + L" " + m_name; }
    void* Find(REFIID iid) override
    {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, __uuidof(IVaultItem)))
            return static_cast<IVaultItem*>(this);
        return nullptr;
    }

    long m_id;
    std::wstring m_name;
};

// ---------------------------------------------------------------------------
// Positions in a list: an index into a snapshot held by the list.

class Position : public IVaultPosition, public IStandInObject, public ObjectBase {
public:
    // The owner pointer and the entry count are fixed when the list hands out the position; only
    // m_index moves later, and only through the owner list's GetNext.
    Position(const void* owner, size_t size) : ObjectBase(L"Position"), m_owner(owner), m_size(size) {}
    STANDIN_IUNKNOWN

    HRESULT __stdcall raw_IsNull(VARIANT_BOOL* isNull) override
    {
        Call call(L"IVaultPosition.IsNull", Dec(static_cast<long>(m_index)));
        return Answer(call, isNull, [&](VARIANT_BOOL& out) -> HRESULT {
            // True once the index has reached the count: for a two-entry list it is false at the
            // head, still false after one GetNext and true after the second.
            out = m_index >= m_size ? VARIANT_TRUE : VARIANT_FALSE;
            return S_OK;
        });
    }
    // Gives the object behind the IStandInObject view; Find answers that interface so positions
    // made here can be told from foreign ones.
    ObjectBase* __stdcall Self() override { return this; }

    // Only compared, never dereferenced: it names the list that made the position.
    const void* m_owner;
    size_t m_size;
    size_t m_index = 0;

private:
    void* Find(REFIID iid) override
    {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, __uuidof(IVaultPosition)))
            return static_cast<IVaultPosition*>(this);
        if (IsEqualIID(iid, IID_IStandInObject))
            return static_cast<IStandInObject*>(this);
        return nullptr;
    }
};

// The position's next index, or null when it is not one of this list's.
Position* OwnPosition(IVaultPosition* position, const void* owner)
{
    // A pointer that is not one of our positions, or that belongs to another list, gives null; the
    // list's GetNext then answers E_INVALIDARG.
    Position* own = OwnObject<Position>(position);
    return own && own->m_owner == owner ? own : nullptr;
}

// A position as the journal shows it.
std::wstring PositionText(const Position* own)
{
    // A foreign position cannot show an index, so the journal marks it instead.
    return own ? Dec(static_cast<long>(own->m_index)) : L"(foreign)";
}

// A new position at the head of a list of `size` entries.
HRESULT HeadPosition(Call& call, const void* owner, size_t size, IVaultPosition** position)
{
    // Every call makes a new position at index zero; earlier positions keep their own index.
    return Answer(call, position, [&](IVaultPosition*& out) -> HRESULT {
        out = new Position(owner, size);
        return S_OK;
    });
}

// ---------------------------------------------------------------------------
// Versions.

class VersionList : public IVaultVersionList, public ObjectBase {
public:
    // The label is the file's name for the journal; the versions vector is taken at GetVersions
    // time, so check-ins made later do not change a list already handed out.
    VersionList(std::wstring label, std::vector<Version> versions)
        : ObjectBase(L"VersionList"), m_label(std::move(label)), m_versions(std::move(versions))
    {
    }
    STANDIN_IUNKNOWN

    HRESULT __stdcall raw_GetHeadPosition(IVaultPosition** position) override
    {
        Call call(L"IVaultVersionList.GetHeadPosition", L"", m_label);
        return HeadPosition(call, this, m_versions.size(), position);
    }

    HRESULT __stdcall raw_GetNext(IVaultPosition* position, long* version, BSTR* comment, long* extra1,
                                  long* extra2) override
    {
        Position* own = OwnPosition(position, this);
        Call call(L"IVaultVersionList.GetNext", PositionText(own), m_label);
        // All four outputs are required and are zeroed before the position and injection checks,
        // so every failing answer leaves them zero or null.
        if (!version || !comment || !extra1 || !extra2)
            return call.Return(E_POINTER);
        *version = 0;
        *comment = nullptr;
        *extra1 = 0;
        *extra2 = 0;
        // A foreign position is refused before injection is consulted, so no rule can answer for
        // it.
        if (!own)
            return call.Return(E_INVALIDARG);
        if (call.Injected())
            return call.Return(call.InjectedResult());
        // Reading past the end answers E_UNEXPECTED; callers are expected to stop when IsNull
        // turns true.
        if (own->m_index >= m_versions.size())
            return call.Return(E_UNEXPECTED);
        // The index advances after the entry is read, and extra1 then receives the new index,
        // which is the entry's one-based place: the first GetNext gives 1.
        const Version& v = m_versions[own->m_index++];
        *version = v.number;
        // A version with no comment leaves the comment output null rather than an empty string.
        if (v.comment)
            *comment = Alloc(*v.comment);
        *extra1 = static_cast<long>(own->m_index);
        return call.Return(S_OK);
    }

private:
    void* Find(REFIID iid) override
    {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, __uuidof(IVaultVersionList)))
            return static_cast<IVaultVersionList*>(this);
        return nullptr;
    }

    std::wstring m_label;
    std::vector<Version> m_versions;
};

// ---------------------------------------------------------------------------
// Data cards.

class AttributeMapping : public IVaultAttributeMapping, public ObjectBase {
public:
    // A copy of one mapping, labelled with its variable's name for the journal.
    AttributeMapping(std::wstring label, Mapping mapping)
        : ObjectBase(L"AttributeMapping"), m_label(std::move(label)), m_mapping(std::move(mapping))
    {
    }
    STANDIN_IUNKNOWN

    HRESULT __stdcall raw_GetBlockName(BSTR* name) override { return Give(L"GetBlockName", m_mapping.block, name); }
    HRESULT __stdcall raw_GetAttributeName(BSTR* name) override
    {
        return Give(L"GetAttributeName", m_mapping.attribute, name);
    }

private:
    // An absent block or attribute name answers S_OK with a null string, which callers must tell
    // apart from an empty name.
    HRESULT Give(const wchar_t* method, const std::optional<std::wstring>& text, BSTR* out)
    {
        Call call(std::wstring(L"IVaultAttributeMapping.") + method, L"", m_label);
        return Answer(call, out, [&](BSTR& value) -> HRESULT {
            if (text)
                value = Alloc(*text);
            return S_OK;
        });
    }
    void* Find(REFIID iid) override
    {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, __uuidof(IVaultAttributeMapping)))
            return static_cast<IVaultAttributeMapping*>(this);
        return nullptr;
    }

    std::wstring m_label;
    Mapping m_mapping;
};

// Builds a VARIANT from a card value. VT_DATE takes its number from `real`; VT_BOOL takes
// `integer` as the VARIANT_BOOL unchanged, so true must be stored as -1; VT_UNKNOWN creates a
// fresh item the caller then owns; any other type answers E_UNEXPECTED and leaves the variant
// VT_EMPTY.
HRESULT MakeVariant(const CardValue& value, VARIANT* out)
{
    VariantInit(out);
    switch (value.type) {
    case VT_EMPTY:
        return S_OK;
    case VT_NULL:
        out->vt = VT_NULL;
        return S_OK;
    case VT_BSTR:
        out->vt = VT_BSTR;
        out->bstrVal = Alloc(value.text);
        // A failed string allocation answers E_OUTOFMEMORY.
        return out->bstrVal ? S_OK : E_OUTOFMEMORY;
    case VT_I4:
        out->vt = VT_I4;
        out->lVal = value.integer;
        return S_OK;
    case VT_R8:
        out->vt = VT_R8;
        out->dblVal = value.real;
        return S_OK;
    case VT_DATE:
        out->vt = VT_DATE;
        out->date = value.real;
        return S_OK;
    case VT_BOOL:
        out->vt = VT_BOOL;
        out->boolVal = static_cast<VARIANT_BOOL>(value.integer);
        return S_OK;
    case VT_UNKNOWN:
        out->vt = VT_UNKNOWN;
        out->punkVal = static_cast<IVaultItem*>(new Item(L"CardObject", 0, L"object"));
        return S_OK;
    default:
        return E_UNEXPECTED;
    }
}

// Journal text for a returned value, prefixed with its type: VT_I4 5 gives "i:5", a string gives
// "s:" and the text, and an unlisted type gives "vt" and its number.
std::wstring ValueText(const VARIANT& value)
{
    switch (value.vt) {
    case VT_EMPTY: return L"empty";
    case VT_NULL: return L"null";
    case VT_BSTR: return L"s:" + Text(value.bstrVal);
    case VT_I4: return L"i:" + Dec(value.lVal);
    case VT_R8: return L"r:" + std::to_wstring(value.dblVal);
    case VT_DATE: return L"d:" + std::to_wstring(value.date);
    case VT_BOOL: return value.boolVal ? L"b:true" : L"b:false";
    case VT_UNKNOWN: return L"unknown";
    default: return L"vt" + Dec(value.vt);
    }
}

// One card variable, copied when GetAttributeMaps runs: it enumerates the variable's block and
// attribute mappings and answers its value for a layout.
class VariableMap : public IVaultVariableMap, public ObjectBase {
public:
    explicit VariableMap(CardVariable variable) : ObjectBase(L"VariableMap"), m_variable(std::move(variable)) {}
    STANDIN_IUNKNOWN

    HRESULT __stdcall raw_GetHeadPosition(IVaultPosition** position) override
    {
        Call call(L"IVaultVariableMap.GetHeadPosition", L"", m_variable.name);
        return HeadPosition(call, this, m_variable.mappings.size(), position);
    }

    HRESULT __stdcall raw_GetNext(IVaultPosition* position, IVaultAttributeMapping** mapping) override
    {
        Position* own = OwnPosition(position, this);
        Call call(L"IVaultVariableMap.GetNext", PositionText(own), m_variable.name);
        if (!mapping)
            return call.Return(E_POINTER);
        *mapping = nullptr;
        if (!own)
            return call.Return(E_INVALIDARG);
        // On an injected answer the position still steps past its entry when the rule's NullOut
        // holds, so a caller that loops on IsNull keeps going without receiving that mapping.
        if (call.Injected()) {
            if (call.NullOut())
                ++own->m_index;
            return call.Return(call.InjectedResult());
        }
        // Reading past the last mapping answers E_UNEXPECTED.
        if (own->m_index >= m_variable.mappings.size())
            return call.Return(E_UNEXPECTED);
        *mapping = new AttributeMapping(m_variable.name, m_variable.mappings[own->m_index++]);
        return call.Return(S_OK);
    }

    HRESULT __stdcall raw_GetValue(BSTR layoutName, VARIANT* value) override
    {
        Call call(L"IVaultVariableMap.GetValue", Text(layoutName), m_variable.name);
        // Layout names match case-insensitively, and because the loop does not stop at a match,
        // the last matching entry wins: with ("Model", i:1) and ("model", i:2), GetValue("MODEL")
        // answers i:2. A null layout counts as an empty name. With no match, the value for other
        // layouts is used, and without that the answer is VT_EMPTY.
        return Answer(call, value, [&](VARIANT& out) -> HRESULT {
            std::wstring layout = layoutName ? layoutName : L"";
            const CardValue* found = nullptr;
            for (const auto& entry : m_variable.values)
                if (EqualNoCase(entry.first, layout))
                    found = &entry.second;
            if (!found && m_variable.otherLayouts)
                found = &*m_variable.otherLayouts;
            CardValue empty;
            HRESULT hr = MakeVariant(found ? *found : empty, &out);
            // The returned value is added to the journal entry in ValueText's form.
            call.Note(L"= " + ValueText(out));
            return hr;
        });
    }

private:
    void* Find(REFIID iid) override
    {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, __uuidof(IVaultVariableMap)))
            return static_cast<IVaultVariableMap*>(this);
        return nullptr;
    }

    CardVariable m_variable;
};

class VariableSet : public IVaultVariableSet, public ObjectBase {
public:
    // Holds the file's id rather than its data, so GetAttributeMaps reads the card as it is when
    // called.
    VariableSet(long fileId, std::wstring label) : ObjectBase(L"VariableSet"), m_fileId(fileId), m_label(label) {}
    STANDIN_IUNKNOWN

    HRESULT __stdcall raw_GetAttributeMaps(long folderId, long* count, IVaultVariableMap*** maps) override
    {
        Call call(L"IVaultVariableSet.GetAttributeMaps", Dec(folderId), m_label);
        if (!count || !maps)
            return call.Return(E_POINTER);
        *count = 0;
        *maps = nullptr;
        if (call.Injected())
            return call.Return(call.InjectedResult());
        File* file = FindFile(m_fileId);
        if (!file)
            return call.Return(E_KIV_FILE_NOT_FOUND);
        // The folder must be one of the file's folders; any other id answers this fixed code.
        if (std::find(file->folders.begin(), file->folders.end(), folderId) == file->folders.end())
            return call.Return(static_cast<HRESULT>(0x80040214UL));
        // An empty card answers S_OK with a count of zero and a null array.
        if (file->card.empty())
            return call.Return(S_OK);
        // The array comes from the COM task allocator: the caller frees it and releases each map.
        // Each map gets a copy of its variable, so later changes to the card do not reach maps
        // already handed out.
        auto* array = static_cast<IVaultVariableMap**>(CoTaskMemAlloc(sizeof(IVaultVariableMap*) * file->card.size()));
        if (!array)
            return call.Return(E_OUTOFMEMORY);
        for (size_t i = 0; i < file->card.size(); ++i)
            array[i] = new VariableMap(file->card[i]);
        *count = static_cast<long>(file->card.size());
        *maps = array;
        return call.Return(S_OK);
    }

private:
    void* Find(REFIID iid) override
    {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, __uuidof(IVaultVariableSet)))
            return static_cast<IVaultVariableSet*>(this);
        return nullptr;
    }

    long m_fileId;
    std::wstring m_label;
};

// ---------------------------------------------------------------------------
// Files. IVaultDocument is a part of its own, so that the journal tells the
// two views of a file apart.

// An interface that is a part of its own of an object (so that the journal
// tells the views apart); the object's IUnknown answers for it.
template <class Interface>
class PartOf : public Interface {
public:
    // Every IUnknown call goes to the whole object, so the part shares its reference count and
    // lives exactly as long as the whole.
    explicit PartOf(IUnknown& whole) : m_whole(whole) {}
    HRESULT __stdcall QueryInterface(REFIID iid, void** out) override { return m_whole.QueryInterface(iid, out); }
    ULONG __stdcall AddRef() override { return m_whole.AddRef(); }
    ULONG __stdcall Release() override { return m_whole.Release(); }

private:
    IUnknown& m_whole;
};

class FileObject;

class DocumentPart : public PartOf<IVaultDocument> {
public:
    explicit DocumentPart(FileObject& file);

    HRESULT __stdcall raw_IsCheckedOut(long r1, long r2, long r3, VARIANT_BOOL* checkedOut) override;
    HRESULT __stdcall raw_IsCheckedOutIn(long folderId, VARIANT_BOOL* checkedOutIn) override;
    HRESULT __stdcall raw_CheckOut(IVaultFolder* folder, long hwndParent) override;
    HRESULT __stdcall raw_GetName(BSTR* name) override;
    HRESULT __stdcall raw_GetVersions(IVaultVersionList** versions) override;
    HRESULT __stdcall raw_GetVariables(BSTR configuration, IVaultVariableSet** variables) override;

private:
    FileObject& m_file;
};

class FolderObject;

class FileObject : public IVaultFile, public ObjectBase {
public:
    // Only ids and a name are held. Every query looks the file up again by id, so it sees changes
    // to the shared state, and a file that is gone answers E_KIV_FILE_NOT_FOUND. m_name is fixed
    // at creation and is used only for journal labels; GetName answers the file's current name.
    FileObject(long fileId, long folderId, std::wstring name)
        : ObjectBase(L"File"), m_document(*this), m_fileId(fileId), m_folderId(folderId), m_name(std::move(name))
    {
    }
    STANDIN_IUNKNOWN

    HRESULT __stdcall raw_GetId(long* id) override
    {
        Call call(L"IVaultItem.GetId", L"", L"File " + m_name);
        return Answer(call, id, [&](long& out) -> HRESULT {
            out = m_fileId;
            return S_OK;
        });
    }

    HRESULT __stdcall raw_GetName(BSTR* name) override { return Name(L"IVaultItem.GetName", L"File " + m_name, name); }

    // Shared by the IVaultFile and IVaultDocument views, which differ only in method name and
    // label.
    HRESULT Name(const wchar_t* method, const std::wstring& label, BSTR* name)
    {
        Call call(method, L"", label);
        return Words(call, name, [](const File& f) { return f.name; });
    }

    HRESULT __stdcall raw_IsCheckedOut(VARIANT_BOOL* checkedOut) override
    {
        Call call(L"IVaultFile.IsCheckedOut", L"", m_name);
        return Flag(call, checkedOut, [](const File& f) { return f.checkout.has_value(); });
    }

    HRESULT __stdcall raw_GetCheckedOutOnComputer(BSTR* computer) override
    {
        Call call(L"IVaultFile.GetCheckedOutOnComputer", L"", m_name);
        // A file that is not checked out answers an empty string, not null.
        return Words(call, computer, [](const File& f) { return f.checkout ? f.checkout->computer : L""; });
    }

    HRESULT __stdcall raw_GetCheckedOutFolderId(long* folderId) override
    {
        Call call(L"IVaultFile.GetCheckedOutFolderId", L"", m_name);
        return OnFile(call, folderId, [](File& file, long& out) -> HRESULT {
            out = file.checkout ? file.checkout->folderId : 0;
            return S_OK;
        });
    }

    HRESULT __stdcall raw_GetCheckedOutBy(IVaultItem** user) override
    {
        Call call(L"IVaultFile.GetCheckedOutBy", L"", m_name);
        return OnFile(call, user, [](File& file, IVaultItem*& out) -> HRESULT {
            // A file that is not checked out answers S_OK with a null user.
            if (file.checkout)
                out = new Item(L"User", 0, file.checkout->user);
            return S_OK;
        });
    }

    HRESULT __stdcall raw_GetCheckedOutPath(BSTR* path) override
    {
        Call call(L"IVaultFile.GetCheckedOutPath", L"", m_name);
        return Words(call, path, [](const File& f) { return f.checkout ? f.checkout->path : L""; });
    }

    HRESULT __stdcall raw_GetCurrentState(IVaultItem** state) override
    {
        Call call(L"IVaultFile.GetCurrentState", L"", m_name);
        return OnFile(call, state, [](File& file, IVaultItem*& out) -> HRESULT {
            // A file without a state object answers S_OK with a null state.
            if (file.state)
                out = new Item(L"State", 0, *file.state);
            return S_OK;
        });
    }

    HRESULT __stdcall raw_GetLocalVersion(VARIANT folderId, long* version) override
    {
        // The argument is described for the journal before its type is checked, so a wrong type is
        // still recorded.
        std::wstring arg = folderId.vt == VT_I4 ? L"VT_I4 " + Dec(folderId.lVal) : L"vt " + Dec(folderId.vt);
        Call call(L"IVaultFile.GetLocalVersion", arg, m_name);
        return Answer(call, version, [&](long& out) -> HRESULT {
            // Only VT_I4 folder ids are accepted; VT_I2 or a string answers DISP_E_TYPEMISMATCH.
            if (folderId.vt != VT_I4)
                return DISP_E_TYPEMISMATCH;
            File* file = FindFile(m_fileId);
            if (!file)
                return E_KIV_FILE_NOT_FOUND;
            auto over = file->localVersionOverride.find(folderId.lVal);
            auto local = file->localVersion.find(folderId.lVal);
            // An override beats the recorded version, and a folder in neither map answers -1: with
            // localVersion {5:3} and override {5:7}, folder 5 gives 7 and folder 6 gives -1.
            if (over != file->localVersionOverride.end())
                out = over->second;
            else
                out = local != file->localVersion.end() ? local->second : -1;
            return S_OK;
        });
    }

    HRESULT __stdcall raw_GetLatestVersion(long* version) override
    {
        Call call(L"IVaultFile.GetLatestVersion", L"", m_name);
        return OnFile(call, version, [](File& file, long& out) -> HRESULT {
            out = LatestVersion(file);
            return S_OK;
        });
    }

    HRESULT __stdcall raw_CheckOut(long folderId, long hwndParent, long flags) override
    {
        // The window handle and flags are only journaled; the check-out depends only on the folder
        // id.
        Call call(L"IVaultFile.CheckOut", Dec(folderId) + L", " + Hwnd(hwndParent) + L", " + Dec(flags), m_name);
        if (call.Injected())
            return call.Return(call.InjectedResult());
        return CheckOutInto(call, folderId);
    }

    HRESULT __stdcall raw_GetFileCopy(long hwndParent, long version, VARIANT target, long flags,
                                      BSTR reserved) override
    {
        std::wstring where = target.vt == VT_BSTR ? Text(target.bstrVal) : L"vt " + Dec(target.vt);
        Call call(L"IVaultFile.GetFileCopy",
                  Hwnd(hwndParent) + L", " + Dec(version) + L", " + where + L", " + Dec(flags) + L", " +
                      Text(reserved),
                  m_name);
        if (call.Injected())
            return call.Return(call.InjectedResult());
        // The target must be a non-null BSTR path; injection is consulted before this check.
        if (target.vt != VT_BSTR || !target.bstrVal)
            return call.Return(E_INVALIDARG);
        File* file = FindFile(m_fileId);
        if (!file)
            return call.Return(E_KIV_FILE_NOT_FOUND);
        // Version 0 means the newest version; any other number must exist in the file, or the call
        // answers the invalid revision code.
        const Version* chosen = version == 0 ? NewestVersion(*file) : FindVersion(*file, version);
        if (!chosen)
            return call.Return(static_cast<HRESULT>(0x80040224UL));  // invalid revision number
        // The version is copied first so that what is written does not refer into the file that
        // WriteVersionTo may change.
        Version copy = *chosen;
        return call.Return(WriteVersionTo(*file, copy, target.bstrVal));
    }

    // Shared by both views of the file.
    HRESULT CheckOutInto(Call& call, long folderId)
    {
        File* file = FindFile(m_fileId);
        if (!file)
            return call.Return(E_KIV_FILE_NOT_FOUND);
        return call.Return(CheckOutFile(*file, folderId));
    }

    // The course of a call with one output drawn from the vault's file:
    // `work(file, *out)` gives the result.
    template <class T, class F>
    HRESULT OnFile(Call& call, T* out, F work)
    {
        // A file that is no longer in the state answers E_KIV_FILE_NOT_FOUND without calling
        // `work`.
        return Answer(call, out, [&](T& value) -> HRESULT {
            File* file = FindFile(m_fileId);
            return file ? work(*file, value) : E_KIV_FILE_NOT_FOUND;
        });
    }

    template <class F>
    HRESULT Flag(Call& call, VARIANT_BOOL* out, F test)
    {
        return OnFile(call, out, [&](File& file, VARIANT_BOOL& value) -> HRESULT {
            value = test(file) ? VARIANT_TRUE : VARIANT_FALSE;
            return S_OK;
        });
    }

    template <class F>
    HRESULT Words(Call& call, BSTR* out, F text)
    {
        return OnFile(call, out, [&](File& file, BSTR& value) -> HRESULT {
            value = Alloc(text(file));
            return S_OK;
        });
    }

    // Built from *this before the ids are set, which is safe because the part only keeps a
    // reference. It is public so that Session2Part can hand out this view.
    DocumentPart m_document;
    long m_fileId;
    long m_folderId;
    std::wstring m_name;

private:
    void* Find(REFIID iid) override
    {
        // An IVaultItem request is answered with the IVaultFile view, and IVaultDocument with the
        // separate part, so the two views have different pointers and the journal can tell them
        // apart.
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, __uuidof(IVaultFile)) ||
            IsEqualIID(iid, __uuidof(IVaultItem)))
            return static_cast<IVaultFile*>(this);
        if (IsEqualIID(iid, __uuidof(IVaultDocument)))
            return static_cast<IVaultDocument*>(&m_document);
        return nullptr;
    }
};

// The part's whole is the file's IVaultFile view, so its QueryInterface reaches FileObject::Find.
DocumentPart::DocumentPart(FileObject& file) : PartOf(static_cast<IVaultFile&>(file)), m_file(file) {}

HRESULT __stdcall DocumentPart::raw_IsCheckedOut(long r1, long r2, long r3, VARIANT_BOOL* checkedOut)
{
    // The three numbers are only journaled; the answer matches IVaultFile.IsCheckedOut and is true
    // for a check-out on any computer or folder.
    Call call(L"IVaultDocument.IsCheckedOut", Dec(r1) + L", " + Dec(r2) + L", " + Dec(r3), m_file.m_name);
    return m_file.Flag(call, checkedOut, [](const File& f) { return f.checkout.has_value(); });
}

HRESULT __stdcall DocumentPart::raw_IsCheckedOutIn(long folderId, VARIANT_BOOL* checkedOutIn)
{
    Call call(L"IVaultDocument.IsCheckedOutIn", Dec(folderId), m_file.m_name);
    // Unlike IsCheckedOut, this asks CheckedOutHere for the given folder.
    return m_file.Flag(call, checkedOutIn, [&](const File& f) { return CheckedOutHere(f, folderId); });
}

HRESULT __stdcall DocumentPart::raw_GetName(BSTR* name)
{
    return m_file.Name(L"IVaultDocument.GetName", m_file.m_name, name);
}

HRESULT __stdcall DocumentPart::raw_GetVersions(IVaultVersionList** versions)
{
    Call call(L"IVaultDocument.GetVersions", L"", m_file.m_name);
    return m_file.OnFile(call, versions, [](File& file, IVaultVersionList*& out) -> HRESULT {
        // The list takes a copy of the versions as they are now.
        out = new VersionList(file.name, file.versions);
        return S_OK;
    });
}

HRESULT __stdcall DocumentPart::raw_GetVariables(BSTR configuration, IVaultVariableSet** variables)
{
    Call call(L"IVaultDocument.GetVariables", Text(configuration), m_file.m_name);
    return m_file.OnFile(call, variables, [](File& file, IVaultVariableSet*& out) -> HRESULT {
        // When the file is set to give null variables, the call answers S_OK with no set; the
        // configuration name is only journaled.
        if (!file.nullVariables)
            out = new VariableSet(file.id, file.name);
        return S_OK;
    });
}

// ---------------------------------------------------------------------------
// Folders and their shell side.

// An item id list of a file in a folder: one SHITEMID with a marker, the
// file's id and its name, then the terminating zero.
struct PidlData {
    DWORD marker;
    long fileId;
    long folderId;
    wchar_t name[1];
};
const DWORD kPidlMarker = 0x49535651;  // "QVSI"

// Lays out one item and the terminator in a single task-allocated block: a USHORT size, the
// PidlData with the name and its null, then a zero USHORT. For a five-character name, nameBytes is
// 12, dataBytes is 12 + 12 = 24, itemBytes is 26 and the block is 28 bytes. The caller frees it
// with CoTaskMemFree.
LPITEMIDLIST MakePidl(const File& file, long folderId)
{
    size_t nameBytes = (file.name.size() + 1) * sizeof(wchar_t);
    size_t dataBytes = offsetof(PidlData, name) + nameBytes;
    size_t itemBytes = sizeof(USHORT) + dataBytes;
    auto* bytes = static_cast<BYTE*>(CoTaskMemAlloc(itemBytes + sizeof(USHORT)));
    if (!bytes)
        return nullptr;
    // Zeroing the whole block writes the closing zero USHORT that ends the list.
    ZeroMemory(bytes, itemBytes + sizeof(USHORT));
    USHORT cb = static_cast<USHORT>(itemBytes);
    memcpy(bytes, &cb, sizeof cb);
    auto* data = reinterpret_cast<PidlData*>(bytes + sizeof(USHORT));
    data->marker = kPidlMarker;
    data->fileId = file.id;
    data->folderId = folderId;
    memcpy(data->name, file.name.c_str(), nameBytes);
    return reinterpret_cast<LPITEMIDLIST>(bytes);
}

// The file an item id list names, when it is one of ours.
const PidlData* ReadPidl(LPCITEMIDLIST pidl)
{
    // Only the first item is read. Its size is copied out with memcpy because the list may be
    // unaligned, and it must cover the fixed fields and at least the name's terminator before the
    // marker is trusted.
    if (!pidl)
        return nullptr;
    USHORT cb = 0;
    memcpy(&cb, pidl, sizeof cb);
    if (cb < sizeof(USHORT) + offsetof(PidlData, name) + sizeof(wchar_t))
        return nullptr;
    auto* data = reinterpret_cast<const PidlData*>(reinterpret_cast<const BYTE*>(pidl) + sizeof(USHORT));
    return data->marker == kPidlMarker ? data : nullptr;
}

std::wstring PidlText(LPCITEMIDLIST pidl)
{
    const PidlData* data = ReadPidl(pidl);
    // Journal text: "(null)" for no list, the file name for one of ours, "(foreign)" for any
    // other.
    if (!pidl)
        return L"(null)";
    return data ? std::wstring(data->name) : L"(foreign)";
}

class ContextMenu : public IContextMenu, public ObjectBase {
public:
    // The shell menu for one file in one folder, made by GetUIObjectOf; its only working verb is
    // "Unlock", which checks the file in.
    ContextMenu(long fileId, long folderId, std::wstring name)
        : ObjectBase(L"ContextMenu"), m_fileId(fileId), m_folderId(folderId), m_name(std::move(name))
    {
    }
    STANDIN_IUNKNOWN

    HRESULT __stdcall QueryContextMenu(HMENU, UINT, UINT, UINT, UINT) override
    {
        Call call(L"IContextMenu.QueryContextMenu", L"", m_name);
        // Success with a zero code, meaning no menu items were added.
        return call.Return(MAKE_HRESULT(SEVERITY_SUCCESS, 0, 0));
    }

    HRESULT __stdcall InvokeCommand(CMINVOKECOMMANDINFO* info) override
    {
        std::wstring verb = L"(no info)";
        std::wstring details;
        if (info) {
            // The verb is journaled as "(null)", as "#" and the number for an ordinal, or as the
            // converted ANSI string; only the handle's low 32 bits are shown.
            if (!info->lpVerb)
                verb = L"(null)";
            else if (IS_INTRESOURCE(info->lpVerb))
                verb = L"#" + Dec(static_cast<long>(reinterpret_cast<ULONG_PTR>(info->lpVerb)));
            else
                verb = Utf16(info->lpVerb);
            details = L", hwnd=" +
                      Hex(static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(info->hwnd) & 0xFFFFFFFFUL)) +
                      L", cbSize=" + Dec(static_cast<long>(info->cbSize)) + L", fMask=" + Hex(info->fMask) +
                      L", nShow=" + Dec(info->nShow);
        }
        Call call(L"IContextMenu.InvokeCommand", verb + details, m_name);
        if (!info)
            return call.Return(E_INVALIDARG);
        if (call.Injected())
            return call.Return(call.InjectedResult());
        // Only the string verb "Unlock", in any case, does anything: ordinal verbs, null verbs and
        // other names answer E_INVALIDARG.
        if (!info->lpVerb || IS_INTRESOURCE(info->lpVerb) || lstrcmpiA(info->lpVerb, "Unlock") != 0)
            return call.Return(E_INVALIDARG);
        File* file = FindFile(m_fileId);
        if (!file)
            return call.Return(E_KIV_FILE_NOT_FOUND);
        // The client's own check-in window, owned by the window handed in:
        // the user edits the comment and checks in, or cancels and the file
        // stays checked out. A check-in the client refuses shows no window.
        std::wstring comment = S().client.checkInComment;
        // The dialog is shown only when the file is checked out by this user on this computer in
        // this folder and the client is not set to cancel. Otherwise CheckInFile runs with the
        // default comment and decides by itself whether to refuse.
        if (CheckedOutByMeHere(*file, m_folderId) && !S().client.checkInCancel) {
            if (!AskCheckInComment(info->hwnd, m_name, comment)) {
                call.Note(L"cancelled in the check-in dialog");
                return call.Return(HRESULT_FROM_WIN32(ERROR_CANCELLED));
            }
        }
        HRESULT hr = CheckInFile(*file, m_folderId, comment);
        if (SUCCEEDED(hr))
            call.Note(S().client.checkInCancel ? L"cancelled" : L"checked in as version " + Dec(LatestVersion(*file)));
        return call.Return(hr);
    }

    HRESULT __stdcall GetCommandString(UINT_PTR, UINT, UINT*, CHAR*, UINT) override { return E_NOTIMPL; }

private:
    void* Find(REFIID iid) override
    {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IContextMenu))
            return static_cast<IContextMenu*>(this);
        return nullptr;
    }

    long m_fileId;
    long m_folderId;
    std::wstring m_name;
};

class FolderObject : public IVaultItem,
                     public IVaultFolder,
                     public IShellFolder,
                     public IVaultShellVersion,
                     public IStandInObject,
                     public ObjectBase {
public:
    // One vault folder, seen as a vault item, a vault folder, a shell folder and a version
    // provider. It holds only its id and relative path, and looks the folder and its files up
    // again on each call.
    FolderObject(long folderId, std::wstring rel) : ObjectBase(L"Folder"), m_folderId(folderId), m_rel(std::move(rel))
    {
    }
    STANDIN_IUNKNOWN

    long FolderId() const { return m_folderId; }
    ObjectBase* __stdcall Self() override { return this; }

    // IVaultItem
    HRESULT __stdcall raw_GetId(long* id) override
    {
        Call call(L"IVaultItem.GetId", L"", L"Folder " + m_rel);
        return Id(call, id);
    }
    HRESULT __stdcall raw_GetName(BSTR* name) override
    {
        Call call(L"IVaultItem.GetName", L"", L"Folder " + m_rel);
        return Answer(call, name, [&](BSTR& out) -> HRESULT {
            Folder* folder = FindFolder(m_folderId);
            if (!folder)
                return E_KIV_FILE_NOT_FOUND;
            std::wstring text = folder->rel;
            // The root answers the vault's name; any other folder answers its last part, so
            // "\sub\deep\" loses its final backslash and then yields "deep".
            if (text == L"\\") {
                text = folder->vault;
            } else {
                text.pop_back();
                text = text.substr(text.find_last_of(L'\\') + 1);
            }
            out = Alloc(text);
            return S_OK;
        });
    }

    // IVaultFolder
    HRESULT __stdcall raw_GetFolderId(long* folderId) override
    {
        Call call(L"IVaultFolder.GetFolderId", L"", m_rel);
        return Id(call, folderId);
    }

    // IShellFolder
    HRESULT __stdcall ParseDisplayName(HWND, IBindCtx*, LPWSTR name, ULONG* eaten, LPITEMIDLIST* pidl,
                                       ULONG* attributes) override
    {
        Call call(L"IShellFolder.ParseDisplayName", name ? Escape(name) : L"(null)", m_rel);
        // The output is cleared and the attributes zeroed before injection is consulted, so an
        // injected answer leaves them defined; on success the attributes stay zero.
        if (!pidl)
            return call.Return(E_POINTER);
        *pidl = nullptr;
        if (attributes)
            *attributes = 0;
        if (call.Injected())
            return call.Return(call.InjectedResult());
        if (!name)
            return call.Return(E_INVALIDARG);
        // The whole display name must be a file in this folder: there is no path parsing, and
        // `eaten` receives the full length.
        File* file = FindFileIn(m_folderId, name);
        if (!file)
            return call.Return(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
        *pidl = MakePidl(*file, m_folderId);
        if (!*pidl)
            return call.Return(E_OUTOFMEMORY);
        if (eaten)
            *eaten = static_cast<ULONG>(lstrlenW(name));
        return call.Return(S_OK);
    }

    // These shell methods are not provided: each clears its output, when one is given, and answers
    // E_NOTIMPL.
    HRESULT __stdcall EnumObjects(HWND, SHCONTF, IEnumIDList** out) override
    {
        if (out)
            *out = nullptr;
        return E_NOTIMPL;
    }
    HRESULT __stdcall BindToObject(LPCITEMIDLIST, IBindCtx*, REFIID, void** out) override
    {
        if (out)
            *out = nullptr;
        return E_NOTIMPL;
    }
    HRESULT __stdcall BindToStorage(LPCITEMIDLIST, IBindCtx*, REFIID, void** out) override
    {
        if (out)
            *out = nullptr;
        return E_NOTIMPL;
    }
    HRESULT __stdcall CompareIDs(LPARAM, LPCITEMIDLIST, LPCITEMIDLIST) override { return E_NOTIMPL; }
    HRESULT __stdcall CreateViewObject(HWND, REFIID, void** out) override
    {
        if (out)
            *out = nullptr;
        return E_NOTIMPL;
    }
    HRESULT __stdcall GetAttributesOf(UINT, LPCITEMIDLIST*, SFGAOF*) override { return E_NOTIMPL; }

    HRESULT __stdcall GetUIObjectOf(HWND, UINT count, LPCITEMIDLIST* items, REFIID iid, UINT*, void** out) override
    {
        // Exactly one item is expected; other counts are journaled by number.
        std::wstring what = count == 1 && items ? PidlText(items[0]) : L"count " + Dec(static_cast<long>(count));
        Call call(L"IShellFolder.GetUIObjectOf", what + L", " + IidName(iid), m_rel);
        return Answer(call, out, [&](void*& object) -> HRESULT {
            if (count != 1 || !items)
                return E_INVALIDARG;
            // The item is checked before the interface, so a foreign item answers E_INVALIDARG
            // even for an interface other than IContextMenu.
            File* file = FileHere(items[0]);
            if (!file)
                return E_INVALIDARG;
            if (!IsEqualIID(iid, IID_IContextMenu))
                return E_NOINTERFACE;
            object = static_cast<IContextMenu*>(new ContextMenu(file->id, m_folderId, file->name));
            return S_OK;
        });
    }

    HRESULT __stdcall GetDisplayNameOf(LPCITEMIDLIST, SHGDNF, STRRET*) override { return E_NOTIMPL; }
    HRESULT __stdcall SetNameOf(HWND, LPCITEMIDLIST, LPCWSTR, SHGDNF, LPITEMIDLIST* out) override
    {
        if (out)
            *out = nullptr;
        return E_NOTIMPL;
    }

    // IVaultShellVersion
    HRESULT __stdcall raw_GetVersion(long reserved, LPCITEMIDLIST item, unsigned long version) override
    {
        // The version arrives unsigned. Values above 0x7FFFFFFF cannot be a long and are refused,
        // and 0 is refused even when a version 0 exists, both with the invalid revision code. The
        // chosen version is written to this folder's local copy path.
        Call call(L"IVaultShellVersion.GetVersion",
                  Dec(reserved) + L", " + PidlText(item) + L", " + std::to_wstring(version), m_rel);
        if (call.Injected())
            return call.Return(call.InjectedResult());
        File* file = FileHere(item);
        if (!file)
            return call.Return(E_INVALIDARG);
        const Version* chosen = version > 0x7FFFFFFFUL ? nullptr : FindVersion(*file, static_cast<long>(version));
        if (!chosen || version == 0)
            return call.Return(static_cast<HRESULT>(0x80040224UL));  // invalid revision number
        Version copy = *chosen;
        return call.Return(WriteVersionTo(*file, copy, FileLocalPath(*file, m_folderId)));
    }

private:
    HRESULT Id(Call& call, long* id)
    {
        // Both GetId and GetFolderId answer the folder id.
        return Answer(call, id, [&](long& out) -> HRESULT {
            out = m_folderId;
            return S_OK;
        });
    }

    // The file an item id list names, when it is one of ours in this folder.
    File* FileHere(LPCITEMIDLIST pidl) const
    {
        // The file is found from the id stored in the item; the folder id stored beside it is not
        // used, and instead the file must list this folder among its folders.
        const PidlData* data = ReadPidl(pidl);
        File* file = data ? FindFile(data->fileId) : nullptr;
        if (!file || std::find(file->folders.begin(), file->folders.end(), m_folderId) == file->folders.end())
            return nullptr;
        return file;
    }

    void* Find(REFIID iid) override
    {
        // IUnknown is answered with the IVaultItem view, so comparing identities works from any of
        // the interfaces.
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, __uuidof(IVaultItem)))
            return static_cast<IVaultItem*>(this);
        if (IsEqualIID(iid, __uuidof(IVaultFolder)))
            return static_cast<IVaultFolder*>(this);
        if (IsEqualIID(iid, IID_IShellFolder))
            return static_cast<IShellFolder*>(this);
        if (IsEqualIID(iid, __uuidof(IVaultShellVersion)))
            return static_cast<IVaultShellVersion*>(this);
        if (IsEqualIID(iid, IID_IStandInObject))
            return static_cast<IStandInObject*>(this);
        return nullptr;
    }

    long m_folderId;
    std::wstring m_rel;
};

HRESULT __stdcall DocumentPart::raw_CheckOut(IVaultFolder* folder, long hwndParent)
{
    // The folder must be a FolderObject made here. A null folder answers E_POINTER and a foreign
    // one E_INVALIDARG, but injection is consulted before both checks.
    FolderObject* own = OwnObject<FolderObject>(folder);
    std::wstring which = own ? L"folder " + Dec(own->FolderId()) : (folder ? L"(foreign)" : L"(null)");
    Call call(L"IVaultDocument.CheckOut", which + L", " + Hwnd(hwndParent), m_file.m_name);
    if (call.Injected())
        return call.Return(call.InjectedResult());
    if (!own)
        return call.Return(folder ? E_INVALIDARG : E_POINTER);
    return m_file.CheckOutInto(call, own->FolderId());
}

// ---------------------------------------------------------------------------
// The connection: IVaultSession and the other session-level interfaces; its
// IVaultSession2 is a part of its own, so that the journal tells which of the
// two a call came through.

class Connection;

class Session2Part : public PartOf<IVaultSession2> {
public:
    explicit Session2Part(Connection& owner);

    HRESULT __stdcall raw_GetVaultNameForPath(BSTR path, BSTR* vaultName) override;
    HRESULT __stdcall raw_Login(BSTR vaultName, long hwndParent) override;
    HRESULT __stdcall raw_GetFileAndFolder(BSTR path, IVaultFolder** folder, IVaultDocument** document) override;
    HRESULT __stdcall raw_GetClientVersion(long* major, long* minor) override;
    HRESULT __stdcall raw_GetErrorText(HRESULT error, long reserved, BSTR* text) override;

private:
    Connection& m_owner;
};

class Connection : public IVaultSession,
                   public IVaultClientLogin,
                   public IVaultQueryGate,
                   public IVaultSqlQuery,
                   public IVaultSessionInfo,
                   public RunnableObject,
                   public ObjectBase {
public:
    // The session's own state is the vault it last named or logged in to, the set of vaults it has
    // logged in to (lower-case), and how many of the three authorisation codes it has given in
    // order.
    Connection()
        : RunnableObject(__uuidof(VaultConnection), L"VaultConnection"), ObjectBase(L"VaultConnection"),
          m_session2(*this)
    {
    }
    STANDIN_IUNKNOWN

    // IVaultSession
    HRESULT __stdcall raw_GetVaultNameForPath(BSTR path, BSTR* vaultName) override
    {
        Call call(L"IVaultSession.GetVaultNameForPath", Text(path));
        return VaultName(call, path, vaultName);
    }
    HRESULT __stdcall raw_Login(BSTR vaultName, long hwndParent) override
    {
        Call call(L"IVaultSession.Login", Text(vaultName) + L", " + Hwnd(hwndParent));
        return LoginTo(call, vaultName);
    }
    HRESULT __stdcall raw_GetFileAndFolder(BSTR path, IVaultItem** folder, IVaultFile** file) override
    {
        // With both outputs required, the lookup fills whichever objects it made, and the result
        // comes from the lookup or the call's injection.
        Call call(L"IVaultSession.GetFileAndFolder", Text(path));
        if (!folder || !file)
            return call.Return(E_POINTER);
        *folder = nullptr;
        *file = nullptr;
        FolderObject* folderObject = nullptr;
        FileObject* fileObject = nullptr;
        HRESULT hr = Lookup(call, path, folderObject, fileObject);
        if (folderObject)
            *folder = static_cast<IVaultItem*>(folderObject);
        if (fileObject)
            *file = static_cast<IVaultFile*>(fileObject);
        return call.Return(hr);
    }
    HRESULT __stdcall raw_GetRootFolderPath(BSTR* rootPath) override
    {
        Call call(L"IVaultSession.GetRootFolderPath");
        // The root answered is the one the description gives, with no change, and only for a vault
        // the session may work in.
        return Answer(call, rootPath, [&](BSTR& out) -> HRESULT {
            // Like every call into a vault: after a login when logins are required.
            Vault* vault = nullptr;
            HRESULT hr = LoggedInVault(vault);
            if (FAILED(hr))
                return hr;
            out = Alloc(vault->root);
            return S_OK;
        });
    }
    HRESULT __stdcall raw_GetErrorText(HRESULT error, long reserved, BSTR* text) override
    {
        Call call(L"IVaultSession.GetErrorText", Hex(static_cast<unsigned long>(error)) + L", " + Dec(reserved));
        return ErrorText(call, error, text);
    }

    // IVaultClientLogin
    HRESULT __stdcall raw_LoginAsClient(BSTR clientId, BSTR vaultName, long hwndParent) override
    {
        // The client id is compared case-insensitively, and a null id is refused; injection still
        // comes before the refusal.
        bool accepted = clientId && EqualNoCase(clientId, S().client.clientId);
        // The client id is a credential: only whether it matched is written down.
        Call call(L"IVaultClientLogin.LoginAsClient",
                  std::wstring(accepted ? L"client=accepted" : L"client=refused") + L", " + Text(vaultName) + L", " +
                      Hwnd(hwndParent));
        if (call.Injected())
            return call.Return(call.InjectedResult());
        if (!accepted)
            return call.Return(static_cast<HRESULT>(0x80040243UL));  // login failed
        return LoginTo(call, vaultName);
    }

    // IVaultQueryGate
    HRESULT __stdcall raw_Authorize(long code) override
    {
        const long* expected = S().client.authorisation;
        // Codes must arrive in order: with expected codes A, B and C, Authorize(A), Authorize(B)
        // and Authorize(C) bring the count to 3, which ExecuteSql requires. A wrong code, or any
        // fourth call once all three were accepted, resets the count to zero and answers
        // permission denied.
        bool accepted = m_authorised < 3 && code == expected[m_authorised];
        // The numbers are credentials: only their place and whether they matched.
        Call call(L"IVaultQueryGate.Authorize",
                  L"#" + Dec(m_authorised + 1) + (accepted ? L" accepted" : L" refused"));
        if (call.Injected())
            return call.Return(call.InjectedResult());
        // Any login to any vault is enough here. A refusal for lack of login leaves the count
        // unchanged, although the journal may already say "accepted".
        HRESULT hr = NeedLogin(nullptr);
        if (FAILED(hr))
            return call.Return(hr);
        if (!accepted) {
            m_authorised = 0;
            return call.Return(E_KIV_PERMISSION_DENIED);
        }
        ++m_authorised;
        return call.Return(S_OK);
    }

    // IVaultSqlQuery
    HRESULT __stdcall raw_ExecuteSql(BSTR batch, IUnknown** result) override
    {
        Call call(L"IVaultSqlQuery.ExecuteSql", Text(batch));
        // The batch is stored before any check, with embedded nulls kept through SysStringLen, so
        // QueryState sees even a refused batch.
        S().lastSql = batch ? std::wstring(batch, SysStringLen(batch)) : std::wstring();
        return Answer(call, result, [&](IUnknown*& out) -> HRESULT {
            Vault* vault = nullptr;
            HRESULT hr = LoggedInVault(vault);
            if (FAILED(hr))
                return hr;
            // A login alone is not enough: all three codes must have been accepted on this
            // session.
            if (m_authorised != 3)
                return E_KIV_PERMISSION_DENIED;
            SqlResultSets sets;
            std::wstring problem;
            hr = RunBatch(S().lastSql, *vault, sets, problem);
            if (FAILED(hr)) {
                // The reason RunBatch gives is added to the journal, and its failing HRESULT is
                // returned as it is.
                call.Note(L"refused: " + problem);
                return hr;
            }
            out = NewSqlResult(std::move(sets));
            return S_OK;
        });
    }

    // IVaultSessionInfo
    HRESULT __stdcall raw_GetSessionItem(IVaultItem** item) override
    {
        Call call(L"IVaultSessionInfo.GetSessionItem");
        return Answer(call, item, [&](IVaultItem*& out) -> HRESULT {
            Vault* vault = nullptr;
            HRESULT hr = LoggedInVault(vault);
            if (FAILED(hr))
                return hr;
            // The item's id is the vault's session id and its name is the vault's name.
            out = new Item(L"SessionItem", vault->sessionId, vault->name);
            return S_OK;
        });
    }

    // Shared by both session interfaces.
    HRESULT VaultName(Call& call, BSTR path, BSTR* vaultName)
    {
        // Naming a vault through a path also selects it for this session, so calls that need no
        // login can then work in it without one.
        return Answer(call, vaultName, [&](BSTR& out) -> HRESULT {
            if (!path)
                return E_INVALIDARG;
            Vault* vault = VaultForPath(path);
            if (!vault)
                return E_KIV_KEY_NOT_FOUND;
            m_vault = vault->name;
            out = Alloc(vault->name);
            return S_OK;
        });
    }

    HRESULT LoginTo(Call& call, BSTR vaultName)
    {
        if (call.Injected())
            return call.Return(call.InjectedResult());
        Vault* vault = vaultName ? FindVault(vaultName) : nullptr;
        if (!vault)
            return call.Return(E_KIV_KEY_NOT_FOUND);
        // A failing result set on the vault wins over the client's: a vault at S_OK with a failing
        // client answers the client's failure, and on any failure the vault is not recorded.
        HRESULT hr = FAILED(vault->loginResult) ? vault->loginResult : S().client.loginResult;
        if (FAILED(hr))
            return call.Return(hr);
        m_loggedIn.insert(Lower(vault->name));
        m_vault = vault->name;
        return call.Return(S_OK);
    }

    HRESULT Lookup(Call& call, BSTR path, FolderObject*& folder, FileObject*& file)
    {
        folder = nullptr;
        file = nullptr;
        // Only a rule that does not leave outputs partly null ends the lookup here; with
        // PartialNull the lookup runs normally.
        if (call.Injected() && !call.PartialNull())
            return call.InjectedResult();
        if (!path)
            return E_INVALIDARG;
        Resolved where;
        HRESULT hr = ResolvePath(path, where);
        // The login check comes before the resolve result is examined, so a vault the session has
        // not logged in to answers not-logged-in even when the file does not exist. When no vault
        // matched, the resolve result stands.
        if (where.vault) {
            HRESULT login = NeedLogin(where.vault);
            if (FAILED(login))
                return login;
        }
        if (FAILED(hr))
            return hr;
        // A file set as not visible answers permission denied and produces no objects.
        if (!where.file->visible)
            return E_KIV_PERMISSION_DENIED;
        // A rule may leave out the folder or the file of a successful answer.
        if (!call.NullOut(L"folder"))
            folder = new FolderObject(where.folder->id, where.folder->rel);
        // A rule naming either "file" or "document" leaves out the file object.
        if (!call.NullOut(L"file") && !call.NullOut(L"document"))
            file = new FileObject(where.file->id, where.folder->id, where.file->name);
        return S_OK;
    }

    HRESULT ErrorText(Call& call, HRESULT error, BSTR* text)
    {
        return Answer(call, text, [&](BSTR& out) -> HRESULT {
            // A listed error with no text answers S_OK and a null string. An unlisted error is
            // formatted with its code, as in "Vault client error 0x80004005.".
            auto it = S().errorTexts.find(error);
            if (it != S().errorTexts.end()) {
                if (it->second)
                    out = Alloc(*it->second);
            } else {
                wchar_t buffer[64];
                wsprintfW(buffer, L"Vault client error 0x%08lX.", static_cast<unsigned long>(error));
                out = Alloc(buffer);
            }
            return S_OK;
        });
    }

    // The vault this session works in: the one it logged in to, or the one it
    // last named when no login is needed.
    HRESULT SessionVault(Vault*& vault)
    {
        // The vault is looked up by name on each call, so a vault removed from the state gives
        // E_KIV_NOT_LOGGED_IN.
        vault = m_vault.empty() ? nullptr : FindVault(m_vault);
        return vault ? S_OK : E_KIV_NOT_LOGGED_IN;
    }

    // With logins required, calls into a vault need a login to it first.
    HRESULT NeedLogin(const Vault* vault)
    {
        // With logins not required every check passes; with a vault, that vault needs a login;
        // with none, any login to any vault will do.
        const ClientSettings& client = S().client;
        if (!client.loginRequired)
            return S_OK;
        if (vault)
            return m_loggedIn.count(Lower(vault->name)) ? S_OK : E_KIV_NOT_LOGGED_IN;
        return m_loggedIn.empty() ? E_KIV_NOT_LOGGED_IN : S_OK;
    }

    // The session's vault, when the session may work in it.
    HRESULT LoggedInVault(Vault*& vault)
    {
        HRESULT hr = SessionVault(vault);
        // The selected vault must exist first; then the login rule decides.
        return SUCCEEDED(hr) ? NeedLogin(vault) : hr;
    }

    Session2Part m_session2;

private:
    void* Find(REFIID iid) override
    {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, __uuidof(IVaultSession)))
            return static_cast<IVaultSession*>(this);
        if (IsEqualIID(iid, __uuidof(IVaultSession2)))
            return static_cast<IVaultSession2*>(&m_session2);
        // IVaultClientLogin and IRunnableObject depend on the client settings at the moment of the
        // query, so the same object can answer them differently after a new description.
        if (IsEqualIID(iid, __uuidof(IVaultClientLogin)))
            return S().client.loginInterface ? static_cast<IVaultClientLogin*>(this) : nullptr;
        if (IsEqualIID(iid, __uuidof(IVaultQueryGate)))
            return static_cast<IVaultQueryGate*>(this);
        if (IsEqualIID(iid, __uuidof(IVaultSqlQuery)))
            return static_cast<IVaultSqlQuery*>(this);
        if (IsEqualIID(iid, __uuidof(IVaultSessionInfo)))
            return static_cast<IVaultSessionInfo*>(this);
        if (IsEqualIID(iid, IID_IRunnableObject))
            return S().client.runnable ? static_cast<IRunnableObject*>(this) : nullptr;
        return nullptr;
    }

    // The vault selected by the last successful login or vault name lookup; empty until one of
    // them succeeds.
    std::wstring m_vault;
    // Lower-case vault names, so logins match whatever case callers use.
    std::set<std::wstring> m_loggedIn;
    // Counts accepted Authorize codes, from 0 to 3; only a count of 3 lets SQL run.
    int m_authorised = 0;
};

// The part's whole is the connection's IVaultSession view, so its QueryInterface reaches
// Connection::Find.
Session2Part::Session2Part(Connection& owner) : PartOf(static_cast<IVaultSession&>(owner)), m_owner(owner) {}

HRESULT __stdcall Session2Part::raw_GetVaultNameForPath(BSTR path, BSTR* vaultName)
{
    Call call(L"IVaultSession2.GetVaultNameForPath", Text(path));
    // Same behaviour as IVaultSession; only the journal name tells which interface the call came
    // through.
    return m_owner.VaultName(call, path, vaultName);
}

HRESULT __stdcall Session2Part::raw_Login(BSTR vaultName, long hwndParent)
{
    Call call(L"IVaultSession2.Login", Text(vaultName) + L", " + Hwnd(hwndParent));
    return m_owner.LoginTo(call, vaultName);
}

HRESULT __stdcall Session2Part::raw_GetFileAndFolder(BSTR path, IVaultFolder** folder, IVaultDocument** document)
{
    Call call(L"IVaultSession2.GetFileAndFolder", Text(path));
    if (!folder || !document)
        return call.Return(E_POINTER);
    *folder = nullptr;
    *document = nullptr;
    FolderObject* folderObject = nullptr;
    FileObject* fileObject = nullptr;
    // The same lookup as IVaultSession; the file is handed out as its IVaultDocument part, which
    // shares the FileObject's reference count.
    HRESULT hr = m_owner.Lookup(call, path, folderObject, fileObject);
    if (folderObject)
        *folder = static_cast<IVaultFolder*>(folderObject);
    if (fileObject)
        *document = static_cast<IVaultDocument*>(&fileObject->m_document);
    return call.Return(hr);
}

HRESULT __stdcall Session2Part::raw_GetClientVersion(long* major, long* minor)
{
    Call call(L"IVaultSession2.GetClientVersion");
    // Both outputs are required and are zeroed before injection, so an injected failure answers
    // 0.0.
    if (!major || !minor)
        return call.Return(E_POINTER);
    *major = 0;
    *minor = 0;
    if (call.Injected())
        return call.Return(call.InjectedResult());
    *major = S().client.major;
    *minor = S().client.minor;
    return call.Return(S_OK);
}

HRESULT __stdcall Session2Part::raw_GetErrorText(HRESULT error, long reserved, BSTR* text)
{
    Call call(L"IVaultSession2.GetErrorText", Hex(static_cast<unsigned long>(error)) + L", " + Dec(reserved));
    return m_owner.ErrorText(call, error, text);
}

} // namespace

// Creates a new connection with its own login and authorisation state; only the vault data is
// shared through the global state.
HRESULT CreateConnection(REFIID iid, void** out)
{
    return HandOver<IVaultSession>(new Connection, iid, out);
}

} // namespace vaultsim
