// Run-time classes, the system registry, the dynamic linker, services and the
// editor object of the stand-in host.
#include "host_internal.h"
#include <algorithm>

// ------------------------------------------------------------ AcRxObject, AcRxClass

AcRxObject::~AcRxObject() = default;

// Root of the class tree. The function-local static is built once on first call, and its null
// parent is what ends isDerivedFrom's walk.
AcRxClass* AcRxObject::desc()
{
    static AcRxClass cls(L"AcRxObject", nullptr);
    return &cls;
}

AcRxClass* AcRxObject::isA() const { return AcRxObject::desc(); }
// Base defaults: no cloning, no copying, equality by identity only, and every pair compares as
// equal (0).
AcRxObject* AcRxObject::clone() const { return nullptr; }
Acad::ErrorStatus AcRxObject::copyFrom(const AcRxObject*) { return Acad::eNotApplicable; }
bool AcRxObject::isEqualTo(const AcRxObject* other) const { return other == this; }
int AcRxObject::comparedTo(const AcRxObject*) const { return 0; }
AcRxObject* AcRxObject::subQueryX(const AcRxClass*) const { return nullptr; }

// Uses the dynamic class from isA, so a derived object is tested against its most derived class. A
// null isA gives false.
bool AcRxObject::isKindOf(const AcRxClass* cls) const
{
    const AcRxClass* mine = isA();
    return mine && mine->isDerivedFrom(cls);
}

AcRxClass::AcRxClass(const wchar_t* name, AcRxClass* parent) : m_name(name), m_parent(parent) {}
const wchar_t* AcRxClass::name() const { return m_name; }
AcRxClass* AcRxClass::myParent() const { return m_parent; }

// Walks from this class up the parent chain, so a class counts as derived from itself and a null
// target is never matched. For example, AcEditorReactor to AcRxEventReactor to AcRxObject to null:
// testing against AcRxObject::desc() matches on the third step.
bool AcRxClass::isDerivedFrom(const AcRxClass* other) const
{
    if (!other)
        return false;
    for (const AcRxClass* cls = this; cls; cls = cls->m_parent)
        if (cls == other)
            return true;
    return false;
}

// Defines desc and isA for a class. The name is the class token with an L prefix (AcRxDictionary
// gives L"AcRxDictionary"). The parent's desc runs inside the static's initialiser, so a parent
// descriptor always exists before its child.
#define STANDIN_RX_CLASS(Class, Parent)                                  \
    AcRxClass* Class::desc()                                             \
    {                                                                    \
        static AcRxClass cls(L## #Class, Parent::desc());                \
        return &cls;                                                     \
    }                                                                    \
    AcRxClass* Class::isA() const { return Class::desc(); }

STANDIN_RX_CLASS(AcRxDictionary, AcRxObject)
STANDIN_RX_CLASS(AcRxDynamicLinker, AcRxObject)
STANDIN_RX_CLASS(AcRxService, AcRxObject)
STANDIN_RX_CLASS(AcEdCommandStack, AcRxObject)
STANDIN_RX_CLASS(AcRxEventReactor, AcRxObject)
STANDIN_RX_CLASS(AcEditorReactor, AcRxEventReactor)
STANDIN_RX_CLASS(AcEditor, AcRxObject)

void AcEditorReactor::saveComplete(AcDbDatabase*, const wchar_t*) {}
// Empty defaults, so a module's reactor overrides only the callbacks it wants.
void AcEditorReactor::commandWillStart(const wchar_t*) {}
void AcEditorReactor::commandEnded(const wchar_t*) {}

const AcRxResourceInstance& AcRxResourceInstance::empty()
{
    static const AcRxResourceInstance instance;
    return instance;
}

namespace acadhost::detail {
namespace {

// A dictionary that owns its objects, in insertion order.
class HostDictionary : public AcRxDictionary {
public:
    // The name serves only as the journal prefix written by remove.
    explicit HostDictionary(std::wstring name) : m_name(std::move(name)) {}
    // Deletes every value still held, so each value must be heap-allocated and owned by nobody
    // else. This is how the command stack, editor and service dictionary die with the registry.
    ~HostDictionary() override
    {
        for (auto& entry : m_entries)
            delete entry.second;
    }

    // Neither records nor transfers ownership, and gives null for an unknown key.
    AcRxObject* at(const wchar_t* key) const override
    {
        auto it = Find(key);
        return it == m_entries.end() ? nullptr : it->second;
    }

    // The one journalled change. Ownership of the returned object passes to the caller.
    AcRxObject* remove(const wchar_t* key) override
    {
        Record(m_name + L".remove(" + Escaped(Str(key)) + L")");
        return Take(key);
    }

    // Host-side changes, not recorded in the journal.
    void Put(const std::wstring& key, AcRxObject* object)
    {
        // An existing key keeps its position, and its old value is deleted before the new one
        // takes its place. A new key goes to the end.
        auto it = Find(key.c_str());
        if (it != m_entries.end()) {
            delete it->second;
            it->second = object;
        } else {
            m_entries.emplace_back(key, object);
        }
    }
    // Unjournalled counterpart of remove. It hands the object and its ownership to the caller, or
    // returns null when the key is absent.
    AcRxObject* Take(const wchar_t* key)
    {
        auto it = Find(key);
        if (it == m_entries.end())
            return nullptr;
        AcRxObject* object = it->second;
        m_entries.erase(it);
        return object;
    }

private:
    using Entries = std::vector<std::pair<std::wstring, AcRxObject*>>;
    // Linear search comparing keys after conversion with Str. Both overloads differ only in the
    // iterator kind returned.
    Entries::const_iterator Find(const wchar_t* key) const
    {
        std::wstring k = Str(key);
        return std::find_if(m_entries.begin(), m_entries.end(),
                            [&](const auto& entry) { return entry.first == k; });
    }
    Entries::iterator Find(const wchar_t* key)
    {
        std::wstring k = Str(key);
        return std::find_if(m_entries.begin(), m_entries.end(),
                            [&](const auto& entry) { return entry.first == k; });
    }

    std::wstring m_name;
    Entries m_entries;
};

class HostDynamicLinker : public AcRxDynamicLinker {
public:
    // Records the call even for an unknown appId and then returns false. The two MDI flags are
    // kept opposite, so the later registration wins.
    bool registerAppMDIAware(void* appId) override
    {
        Record(L"registerAppMDIAware(" + AppArg(appId) + L")");
        LoadedModule* module = ModuleOfAppId(appId);
        if (!module)
            return false;
        module->mdiAware = true;
        module->notMdiAware = false;
        return true;
    }
    bool registerAppNotMDIAware(void* appId) override
    {
        Record(L"registerAppNotMDIAware(" + AppArg(appId) + L")");
        LoadedModule* module = ModuleOfAppId(appId);
        if (!module)
            return false;
        module->notMdiAware = true;
        module->mdiAware = false;
        return true;
    }
    // Const on the linker, yet it marks the module found through the pointer.
    bool unlockApplication(void* appId) const override
    {
        Record(L"unlockApplication(" + AppArg(appId) + L")");
        LoadedModule* module = ModuleOfAppId(appId);
        if (!module)
            return false;
        module->unlocked = true;
        return true;
    }
};

// Adds nothing to AcRxService. acrxRegisterService makes one per new name.
class HostService : public AcRxService {};

class HostEditor : public AcEditor {
public:
    // Records every call, but stores a reactor only if it is non-null and not already listed.
    void addReactor(AcEditorReactor* reactor) override
    {
        Record(L"AcEditor.addReactor(" + PtrArg(reactor) + L")");
        auto& reactors = State().editorReactors;
        if (reactor && std::find(reactors.begin(), reactors.end(), reactor) == reactors.end())
            reactors.push_back(reactor);
    }
    // Erases every occurrence. An unlisted reactor leaves the list unchanged.
    void removeReactor(AcEditorReactor* reactor) override
    {
        Record(L"AcEditor.removeReactor(" + PtrArg(reactor) + L")");
        auto& reactors = State().editorReactors;
        reactors.erase(std::remove(reactors.begin(), reactors.end(), reactor), reactors.end());
    }
};

// Stands under a registry name in place of the real object, to fail class tests.
class ForeignObject : public AcRxObject {
public:
    // Its class sits directly under the root, so a substitute fails isKindOf for every host class
    // except AcRxObject. This class is also how substitutes are recognised when removed or
    // restored.
    static AcRxClass* desc()
    {
        static AcRxClass cls(L"StandinForeignObject", AcRxObject::desc());
        return &cls;
    }
    AcRxClass* isA() const override { return desc(); }
};

// Same names in the same order as the Put calls in CreateSystemRegistry. RestoreSystemRegistry
// rebuilds that order from this list.
const wchar_t* const kRegistryNames[] = {L"DynamicLinker", L"ACAD_REGISTERED_COMMANDS",
                                         L"AcEditor", L"ServiceDictionary"};

// The cast relies on systemRegistry having been set by CreateSystemRegistry. It yields null before
// that and after DestroySystemRegistry.
HostDictionary* Registry()
{
    return static_cast<HostDictionary*>(State().systemRegistry);
}

} // namespace

// The registry owns all four objects. The state fields are non-owning aliases into it, so they
// stay valid only while the registry does.
void CreateSystemRegistry()
{
    HostState& state = State();
    auto* registry = new HostDictionary(L"SystemRegistry");
    auto* services = new HostDictionary(L"ServiceDictionary");
    state.commandStack = CreateCommandStack();
    state.editor = new HostEditor;
    state.serviceDictionary = services;
    registry->Put(L"DynamicLinker", new HostDynamicLinker);
    registry->Put(L"ACAD_REGISTERED_COMMANDS", state.commandStack);
    registry->Put(L"AcEditor", state.editor);
    registry->Put(L"ServiceDictionary", services);
    state.systemRegistry = registry;
}

// Parked originals are out of the registry and freed here first. Deleting the registry then frees
// what it still holds. The aliases are nulled so nothing dangles. Reactors are only forgotten, not
// deleted.
void DestroySystemRegistry()
{
    HostState& state = State();
    for (auto& parked : state.parkedRegistryEntries)
        delete parked.second;
    state.parkedRegistryEntries.clear();
    delete state.systemRegistry;
    state.systemRegistry = nullptr;
    state.commandStack = nullptr;
    state.serviceDictionary = nullptr;
    state.editor = nullptr;
    state.editorReactors.clear();
}

// Unlike NotifyCommand, this does not skip a reactor that an earlier one removed during the loop.
void NotifySaveComplete(AcDbDatabase* database, const std::wstring& fileName)
{
    // Copy: a reactor may remove itself.
    std::vector<AcEditorReactor*> reactors = State().editorReactors;
    for (AcEditorReactor* reactor : reactors)
        reactor->saveComplete(database, fileName.c_str());
}

void NotifyCommand(const std::wstring& globalName, bool started)
{
    // Copy: a reactor may remove itself.
    std::vector<AcEditorReactor*> reactors = State().editorReactors;
    for (AcEditorReactor* reactor : reactors) {
        // Checks the live list, so a reactor removed by an earlier callback is not called.
        if (std::find(State().editorReactors.begin(), State().editorReactors.end(), reactor) ==
            State().editorReactors.end())
            continue;   // removed by an earlier one
        if (started)
            reactor->commandWillStart(globalName.c_str());
        else
            reactor->commandEnded(globalName.c_str());
    }
}

// Reads the object's first pointer-sized word as its vtable pointer and drops each reactor whose
// vtable address lies inside the given module.
void RemoveEditorReactorsOfModule(HMODULE module)
{
    auto& reactors = State().editorReactors;
    reactors.erase(std::remove_if(reactors.begin(), reactors.end(),
                                  [&](AcEditorReactor* reactor) {
                                      // The object's vtable lies in the module that made it.
                                      return ModuleContains(module, *reinterpret_cast<void**>(reactor));
                                  }),
                   reactors.end());
}

} // namespace acadhost::detail

using namespace acadhost::detail;

// Null before CreateSystemRegistry and after DestroySystemRegistry.
AcRxDictionary* acrxSysRegistry()
{
    return State().systemRegistry;
}

// Records before validating. A null or empty name, or a missing service dictionary, gives null. A
// repeated name returns the object already held, and the dictionary keeps ownership.
AcRxObject* acrxRegisterService(const wchar_t* serviceName)
{
    Record(L"acrxRegisterService(" + Escaped(Str(serviceName)) + L")");
    auto* services = static_cast<HostDictionary*>(State().serviceDictionary);
    if (!services || !serviceName || !*serviceName)
        return nullptr;
    if (AcRxObject* existing = services->at(serviceName))
        return existing;
    auto* service = new HostService;
    services->Put(serviceName, service);
    return service;
}

namespace acadhost {

// An original is parked in the state rather than deleted, so RestoreSystemRegistry can put it
// back. A substitute is deleted.
void RemoveSystemRegistryEntry(const wchar_t* name)
{
    HostDictionary* registry = Registry();
    if (!registry || !name)
        return;
    if (AcRxObject* object = registry->Take(name)) {
        if (object->isKindOf(ForeignObject::desc()))
            delete object;   // a substitute: the original is parked already
        else
            State().parkedRegistryEntries.emplace_back(name, object);
    }
}

// Removing first parks the original. Calling this twice deletes the first substitute and leaves
// one new one.
void SubstituteSystemRegistryEntry(const wchar_t* name)
{
    HostDictionary* registry = Registry();
    if (!registry || !name)
        return;
    RemoveSystemRegistryEntry(name);
    registry->Put(name, new ForeignObject);
}

// Originals return in kRegistryNames order, after any other entries, because all four are taken
// out before any is put back. For example, after substituting AcEditor the order DynamicLinker,
// ACAD_REGISTERED_COMMANDS, ServiceDictionary, AcEditor becomes DynamicLinker,
// ACAD_REGISTERED_COMMANDS, AcEditor, ServiceDictionary again.
void RestoreSystemRegistry()
{
    HostDictionary* registry = Registry();
    if (!registry)
        return;
    HostState& state = State();
    // Take everything out, then put the originals back in their first order.
    std::vector<std::pair<std::wstring, AcRxObject*>> originals;
    for (const wchar_t* name : kRegistryNames) {
        AcRxObject* object = registry->Take(name);
        if (object && object->isKindOf(ForeignObject::desc())) {
            delete object;
            object = nullptr;
        }
        // A name that is absent or was substituted is taken from the parked list. A name found in
        // neither stays out of the registry.
        if (!object) {
            auto it = std::find_if(state.parkedRegistryEntries.begin(), state.parkedRegistryEntries.end(),
                                   [&](const auto& entry) { return entry.first == name; });
            if (it != state.parkedRegistryEntries.end()) {
                object = it->second;
                state.parkedRegistryEntries.erase(it);
            }
        }
        if (object)
            originals.emplace_back(name, object);
    }
    for (auto& entry : originals)
        registry->Put(entry.first, entry.second);
}

} // namespace acadhost
