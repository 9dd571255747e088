// Small text helpers of the stand-in host.
#include "host_internal.h"
#include <cstdarg>
#include <cwchar>

namespace acadhost::detail {

std::wstring Format(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // The length is measured on a copy because a va_list cannot be reused once consumed. A
    // negative result (a format error) or zero leaves the text empty.
    int length = _vscwprintf(format, copy);
    va_end(copy);
    std::wstring text;
    if (length > 0) {
        // One extra character for the terminator _vsnwprintf writes, cut off again afterwards.
        text.resize(static_cast<size_t>(length) + 1);
        _vsnwprintf(&text[0], text.size(), format, args);
        text.resize(static_cast<size_t>(length));
    }
    va_end(args);
    return text;
}

bool EqualNoCase(const std::wstring& a, const std::wstring& b)
{
    // lstrcmpiW compares up to the first null character, so text after an embedded null is not
    // compared.
    return lstrcmpiW(a.c_str(), b.c_str()) == 0;
}

std::wstring Str(const wchar_t* text)
{
    return text ? std::wstring(text) : std::wstring();
}

// Makes control characters visible so that a journal line stays on one line. Only newline,
// carriage return, tab and escape are rewritten.
std::wstring Escaped(const std::wstring& text)
{
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        switch (c) {
        case L'\n': out += L"\\n"; break;
        case L'\r': out += L"\\r"; break;
        case L'\t': out += L"\\t"; break;
        case 0x1B: out += L"\\e"; break;
        default: out += c; break;
        }
    }
    return out;
}

std::wstring HexArg(int value)
{
    // Cast to unsigned so that negative flags print in full. Example: -1 becomes 0xffffffff.
    return Format(L"0x%x", static_cast<unsigned>(value));
}

std::wstring PtrArg(const void* pointer)
{
    return pointer ? L"ptr" : L"null";
}

std::wstring AppArg(const void* appId)
{
    if (appId && IsAppId(appId))
        return L"app";
    return PtrArg(appId);
}

std::wstring FnArg(const void* function)
{
    return function ? L"fn" : L"null";
}

// Strips only spaces, tabs, carriage returns and newlines. Text made only of these gives an empty
// string.
std::wstring Trim(const std::wstring& text)
{
    size_t begin = text.find_first_not_of(L" \t\r\n");
    if (begin == std::wstring::npos)
        return std::wstring();
    size_t end = text.find_last_not_of(L" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

} // namespace acadhost::detail

namespace acadhost::detail {

std::wstring BoolArg(bool value)
{
    return value ? L"true" : L"false";
}

// Either separator counts. A path ending in a separator gives an empty name.
std::wstring FileNameOf(const std::wstring& path)
{
    size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// Treats the module handle as the image base and reads SizeOfImage from its PE headers. An address
// counts when it lies in the half-open range from the base up to the base plus that size.
bool ModuleContains(HMODULE module, const void* address)
{
    if (!module || !address)
        return false;
    auto* base = reinterpret_cast<const BYTE*>(module);
    auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    auto* p = static_cast<const BYTE*>(address);
    return p >= base && p < base + nt->OptionalHeader.SizeOfImage;
}

} // namespace acadhost::detail
