// The compiler's COM support: _bstr_t, _variant_t, _com_ptr_t and _com_error
// from the toolchain's <comdef.h>, completed by comsupport_standin (link it).
//
// The toolchain's <comdefsp.h> declares no smart pointers under GCC, so the
// ones for the standard interfaces this code base uses are declared here. An
// interface of one's own needs __CRT_UUID_DECL before _COM_SMARTPTR_TYPEDEF.
#pragma once
#include <comdef.h>
#include <shobjidl.h>

_COM_SMARTPTR_TYPEDEF(IUnknown, __uuidof(IUnknown));
_COM_SMARTPTR_TYPEDEF(IDispatch, __uuidof(IDispatch));
_COM_SMARTPTR_TYPEDEF(IErrorInfo, __uuidof(IErrorInfo));
_COM_SMARTPTR_TYPEDEF(ISupportErrorInfo, __uuidof(ISupportErrorInfo));
_COM_SMARTPTR_TYPEDEF(IShellFolder, __uuidof(IShellFolder));
_COM_SMARTPTR_TYPEDEF(IContextMenu, __uuidof(IContextMenu));
_COM_SMARTPTR_TYPEDEF(IMalloc, __uuidof(IMalloc));
