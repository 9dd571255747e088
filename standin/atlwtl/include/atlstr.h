// CString: the class library's wide string, with value semantics.
#pragma once
#include <windows.h>
#include <oleauto.h>
#include <cstdarg>
#include <algorithm>
#include <cwchar>
#include <new>
#include <string>

// A wide string held in one std::wstring; each member works on that text, and a null wide or
// narrow pointer given to it is taken as empty text.
class CString {
public:
    CString() = default;
    CString(const CString&) = default;
    CString(CString&&) noexcept = default;
    CString(const wchar_t* text) : m_text(text ? text : L"") {}
    // Copies exactly `length` characters from `text`; a null text or a length of zero or less
    // gives an empty string.
    CString(const wchar_t* text, int length) : m_text(text ? text : L"", text && length > 0 ? length : 0) {}
    // Narrow text is taken in the ANSI code page.
    CString(const char* text) { AssignNarrow(text); }
    // A repeat of zero or less gives an empty string.
    CString(wchar_t ch, int repeat = 1) : m_text(repeat > 0 ? repeat : 0, ch) {}
    explicit CString(const std::wstring& text) : m_text(text) {}

    CString& operator=(const CString&) = default;
    CString& operator=(CString&&) noexcept = default;
    CString& operator=(const wchar_t* text) { m_text = text ? text : L""; return *this; }
    CString& operator=(const char* text) { AssignNarrow(text); return *this; }
    CString& operator=(wchar_t ch) { m_text.assign(1, ch); return *this; }

    // The pointer stays valid only until the text next changes.
    operator const wchar_t*() const { return m_text.c_str(); }
    const wchar_t* GetString() const { return m_text.c_str(); }
    int GetLength() const { return static_cast<int>(m_text.size()); }
    bool IsEmpty() const { return m_text.empty(); }
    void Empty() { m_text.clear(); }
    // An index out of range, negative ones included, throws std::out_of_range from
    // std::wstring::at.
    wchar_t GetAt(int index) const { return m_text.at(static_cast<size_t>(index)); }
    wchar_t operator[](int index) const { return GetAt(index); }
    void SetAt(int index, wchar_t ch) { m_text.at(static_cast<size_t>(index)) = ch; }

    CString& operator+=(const CString& other) { m_text += other.m_text; return *this; }
    CString& operator+=(const wchar_t* text) { if (text) m_text += text; return *this; }
    CString& operator+=(wchar_t ch) { m_text += ch; return *this; }
    void Append(const wchar_t* text) { *this += text; }
    void AppendChar(wchar_t ch) { m_text += ch; }

    friend CString operator+(const CString& a, const CString& b) { CString r(a); r += b; return r; }
    friend CString operator+(const CString& a, const wchar_t* b) { CString r(a); r += b; return r; }
    friend CString operator+(const wchar_t* a, const CString& b) { CString r(a); r += b; return r; }
    friend CString operator+(const CString& a, wchar_t b) { CString r(a); r += b; return r; }
    friend CString operator+(wchar_t a, const CString& b) { CString r(a); r += b; return r; }

    // Ordinal comparison of the UTF-16 code units (the order of wcscmp).
    int Compare(const wchar_t* other) const { return wcscmp(GetString(), other ? other : L""); }
    // Case-insensitive comparison as the C runtime's _wcsicmp does it.
    int CompareNoCase(const wchar_t* other) const { return _wcsicmp(GetString(), other ? other : L""); }

    // Compares the whole texts, embedded nulls included, while the wchar_t* overloads go through
    // wcscmp and stop at the first null.
    friend bool operator==(const CString& a, const CString& b) { return a.m_text == b.m_text; }
    friend bool operator==(const CString& a, const wchar_t* b) { return a.Compare(b) == 0; }
    friend bool operator==(const wchar_t* a, const CString& b) { return b.Compare(a) == 0; }
    friend bool operator!=(const CString& a, const CString& b) { return !(a == b); }
    friend bool operator!=(const CString& a, const wchar_t* b) { return !(a == b); }
    friend bool operator!=(const wchar_t* a, const CString& b) { return !(a == b); }
    friend bool operator<(const CString& a, const CString& b) { return a.Compare(b) < 0; }
    friend bool operator<(const CString& a, const wchar_t* b) { return a.Compare(b) < 0; }
    // The operands are swapped, so the sign of Compare is reversed: a < b exactly when b compares
    // greater than a.
    friend bool operator<(const wchar_t* a, const CString& b) { return b.Compare(a) > 0; }
    friend bool operator>(const CString& a, const CString& b) { return a.Compare(b) > 0; }
    friend bool operator>(const CString& a, const wchar_t* b) { return a.Compare(b) > 0; }
    friend bool operator>(const wchar_t* a, const CString& b) { return b.Compare(a) < 0; }
    // The <= and >= operators are the negations of > and <.
    friend bool operator<=(const CString& a, const CString& b) { return !(a > b); }
    friend bool operator<=(const CString& a, const wchar_t* b) { return !(a > b); }
    friend bool operator<=(const wchar_t* a, const CString& b) { return !(a > b); }
    friend bool operator>=(const CString& a, const CString& b) { return !(a < b); }
    friend bool operator>=(const CString& a, const wchar_t* b) { return !(a < b); }
    friend bool operator>=(const wchar_t* a, const CString& b) { return !(a < b); }

    // printf-style formatting with the C runtime's wide rules: %s takes a
    // wide string, %S a narrow one.
    void Format(const wchar_t* format, ...)
    {
        va_list args;
        va_start(args, format);
        FormatV(format, args);
        va_end(args);
    }
    void AppendFormat(const wchar_t* format, ...)
    {
        va_list args;
        va_start(args, format);
        // The arguments are formatted into a separate string and appended afterwards, so an
        // argument pointing into this string's own text is read before that text changes.
        CString tail;
        tail.FormatV(format, args);
        va_end(args);
        *this += tail;
    }
    void FormatV(const wchar_t* format, va_list args)
    {
        va_list counting;
        // The counting pass consumes its list, so it works on a copy and `args` is still unread
        // for the writing pass.
        va_copy(counting, args);
        int length = _vscwprintf(format, counting);
        va_end(counting);
        // A negative count, a format the runtime rejects, leaves the string empty.
        if (length < 0) {
            m_text.clear();
            return;
        }
        // One extra character holds the terminator _vsnwprintf writes, and the resize drops it:
        // for L"%d-%s" with 12 and L"ab" the count is 5, the buffer 6 and the text "12-ab".
        std::wstring result(static_cast<size_t>(length) + 1, L'\0');
        _vsnwprintf(&result[0], result.size(), format, args);
        result.resize(static_cast<size_t>(length));
        m_text.swap(result);
    }

    // Replaces every occurrence; returns how many were replaced.
    int Replace(const wchar_t* oldText, const wchar_t* newText)
    {
        if (oldText == nullptr || *oldText == L'\0')
            return 0;
        const std::wstring from(oldText), to(newText ? newText : L"");
        int count = 0;
        // The search resumes after the inserted text, so a replacement that holds the old text is
        // not replaced again: in "aa", "a" replaced by "aa" is found at 0 and then at 2, giving
        // "aaaa" and a count of 2.
        for (size_t at = m_text.find(from); at != std::wstring::npos; at = m_text.find(from, at + to.size())) {
            m_text.replace(at, from.size(), to);
            ++count;
        }
        return count;
    }
    int Replace(wchar_t oldChar, wchar_t newChar)
    {
        int count = 0;
        for (wchar_t& c : m_text)
            if (c == oldChar) {
                c = newChar;
                ++count;
            }
        return count;
    }
    int Remove(wchar_t ch)
    {
        size_t before = m_text.size();
        m_text.erase(std::remove(m_text.begin(), m_text.end(), ch), m_text.end());
        return static_cast<int>(before - m_text.size());
    }

    CString Left(int count) const { return CString(m_text.substr(0, Clamp(count))); }
    CString Right(int count) const
    {
        // Clamp keeps n within the text, so "abcde".Right(2) is "de", Right(9) is the whole text
        // and a negative count gives an empty string.
        size_t n = Clamp(count);
        return CString(m_text.substr(m_text.size() - n));
    }
    CString Mid(int first) const { return Mid(first, GetLength()); }
    CString Mid(int first, int count) const
    {
        // A start past the end is clamped to the length, so substr yields an empty string rather
        // than throwing; a negative count gives empty, and Mid(first) takes the rest because
        // substr cuts the count at the end.
        size_t start = Clamp(first);
        return CString(m_text.substr(start, count < 0 ? 0 : static_cast<size_t>(count)));
    }

    // Index of the first occurrence at or after `start`, -1 when none.
    int Find(wchar_t ch, int start = 0) const { return ToIndex(start < 0 || start > GetLength() ? std::wstring::npos : m_text.find(ch, static_cast<size_t>(start))); }
    int Find(const wchar_t* text, int start = 0) const
    {
        // A start equal to the length is allowed and finds nothing; null text or a start outside 0
        // to the length gives -1.
        if (text == nullptr || start < 0 || start > GetLength())
            return -1;
        return ToIndex(m_text.find(text, static_cast<size_t>(start)));
    }
    int ReverseFind(wchar_t ch) const { return ToIndex(m_text.rfind(ch)); }

    // The case mapping is Windows' own CharUpperBuffW and CharLowerBuffW, not the C runtime
    // folding that CompareNoCase uses.
    CString& MakeUpper() { if (!m_text.empty()) CharUpperBuffW(&m_text[0], static_cast<DWORD>(m_text.size())); return *this; }
    CString& MakeLower() { if (!m_text.empty()) CharLowerBuffW(&m_text[0], static_cast<DWORD>(m_text.size())); return *this; }
    // When the text is all whitespace, find_first_not_of returns npos and the whole text is
    // erased.
    CString& TrimLeft() { m_text.erase(0, m_text.find_first_not_of(L" \t\r\n")); return *this; }
    CString& TrimRight()
    {
        size_t last = m_text.find_last_not_of(L" \t\r\n");
        // With no non-whitespace character, erasing from 0 empties the string.
        m_text.erase(last == std::wstring::npos ? 0 : last + 1);
        return *this;
    }
    CString& Trim() { return TrimRight().TrimLeft(); }

    // A writable buffer of at least `minLength` characters plus a terminator.
    // The length stays undefined until ReleaseBuffer.
    wchar_t* GetBuffer(int minLength = 0)
    {
        // Only grows the text, filling the new characters with nulls; a smaller minLength keeps
        // the text as it is.
        if (minLength > GetLength())
            m_text.resize(static_cast<size_t>(minLength), L'\0');
        return &m_text[0];
    }
    wchar_t* GetBufferSetLength(int length)
    {
        m_text.resize(length > 0 ? static_cast<size_t>(length) : 0, L'\0');
        return &m_text[0];
    }
    // Ends buffer access: the text ends at `newLength`, or at its first null
    // when -1.
    void ReleaseBuffer(int newLength = -1)
    {
        // With -1 the length runs to the first null, bounded by the current size: after
        // GetBuffer(10) and writing "abc" and a null, the length becomes 3. A newLength beyond the
        // current size is capped, so this never lengthens the text.
        size_t length = newLength < 0 ? wcsnlen(m_text.c_str(), m_text.size()) : static_cast<size_t>(newLength);
        m_text.resize(length < m_text.size() ? length : m_text.size());
    }

    // A new BSTR with the text; the caller frees it with SysFreeString.
    BSTR AllocSysString() const
    {
        // The length is passed explicitly, so embedded nulls are kept; an allocation failure
        // throws std::bad_alloc instead of returning null.
        BSTR result = SysAllocStringLen(m_text.data(), static_cast<UINT>(m_text.size()));
        if (result == nullptr)
            throw std::bad_alloc();
        return result;
    }

private:
    void AssignNarrow(const char* text)
    {
        m_text.clear();
        if (text == nullptr || *text == '\0')
            return;
        // Measuring with -1 counts the terminator, and 0 means the conversion failed, so a result
        // of 1 or less leaves the string empty.
        int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
        if (length <= 1)
            return;
        // The string gets length-1 characters; the second call writes them together with the
        // terminator.
        m_text.resize(static_cast<size_t>(length) - 1);
        MultiByteToWideChar(CP_ACP, 0, text, -1, &m_text[0], length);
    }
    size_t Clamp(int count) const
    {
        // A negative count becomes 0 and a count past the end becomes the length, so substr never
        // gets a start beyond the text.
        if (count < 0)
            return 0;
        return static_cast<size_t>(count) < m_text.size() ? static_cast<size_t>(count) : m_text.size();
    }
    // Maps npos, std::wstring's "not found", to -1.
    static int ToIndex(size_t at) { return at == std::wstring::npos ? -1 : static_cast<int>(at); }

    std::wstring m_text;
};
