#include "framework/WildcardMatch.h"
#include <windows.h>
#include <cwchar>
#include <string>

namespace {

std::wstring Upper(std::wstring text)
{
    text.push_back(L'\0');
    CharUpperW(&text[0]);
    text.pop_back();
    return text;
}

} // namespace

bool WildcardMatch(const wchar_t* text, const wchar_t* pattern)
{
    // Without a star: the C runtime's case-insensitive comparison.
    if (wcschr(pattern, L'*') == nullptr)
        return _wcsicmp(text, pattern) == 0;

    // With a star the letters are folded by CharUpperW. The two foldings can
    // differ outside ASCII, depending on the runtime's locale.
    std::wstring needle(pattern);
    bool leading = false;
    if (!needle.empty() && needle[0] == L'*') {
        needle.erase(0, 1);
        leading = needle.empty() || needle[0] != L'*';
    }
    bool trailing = false;
    if (needle.size() > 1 && needle.back() == L'*') {
        trailing = needle[needle.size() - 2] != L'*';
        needle.pop_back();
    }

    const std::wstring upperNeedle = Upper(needle);
    const std::wstring upperText = Upper(text);
    const size_t n = upperNeedle.size();
    if (leading && trailing)
        return upperText.find(upperNeedle) != std::wstring::npos;
    if (trailing)
        return upperText.compare(0, n, upperNeedle) == 0;
    if (leading)
        return upperText.size() >= n && upperText.compare(upperText.size() - n, n, upperNeedle) == 0;
    return upperText == upperNeedle;
}
