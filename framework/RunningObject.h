// Creating an object of an outside COM server in its running state.
#pragma once
#include <windows.h>
#include <ole2.h>

// CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER
constexpr DWORD kAnyServerContext = 0x17;

// Creates an object of `clsid` with any kind of server, asking for IUnknown,
// puts it in the running state with OleRun and asks it for `iid` straight into
// `*object`; the IUnknown is released. When any of the three steps fails,
// `*object` is null and that step's HRESULT is returned.
inline HRESULT CreateRunningObject(REFCLSID clsid, REFIID iid, void** object)
{
    *object = nullptr;
    IUnknown* unknown = nullptr;
    HRESULT hr = CoCreateInstance(clsid, nullptr, kAnyServerContext, IID_IUnknown, reinterpret_cast<void**>(&unknown));
    if (SUCCEEDED(hr) && !unknown)
        hr = E_NOINTERFACE;
    if (SUCCEEDED(hr)) {
        hr = OleRun(unknown);
        if (SUCCEEDED(hr))
            hr = unknown->QueryInterface(iid, object);
        unknown->Release();
    }
    if (FAILED(hr))
        *object = nullptr;
    else if (!*object)
        hr = E_NOINTERFACE;
    return hr;
}
