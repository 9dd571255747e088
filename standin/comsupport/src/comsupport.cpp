// Out-of-line pieces of the compiler's COM support that the toolchain's
// headers declare but do not define.
#include <comdef.h>
#include <new>

namespace {

// The toolchain's _com_issue_error is an inline function of <comdef.h>, while
// <comutil.h> declares it as an ordinary one. Keeping a reference to it here
// emits its definition into this object, which every user of _bstr_t pulls in
// through the conversions below, so that a file that includes only
// <comutil.h> links as well.
[[maybe_unused]] void (WINAPI* volatile g_issueError)(HRESULT) = &_com_issue_error;

[[noreturn]] void IssueLastError()
{
    DWORD error = GetLastError();
    _com_issue_error(error != 0 ? HRESULT_FROM_WIN32(error) : E_FAIL);
    throw _com_error(E_FAIL); // not reached: the issue function raises
}

} // namespace

namespace _com_util {

// A narrow string in the ANSI code page -> a new BSTR (null for null).
BSTR WINAPI ConvertStringToBSTR(const char* source)
{
    if (source == nullptr)
        return nullptr;
    int withTerminator = MultiByteToWideChar(CP_ACP, 0, source, -1, nullptr, 0);
    if (withTerminator <= 0)
        IssueLastError();
    BSTR result = SysAllocStringLen(nullptr, static_cast<UINT>(withTerminator - 1));
    if (result == nullptr)
        _com_issue_error(E_OUTOFMEMORY);
    if (MultiByteToWideChar(CP_ACP, 0, source, -1, result, withTerminator) <= 0) {
        SysFreeString(result);
        IssueLastError();
    }
    return result;
}

// A BSTR -> a new narrow string in the ANSI code page (null for null). The
// caller frees it with delete[], as _bstr_t does. The BSTR's whole length
// is converted, so embedded nulls stay in the copy.
char* WINAPI ConvertBSTRToString(BSTR source)
{
    if (source == nullptr)
        return nullptr;
    int withTerminator = static_cast<int>(SysStringLen(source)) + 1;
    int size = WideCharToMultiByte(CP_ACP, 0, source, withTerminator, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        IssueLastError();
    char* result = new (std::nothrow) char[size];
    if (result == nullptr)
        _com_issue_error(E_OUTOFMEMORY);
    if (WideCharToMultiByte(CP_ACP, 0, source, withTerminator, result, size, nullptr, nullptr) <= 0) {
        delete[] result;
        IssueLastError();
    }
    return result;
}

} // namespace _com_util

// Raises a failed HRESULT of a call on `object`'s interface `iid`, with the
// thread's error information when the object says it supplies it for that
// interface.
void WINAPI _com_issue_errorex(HRESULT hr, IUnknown* object, REFIID iid)
{
    IErrorInfo* info = nullptr;
    if (object != nullptr) {
        ISupportErrorInfo* support = nullptr;
        if (SUCCEEDED(object->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support)))
            && support != nullptr) {
            if (support->InterfaceSupportsErrorInfo(iid) == S_OK) {
                if (GetErrorInfo(0, &info) != S_OK)
                    info = nullptr;
            }
            support->Release();
        }
    }
    // The error object's reference passes to the raised _com_error.
    __mingw_com_error_handler(hr, info);
}
