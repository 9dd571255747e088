// The DLL's COM entry points: class objects, unloading, self-registration.
#include "objects.h"

namespace vaultsim {

namespace {

// The class object COM receives for one creatable class: it forwards creation to a creator
// function and, when `journaled` is set, routes it through a journaled Call so a fault rule can
// answer in place of the creator.
class ClassFactory : public IClassFactory, public ObjectBase {
public:
    using Creator = HRESULT (*)(REFIID, void**);
    ClassFactory(const wchar_t* className, Creator creator, bool journaled)
        : ObjectBase(L"ClassFactory", false), m_className(className), m_creator(creator), m_journaled(journaled)
    {
    }
    STANDIN_IUNKNOWN

    HRESULT __stdcall CreateInstance(IUnknown* outer, REFIID iid, void** out) override
    {
        // Kept for the whole of CreateInstance, before any early return.
        Inside inside;
        // The output is cleared before the aggregation check, so a caller that is refused never
        // reads an uninitialised pointer.
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        // Loads the described state, if none is loaded yet, before the first object is created, so
        // that object already sees the vaults and files.
        AutoLoad();
        // An unjournaled class (the control) is created straight away: no Call is made, so no rule
        // can refuse or replace its creation.
        if (!m_journaled)
            return m_creator(iid, out);
        // The call is journaled as "Create.<class>" with the requested interface's name; an
        // injected result is returned without calling the creator, so no object exists afterwards.
        Call call(L"Create." + std::wstring(m_className), IidName(iid));
        if (call.Injected())
            return call.Return(call.InjectedResult());
        return call.Return(m_creator(iid, out));
    }

    // Locks only count into g_serverLocks, which DllCanUnloadNow reads; nothing else depends on
    // them.
    HRESULT __stdcall LockServer(BOOL lock) override
    {
        if (lock)
            InterlockedIncrement(&g_serverLocks);
        else
            InterlockedDecrement(&g_serverLocks);
        return S_OK;
    }

private:
    // Answers only IUnknown and IClassFactory; every other interface gets a null pointer.
    void* Find(REFIID iid) override
    {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory))
            return static_cast<IClassFactory*>(this);
        return nullptr;
    }

    const wchar_t* m_className;
    Creator m_creator;
    bool m_journaled;
};

// The module stays loaded for the rest of the process once COM has asked it
// for a class: the simulated state lives here, and objects that the add-in
// releases after its last CoUninitialize must still find their code.
void Pin()
{
    // Set only when pinning succeeds, so a failed attempt is retried on the next request for a
    // class object.
    static bool pinned = false;
    if (pinned)
        return;
    HMODULE self = nullptr;
    // FROM_ADDRESS finds the module that holds Pin's own code, and PIN keeps that module mapped
    // until the process ends, whatever FreeLibrary calls follow.
    pinned = GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                                reinterpret_cast<LPCWSTR>(&Pin), &self) != FALSE;
}

} // namespace

} // namespace vaultsim

using namespace vaultsim;

// Records the module handle in g_module and turns off thread attach and detach notifications;
// nothing else runs at load.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        g_module = instance;
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // Pinning happens before the class id is checked, so even a request for an unknown class keeps
    // the module loaded.
    Pin();
    // A new factory is made on each call; after QueryInterface hands the caller its reference, the
    // local one is released, so a failed QueryInterface leaves no factory behind.
    ClassFactory* factory = nullptr;
    if (IsEqualCLSID(clsid, __uuidof(VaultConnection)))
        factory = new ClassFactory(L"VaultConnection", &CreateConnection, true);
    else if (IsEqualCLSID(clsid, __uuidof(LanguageService)))
        factory = new ClassFactory(L"LanguageService", &CreateLanguageService, true);
    else if (IsEqualCLSID(clsid, __uuidof(VaultStandInControl)))
        factory = new ClassFactory(L"VaultStandInControl", &CreateControl, false);
    else
        return CLASS_E_CLASSNOTAVAILABLE;
    HRESULT hr = static_cast<IClassFactory*>(factory)->QueryInterface(iid, out);
    static_cast<IClassFactory*>(factory)->Release();
    return hr;
}

// Answers S_OK only when both the live-object count and the lock count are zero; once Pin has run,
// the module stays loaded either way.
STDAPI DllCanUnloadNow()
{
    return g_allObjects == 0 && g_serverLocks == 0 ? S_OK : S_FALSE;
}

STDAPI DllRegisterServer()
{
    // Registration stops at the first class that fails, and classes registered before it stay
    // registered.
    for (const wchar_t* name : {L"VaultConnection", L"LanguageService", L"VaultStandInControl"}) {
        HRESULT hr = SetClassRegistration(name, true);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

STDAPI DllUnregisterServer()
{
    // Unregistration tries all three classes, ignores each result and always answers S_OK.
    for (const wchar_t* name : {L"VaultConnection", L"LanguageService", L"VaultStandInControl"})
        SetClassRegistration(name, false);
    return S_OK;
}
