// Module object and COM pointer of the class library.
#pragma once
#include <windows.h>
#include <objbase.h>
#include <unknwn.h>
#include <memory>
#include <vector>

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace atlwtl {

// What the class library keeps per module (each EXE or DLL that includes
// these headers has its own copy).
struct ModuleState {
    HINSTANCE moduleInstance = nullptr;
    HINSTANCE resourceInstance = nullptr;
    std::vector<ATOM> windowClasses;  // registered by CWindowImpl, unregistered by Term
};

inline ModuleState& Module()
{
    static ModuleState state;
    return state;
}

// The module that this code is linked into.
inline HINSTANCE ThisModule() { return reinterpret_cast<HINSTANCE>(&__ImageBase); }

// Instance whose resources dialogs are created from: the one given to
// CComModule::Init, else this module.
inline HINSTANCE ResourceInstance()
{
    return Module().resourceInstance ? Module().resourceInstance : ThisModule();
}

} // namespace atlwtl

// One entry of a module's object map. Only empty maps are supported: the
// modules of this code base register no COM classes of their own.
struct _ATL_OBJMAP_ENTRY {
    const CLSID* pclsid;
};

#define BEGIN_OBJECT_MAP(name) static _ATL_OBJMAP_ENTRY name[] = {
#define END_OBJECT_MAP() {nullptr}};

class CComModule {
public:
    HRESULT Init(_ATL_OBJMAP_ENTRY* objectMap, HINSTANCE instance, const GUID* libraryId = nullptr)
    {
        (void)libraryId;
        if (objectMap != nullptr && objectMap->pclsid != nullptr)
            return E_NOTIMPL;
        atlwtl::Module().moduleInstance = instance;
        atlwtl::Module().resourceInstance = instance;
        m_initialised = true;
        return S_OK;
    }
    // Unregisters the window classes the module registered, so that a later
    // load of the module (perhaps at another address) registers them afresh.
    void Term()
    {
        atlwtl::ModuleState& state = atlwtl::Module();
        for (ATOM atom : state.windowClasses)
            UnregisterClassW(MAKEINTATOM(atom), atlwtl::ThisModule());
        state.windowClasses.clear();
        state.moduleInstance = nullptr;
        state.resourceInstance = nullptr;
        m_initialised = false;
    }
    HINSTANCE GetModuleInstance() const { return atlwtl::Module().moduleInstance; }
    HINSTANCE GetResourceInstance() const { return atlwtl::ResourceInstance(); }
    void SetResourceInstance(HINSTANCE instance) { atlwtl::Module().resourceInstance = instance; }
    bool IsInitialised() const { return m_initialised; }

private:
    bool m_initialised = false;
};

// Reference-counted interface pointer.
template <class T>
class CComPtr {
public:
    CComPtr() = default;
    CComPtr(T* p) : p(p) { if (p) p->AddRef(); }
    CComPtr(const CComPtr& other) : CComPtr(other.p) {}
    CComPtr(CComPtr&& other) noexcept : p(other.p) { other.p = nullptr; }
    ~CComPtr() { Release(); }

    CComPtr& operator=(T* other)
    {
        if (other != p) {
            if (other)
                other->AddRef();
            Release();
            p = other;
        }
        return *this;
    }
    CComPtr& operator=(const CComPtr& other) { return *this = other.p; }
    CComPtr& operator=(CComPtr&& other) noexcept
    {
        if (this != std::addressof(other)) {
            Release();
            p = other.p;
            other.p = nullptr;
        }
        return *this;
    }

    operator T*() const { return p; }
    T* operator->() const { return p; }
    T& operator*() const { return *p; }
    // Address for an out parameter; the pointer must be empty.
    T** operator&() { return &p; }
    bool operator!() const { return p == nullptr; }

    void Release()
    {
        T* old = p;
        if (old) {
            p = nullptr;
            old->Release();
        }
    }
    void Attach(T* other)
    {
        Release();
        p = other;
    }
    T* Detach()
    {
        T* old = p;
        p = nullptr;
        return old;
    }
    HRESULT CopyTo(T** out) const
    {
        if (out == nullptr)
            return E_POINTER;
        *out = p;
        if (p)
            p->AddRef();
        return S_OK;
    }
    template <class Q>
    HRESULT QueryInterface(Q** out) const
    {
        if (p == nullptr)
            return E_POINTER;
        return p->QueryInterface(__uuidof(Q), reinterpret_cast<void**>(out));
    }
    HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer = nullptr, DWORD context = CLSCTX_ALL)
    {
        Release();
        return ::CoCreateInstance(clsid, outer, context, __uuidof(T), reinterpret_cast<void**>(&p));
    }

    T* p = nullptr;
};
