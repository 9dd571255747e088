// The description format of the stand-in's state (docs/vault-client-standin.md).
#include "model.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cwctype>
#include <initializer_list>
#include <map>

namespace vaultsim {

namespace {

// One word of a statement: its characters, each marked when it came from a
// quoted part (so that '=' or ':' inside quotes stays text).
struct Token {
    // One flag per character of text; every producer in this file keeps the two the same length.
    std::wstring text;
    std::vector<bool> quoted;
    // Only an unquoted (null) means a missing value; "(null)" in quotes is the literal text.
    bool IsNull() const { return text == L"(null)" && !AnyQuoted(); }
    bool AnyQuoted() const
    {
        for (bool q : quoted)
            if (q)
                return true;
        return false;
    }
    // Index of the first unquoted `c`, or npos.
    size_t Unquoted(wchar_t c) const
    {
        for (size_t i = 0; i < text.size(); ++i)
            if (text[i] == c && !quoted[i])
                return i;
        return std::wstring::npos;
    }
    Token Sub(size_t from) const
    {
        Token t;
        t.text = text.substr(from);
        t.quoted.assign(quoted.begin() + static_cast<long>(from), quoted.end());
        return t;
    }
};

struct Statement {
    int line = 0;
    std::wstring keyword;
    std::vector<Token> positional;
    // The loader lower-cases keys before inserting them, so lookups through Get must use
    // lower-case keys.
    std::map<std::wstring, Token> named;  // lower-case key

    const Token* Get(const wchar_t* key) const
    {
        auto it = named.find(key);
        return it == named.end() ? nullptr : &it->second;
    }
    // A flag matches an unquoted positional word, ignoring case; a quoted "none" stays text.
    bool Flag(const wchar_t* word) const
    {
        for (const Token& t : positional)
            if (!t.AnyQuoted() && EqualNoCase(t.text, word))
                return true;
        return false;
    }
    // Refuses words the statement does not take: positional words beyond
    // `maxPositional` and settings not in `keys`.
    void Allow(size_t maxPositional, std::initializer_list<const wchar_t*> keys) const;
    // Refuses positional words beyond `maxPositional` (the statement checks
    // its settings itself).
    void AllowPositional(size_t maxPositional) const;
};

// Thrown for every problem in a description. ApplyDescription catches it, puts the line number in
// front and rolls the state back.
class Error {
public:
    explicit Error(std::wstring message) : m_message(std::move(message)) {}
    const std::wstring& Message() const { return m_message; }

private:
    std::wstring m_message;
};

std::wstring Trim(const std::wstring& text)
{
    size_t first = 0;
    while (first < text.size() && iswspace(text[first]))
        ++first;
    size_t last = text.size();
    while (last > first && iswspace(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

// Splits on LF and drops one CR before it, so CRLF and LF texts give the same lines. Empty lines
// keep their place so line numbers stay right, and a last line without LF is kept only when it is
// not empty.
std::vector<std::wstring> SplitLines(const std::wstring& text)
{
    std::vector<std::wstring> lines;
    std::wstring line;
    for (wchar_t c : text) {
        if (c == L'\n') {
            if (!line.empty() && line.back() == L'\r')
                line.pop_back();
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

// Splits at unquoted blanks and glues quoted and unquoted parts of one word together: a="b c"
// gives one token 'a=b c', with only 'b c' marked quoted.
std::vector<Token> Tokenise(const std::wstring& line)
{
    std::vector<Token> tokens;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && iswspace(line[i]))
            ++i;
        if (i >= line.size())
            break;
        Token token;
        while (i < line.size() && !iswspace(line[i])) {
            wchar_t c = line[i];
            if (c == L'"') {
                ++i;
                bool closed = false;
                while (i < line.size()) {
                    wchar_t q = line[i++];
                    if (q == L'"') {
                        closed = true;
                        break;
                    }
                    if (q == L'\\' && i < line.size()) {
                        wchar_t e = line[i++];
                        switch (e) {
                        case L'n': q = L'\n'; break;
                        case L't': q = L'\t'; break;
                        case L'r': q = L'\r'; break;
                        default: q = e; break;
                        }
                    }
                    token.text += q;
                    token.quoted.push_back(true);
                }
                if (!closed)
                    throw Error(L"unterminated \"...\"");
            } else if (c == L'\'') {
                ++i;
                bool closed = false;
                while (i < line.size()) {
                    wchar_t q = line[i++];
                    if (q == L'\'') {
                        // Inside single quotes, a doubled quote '' stands for one quote, and
                        // backslashes have no special meaning.
                        if (i < line.size() && line[i] == L'\'') {
                            ++i;
                        } else {
                            closed = true;
                            break;
                        }
                    }
                    token.text += q;
                    token.quoted.push_back(true);
                }
                if (!closed)
                    throw Error(L"unterminated '...'");
            } else {
                token.text += c;
                token.quoted.push_back(false);
                ++i;
            }
        }
        tokens.push_back(token);
    }
    return tokens;
}

bool YesNo(const Token& token)
{
    std::wstring v = Lower(token.text);
    if (v == L"yes" || v == L"true" || v == L"on" || v == L"1")
        return true;
    if (v == L"no" || v == L"false" || v == L"off" || v == L"0")
        return false;
    throw Error(L"expected yes or no, not '" + token.text + L"'");
}

void Statement::AllowPositional(size_t maxPositional) const
{
    // Reports the first word past the allowed count.
    if (positional.size() > maxPositional)
        throw Error(keyword + L": stray word '" + positional[maxPositional].text + L"'");
}

void Statement::Allow(size_t maxPositional, std::initializer_list<const wchar_t*> keys) const
{
    AllowPositional(maxPositional);
    for (const auto& [key, value] : named) {
        bool known = false;
        for (const wchar_t* k : keys)
            known = known || key == k;
        if (!known)
            throw Error(keyword + L": unknown setting '" + key + L"'");
    }
}

// A 32-bit number: signed decimal, or hex 0x0..0xFFFFFFFF (taken as its bits).
long Integer(const Token& token)
{
    const std::wstring& t = token.text;
    // Hex needs a character after 0x, so '0x' alone is read as decimal and refused.
    bool hex = t.size() > 2 && t[0] == L'0' && (t[1] == L'x' || t[1] == L'X');
    const wchar_t* digits = hex ? t.c_str() + 2 : t.c_str();
    // Leading blanks, and a sign after 0x, are refused explicitly because wcstoll and wcstoull
    // would skip or accept them.
    if (t.empty() || iswspace(digits[0]) || (hex && (digits[0] == L'-' || digits[0] == L'+')))
        throw Error(L"expected a number, not '" + t + L"'");
    wchar_t* end = nullptr;
    errno = 0;
    // Hex is parsed unsigned so that 0xFFFFFFFF fits; decimal is parsed signed.
    long long value = hex ? static_cast<long long>(wcstoull(digits, &end, 16)) : wcstoll(digits, &end, 10);
    if (!end || *end || end == digits)
        throw Error(L"expected a number, not '" + t + L"'");
    bool fits = errno != ERANGE && (hex ? value >= 0 && value <= 0xFFFFFFFFLL : value >= LONG_MIN && value <= LONG_MAX);
    if (!fits)
        throw Error(L"the number '" + t + L"' is out of range");
    // Only the low 32 bits are kept, so 0x80004005 becomes the negative long with the same bits;
    // an HRESULT written in hex fits a 32-bit long.
    return static_cast<long>(static_cast<unsigned long long>(value) & 0xFFFFFFFFULL);
}

// A number that must be at least `least` (1 for version numbers and ids).
long AtLeast(const Token& token, long least, const std::wstring& what)
{
    long value = Integer(token);
    if (value < least)
        throw Error(what + L" must be " + Dec(least) + L" or more, not '" + token.text + L"'");
    return value;
}

// ---------------------------------------------------------------------------
// Names and paths on disk. Everything the stand-in writes lies below a
// vault's root: vault paths hold plain names only, and a root is absolute.

bool IsDeviceName(const std::wstring& name)
{
    // The part before the first dot, as the system matches device names.
    std::wstring base = Lower(name.substr(0, name.find(L'.')));
    // Blanks before the dot are dropped too, so 'con .txt' also counts as a device name.
    while (!base.empty() && base.back() == L' ')
        base.pop_back();
    static const wchar_t* const devices[] = {L"con", L"prn", L"aux", L"nul", L"conin$", L"conout$"};
    for (const wchar_t* device : devices)
        if (base == device)
            return true;
    // COM1 to COM9 and LPT1 to LPT9, with or without an extension after the dot.
    return base.size() == 4 && (base.compare(0, 3, L"com") == 0 || base.compare(0, 3, L"lpt") == 0) &&
           base[3] >= L'1' && base[3] <= L'9';
}

// Why `name` cannot be one folder or file name on disk, or empty.
std::wstring NameProblem(const std::wstring& name)
{
    if (name.empty())
        return L"an empty name (a doubled backslash)";
    if (name == L"." || name == L"..")
        return L"'" + name + L"' is not a name in the vault";
    for (wchar_t c : name) {
        if (c < 0x20)
            return L"a name cannot hold control characters";
        if (c == L':')
            return L"':' (a drive or a stream) cannot be in a name";
        if (wcschr(L"<>\"|?*", c))
            return L"'" + std::wstring(1, c) + L"' cannot be in a name";
    }
    if (name.back() == L'.' || name.back() == L' ')
        return L"a name cannot end with a dot or a blank";
    if (IsDeviceName(name))
        return L"'" + name + L"' is a device name";
    return std::wstring();
}

// Checks every name of a vault-relative path (`\a\b\` or `\a\b.dwg`).
void CheckVaultPath(const std::wstring& what, const std::wstring& path)
{
    // A leading backslash is skipped, and each piece between backslashes must be a valid name, so
    // a doubled backslash gives an empty name and an error. A trailing backslash ends the loop
    // without checking an empty last piece: '\a\b\' checks a and b.
    size_t start = path.empty() || path[0] != L'\\' ? 0 : 1;
    while (start < path.size()) {
        size_t slash = path.find(L'\\', start);
        std::wstring name = path.substr(start, slash == std::wstring::npos ? std::wstring::npos : slash - start);
        std::wstring problem = NameProblem(name);
        if (!problem.empty())
            throw Error(what + L" " + path + L": " + problem);
        if (slash == std::wstring::npos)
            break;
        start = slash + 1;
    }
}

// A root folder: absolute (X:\... or \\server\share\...) with plain names below.
void CheckRoot(const std::wstring& vault, const std::wstring& root)
{
    // Forward slashes count as backslashes for the check only; the vault stores the root as it was
    // written, after expansion.
    std::wstring path = root;
    std::replace(path.begin(), path.end(), L'/', L'\\');
    size_t names = 0;
    if (path.size() >= 3 && iswalpha(path[0]) && path[1] == L':' && path[2] == L'\\')
        names = 3;
    else if (path.size() > 2 && path[0] == L'\\' && path[1] == L'\\')
        names = 2;
    if (root.empty())
        throw Error(L"vault " + vault + L": root= is empty");
    if (names == 0)
        throw Error(L"vault " + vault + L": root= must be an absolute path (X:\\...), not '" + root + L"'");
    std::wstring rest = path.substr(names);
    if (!rest.empty() && rest.back() == L'\\')
        rest.pop_back();
    // A UNC root needs a backslash after the server part: \\server alone is refused, while
    // \\server\share passes.
    if (names == 2 && rest.find(L'\\') == std::wstring::npos)
        throw Error(L"vault " + vault + L": root= must name a share and a folder, not '" + root + L"'");
    if (!rest.empty()) {
        try {
            CheckVaultPath(L"root", L"\\" + rest);
        } catch (const Error& e) {
            throw Error(L"vault " + vault + L": " + e.Message());
        }
    }
}

// A root for comparisons: backslashes, lower case, no trailing backslash.
std::wstring RootKey(const std::wstring& root)
{
    // 'C:/Vaults/Main\' becomes 'c:\vaults\main', so roots that differ only in case, kind of slash
    // or trailing backslashes compare equal.
    std::wstring key = Lower(root);
    std::replace(key.begin(), key.end(), L'/', L'\\');
    while (!key.empty() && key.back() == L'\\')
        key.pop_back();
    return key;
}

bool Inside(const std::wstring& inner, const std::wstring& outer)
{
    // inner lies strictly below outer only when the next character is a backslash: c:\vaults\main
    // is inside c:\vaults, but c:\vaultsx is not.
    return inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0 && inner[outer.size()] == L'\\';
}

HRESULT Hresult(const Token& token)
{
    bool ok = false;
    HRESULT hr = ParseHresult(token.text, ok);
    if (!ok)
        throw Error(L"expected an HRESULT, not '" + token.text + L"'");
    return hr;
}

GUID Guid(const Token& token)
{
    std::wstring text = token.text;
    // Braces are optional in a description; IIDFromString needs them, so they are added.
    if (!text.empty() && text.front() != L'{')
        text = L"{" + text + L"}";
    GUID guid{};
    if (FAILED(IIDFromString(text.c_str(), &guid)))
        throw Error(L"expected a GUID, not '" + token.text + L"'");
    return guid;
}

GUID NewGuid()
{
    GUID guid{};
    CoCreateGuid(&guid);
    return guid;
}

std::wstring ExpandPath(const std::wstring& text)
{
    wchar_t buffer[2048];
    // Expands %NAME% variables. When expansion fails or needs more than the 2048-character buffer,
    // the text is used unexpanded.
    DWORD size = ExpandEnvironmentStringsW(text.c_str(), buffer, 2048);
    if (size == 0 || size > 2048)
        return text;
    return buffer;
}

// A vault-relative folder: begins and ends with a backslash.
std::wstring FolderRel(const std::wstring& text)
{
    // 'a/b' becomes '\a\b\', and an empty text becomes '\', the vault root.
    std::wstring rel = text;
    for (wchar_t& c : rel)
        if (c == L'/')
            c = L'\\';
    if (rel.empty() || rel.front() != L'\\')
        rel = L"\\" + rel;
    if (rel.back() != L'\\')
        rel += L'\\';
    return rel;
}

CardValue TypedValue(const Token& token)
{
    CardValue value;
    size_t colon = token.Unquoted(L':');
    // The type prefix ends at the first unquoted colon, so a quoted colon stays text: s:"a:b" is
    // the text a:b, and "x:1" in quotes is plain text with no type.
    std::wstring type = colon == std::wstring::npos ? std::wstring() : Lower(token.text.substr(0, colon));
    std::wstring rest = colon == std::wstring::npos ? token.text : token.text.substr(colon + 1);
    if (colon == std::wstring::npos) {
        // Without a type, the unquoted words empty, null and unknown give those variant kinds;
        // quoted, they are text.
        std::wstring word = token.AnyQuoted() ? std::wstring() : Lower(token.text);
        if (word == L"empty") {
            value.type = VT_EMPTY;
        } else if (word == L"null") {
            value.type = VT_NULL;
        } else if (word == L"unknown") {
            value.type = VT_UNKNOWN;
        } else {
            value.type = VT_BSTR;
            value.text = token.text;
        }
        return value;
    }
    Token restToken = token.Sub(colon + 1);
    // Typed forms: s: text, i: 32-bit integer, r: real, d: date, b: yes/no stored as VARIANT_TRUE
    // or VARIANT_FALSE. Any other prefix before an unquoted colon is an error.
    if (type == L"s") {
        value.type = VT_BSTR;
        value.text = rest;
    } else if (type == L"i") {
        value.type = VT_I4;
        value.integer = Integer(restToken);
    } else if (type == L"r") {
        value.type = VT_R8;
        wchar_t* end = nullptr;
        // wcstod leaves end at the first character it did not read, and anything left there is an
        // error.
        value.real = wcstod(rest.c_str(), &end);
        if (rest.empty() || *end)
            throw Error(L"expected a real number, not '" + rest + L"'");
    } else if (type == L"d") {
        value.type = VT_DATE;
        bool ok = false;
        value.real = ParseDate(rest, ok);
        if (!ok)
            throw Error(L"expected a date, not '" + rest + L"'");
    } else if (type == L"b") {
        value.type = VT_BOOL;
        value.integer = YesNo(restToken) ? VARIANT_TRUE : VARIANT_FALSE;
    } else {
        throw Error(L"unknown value type '" + type + L"'");
    }
    return value;
}

std::optional<std::wstring> OptionalText(const Token& token)
{
    if (token.IsNull())
        return std::nullopt;
    return token.text;
}

// Runs a description statement by statement against the live state. It remembers the current
// vault, file and card variable, so that version, checkout, card, value and mapping statements
// apply to them, and it records in Pending what must later be written to disk.
class Loader {
public:
    Loader(std::wstring baseFolder, Pending& pending)
        : m_base(std::move(baseFolder)), m_pending(pending), m_vault(S().currentVault), m_file(S().currentFile)
    {
        // With no remembered vault, the first vault in the state becomes current, so a description
        // can add to it without repeating the vault statement.
        if (m_vault.empty() && !S().vaults.empty())
            m_vault = S().vaults.front().name;
    }

    void Run(const std::wstring& text)
    {
        std::vector<std::wstring> lines = SplitLines(text);
        for (size_t i = 0; i < lines.size(); ++i) {
            m_line = static_cast<int>(i + 1);
            std::wstring trimmed = Trim(lines[i]);
            // Blank lines and lines that start with # or ; are comments.
            if (trimmed.empty() || trimmed[0] == L'#' || trimmed[0] == L';')
                continue;
            std::vector<Token> tokens = Tokenise(trimmed);
            Statement statement;
            statement.line = m_line;
            // The trimmed line is not empty, so there is at least one token; the first word is the
            // keyword, compared in lower case.
            statement.keyword = Lower(tokens[0].text);
            for (size_t t = 1; t < tokens.size(); ++t) {
                Token& token = tokens[t];
                size_t equals = token.Unquoted(L'=');
                // A word with no unquoted '=', or with '=' as its first character, is positional,
                // so '=x' stays a positional word.
                if (equals == std::wstring::npos || equals == 0) {
                    statement.positional.push_back(token);
                    continue;
                }
                std::wstring key = Lower(token.text.substr(0, equals));
                Token value = token.Sub(equals + 1);
                // key=<<END reads the following lines up to one whose trimmed text is END and
                // joins them, each ending in a newline. The block counts as quoted, so it is never
                // taken as a keyword, a type prefix or (null). The shared index i moves past the
                // block.
                if (!value.AnyQuoted() && value.text.rfind(L"<<", 0) == 0 && value.text.size() > 2) {
                    // A block of lines up to the terminating word.
                    std::wstring end = value.text.substr(2);
                    std::wstring block;
                    bool closed = false;
                    while (++i < lines.size()) {
                        if (Trim(lines[i]) == end) {
                            closed = true;
                            break;
                        }
                        block += lines[i] + L"\n";
                    }
                    if (!closed)
                        throw Error(L"no line '" + end + L"' ends the block");
                    value.text = block;
                    value.quoted.assign(block.size(), true);
                }
                // Keys compare after lower-casing, so Root= and root= in one statement count as
                // given twice.
                if (statement.named.count(key))
                    throw Error(statement.keyword + L": setting '" + key + L"' given twice");
                statement.named[key] = value;
            }
            Dispatch(statement);
            // The current vault and file are written back after each statement, so a later Apply
            // goes on where this description stopped.
            S().currentVault = m_vault;
            S().currentFile = m_file;
        }
        // Local-copy choices are settled only after all statements, so a version statement later
        // in the text can still become the newest.
        Finish();
    }

    int Line() const { return m_line; }

private:
    void Dispatch(const Statement& st)
    {
        const std::wstring& k = st.keyword;
        if (k == L"client")
            Client(st);
        else if (k == L"sql")
            Sql(st);
        else if (k == L"sqlrow")
            SqlRowStatement(st);
        else if (k == L"vault")
            VaultStatement(st);
        else if (k == L"folder")
            FolderStatement(st);
        else if (k == L"file")
            FileStatement(st);
        else if (k == L"version")
            VersionStatement(st);
        else if (k == L"checkout")
            CheckOutStatement(st);
        else if (k == L"card")
            CardStatement(st);
        else if (k == L"value")
            ValueStatement(st);
        else if (k == L"mapping")
            MappingStatement(st);
        else if (k == L"errortext")
            ErrorText(st);
        else if (k == L"language")
            Language(st);
        else if (k == L"text")
            ModuleText(st);
        else if (k == L"sectiontext")
            SectionText(st);
        else if (k == L"fault")
            Fault(st);
        else
            throw Error(L"unknown statement '" + st.keyword + L"'");
    }

    static const Token& Positional(const Statement& st, size_t index, const wchar_t* what)
    {
        if (index >= st.positional.size())
            throw Error(st.keyword + L": " + what + L" missing");
        return st.positional[index];
    }

    // Words of one setting separated by `separator`, each a number.
    static std::vector<long> Numbers(const Token& value, wchar_t separator, size_t count, const wchar_t* what)
    {
        // Splits into exactly `count` numbers, each starting with a digit or '-'. The number of
        // separators must match: with ',' and 3, '1,2,3' gives {1,2,3}, while '1,2' and '1,2,3,4'
        // throw.
        std::vector<long> numbers;
        size_t start = 0;
        while (numbers.size() < count) {
            size_t end = value.text.find(separator, start);
            bool last = numbers.size() + 1 == count;
            if ((end == std::wstring::npos) != last)
                throw Error(what);
            Token one;
            one.text = value.text.substr(start, last ? std::wstring::npos : end - start);
            one.quoted.assign(one.text.size(), false);
            if (one.text.empty() || !(iswdigit(one.text[0]) || one.text[0] == L'-'))
                throw Error(what);
            numbers.push_back(Integer(one));
            start = end + 1;
        }
        return numbers;
    }

    void Client(const Statement& st)
    {
        st.AllowPositional(0);
        ClientSettings& c = S().client;
        for (const auto& [key, value] : st.named) {
            if (key == L"version") {
                // version=12.3 sets major 12 and minor 3; a negative part is refused.
                std::vector<long> version = Numbers(value, L'.', 2, L"client version: expected major.minor");
                if (version[0] < 0 || version[1] < 0)
                    throw Error(L"client version: expected major.minor");
                c.major = version[0];
                c.minor = version[1];
            } else if (key == L"computer") {
                c.computer = value.text;
            } else if (key == L"user") {
                c.user = value.text;
            } else if (key == L"logininterface") {
                c.loginInterface = YesNo(value);
            } else if (key == L"loginrequired") {
                c.loginRequired = YesNo(value);
            } else if (key == L"login") {
                c.loginResult = Hresult(value);
            } else if (key == L"clientid") {
                c.clientId = value.text;
            } else if (key == L"authorisation") {
                std::vector<long> numbers =
                    Numbers(value, L',', 3, L"client authorisation: expected three numbers n1,n2,n3");
                for (size_t i = 0; i < 3; ++i)
                    c.authorisation[i] = numbers[i];
            } else if (key == L"checkincomment") {
                c.checkInComment = value.text;
            } else if (key == L"checkincancel") {
                c.checkInCancel = YesNo(value);
            } else if (key == L"getlatest") {
                c.getLatestOnCheckOut = YesNo(value);
            } else if (key == L"readonly") {
                c.readOnlyCopies = YesNo(value);
                // A change of the read-only setting marks every existing file for an attribute
                // update.
                for (auto& [id, file] : S().files)
                    m_pending.attributes.insert(id);
            } else if (key == L"caption") {
                c.caption = value.text;
                m_pending.caption = true;
            } else if (key == L"runnable") {
                c.runnable = YesNo(value);
            } else {
                throw Error(L"client: unknown setting '" + key + L"'");
            }
        }
    }

    void Sql(const Statement& st)
    {
        st.AllowPositional(0);
        ClientSettings& c = S().client;
        for (const auto& [key, value] : st.named) {
            if (key == L"emptysets")
                c.sqlEmptySets = YesNo(value);
            else if (key == L"strict")
                c.sqlStrict = YesNo(value);
            else if (key == L"allowzeroview")
                c.sqlAllowZeroView = YesNo(value);
            else if (key == L"vaultrows")
                c.sqlVaultRows = YesNo(value);
            else
                throw Error(L"sql: unknown setting '" + key + L"'");
        }
    }

    // One more row of every modified-dates answer: any number of cells, each
    // a value word; a database column holds no object.
    void SqlRowStatement(const Statement& st)
    {
        // Any number of positional words and no settings.
        st.Allow(st.positional.size(), {});
        std::vector<CardValue> cells;
        for (const Token& word : st.positional) {
            CardValue cell = TypedValue(word);
            if (cell.type == VT_UNKNOWN)
                throw Error(L"sqlrow: a cell cannot be an object ('" + word.text + L"')");
            cells.push_back(cell);
        }
        S().sqlRows.push_back(cells);
    }

    // Folders and files take ids from one counter, and CheckIdFree looks in both maps, so an id
    // used by either kind is refused for the other.
    long NewId() { return S().nextId++; }

    void CheckIdFree(long id)
    {
        if (S().folders.count(id) || S().files.count(id))
            throw Error(L"id " + Dec(id) + L" is already used");
    }

    Folder& EnsureFolder(const std::wstring& vault, const std::wstring& rel, std::optional<long> id)
    {
        if (Folder* existing = FindFolder(vault, rel)) {
            if (!id || *id == existing->id)
                return *existing;
            // A folder that holds no file yet (the root a vault statement
            // made, a parent made for a subfolder) may still take its id.
            for (const auto& [fileId, file] : S().files)
                if (std::find(file.folders.begin(), file.folders.end(), existing->id) != file.folders.end())
                    throw Error(L"folder " + rel + L" already has id " + Dec(existing->id));
            // Renumbering: the folder is re-keyed under the new id both in the state and in the
            // pending set.
            CheckIdFree(*id);
            Folder moved = *existing;
            m_pending.folders.erase(moved.id);
            S().folders.erase(moved.id);
            moved.id = *id;
            m_pending.folders.insert(*id);
            return S().folders[*id] = moved;
        }
        // Parents are made first, recursively, up to the root: '\a\b\' first ensures '\a\', which
        // ensures '\'.
        if (rel != L"\\") {
            size_t slash = rel.find_last_of(L'\\', rel.size() - 2);
            EnsureFolder(vault, rel.substr(0, slash + 1), std::nullopt);
        }
        long newId = id ? *id : NewId();
        CheckIdFree(newId);
        Folder& folder = S().folders[newId];
        folder.id = newId;
        folder.vault = vault;
        folder.rel = rel;
        m_pending.folders.insert(newId);
        return folder;
    }

    Vault& CurrentVault(const Statement& st)
    {
        Vault* vault = m_vault.empty() ? nullptr : FindVault(m_vault);
        if (!vault)
            throw Error(st.keyword + L": no vault statement before it");
        return *vault;
    }

    File& CurrentFile(const Statement& st)
    {
        File* file = m_file ? FindFile(m_file) : nullptr;
        if (!file)
            throw Error(st.keyword + L": no file statement before it");
        return *file;
    }

    void VaultStatement(const Statement& st)
    {
        st.Allow(1, {L"root", L"vaultid", L"viewid", L"offline", L"sessionid", L"desktopini", L"login", L"rootid"});
        std::wstring name = Positional(st, 0, L"vault name").text;
        // The name is a registry key of its own below the product's keys.
        if (name.empty() || name.find_first_of(L"\\/") != std::wstring::npos ||
            std::any_of(name.begin(), name.end(), [](wchar_t c) { return c < 0x20; }))
            throw Error(L"vault '" + name + L"': a vault name is one registry key name, not empty");
        Vault* vault = FindVault(name);
        bool created = false;
        if (!vault) {
            // root= is required only when the vault is first made; repeating a vault statement
            // just selects that vault.
            const Token* root = st.Get(L"root");
            if (!root)
                throw Error(L"vault " + name + L": root=<local folder> missing");
            std::wstring path = ExpandPath(root->text);
            CheckRoot(name, path);
            // Roots are compared in RootKey form, so two vaults can neither share a root nor lie
            // one inside the other.
            for (const Vault& other : S().vaults) {
                if (RootKey(other.root) == RootKey(path))
                    throw Error(L"vault " + name + L": root " + path + L" is the root of vault " + other.name);
                if (Inside(RootKey(path), RootKey(other.root)) || Inside(RootKey(other.root), RootKey(path)))
                    throw Error(L"vault " + name + L": root " + path + L" and the root of vault " + other.name +
                                L" lie one inside the other");
            }
            S().vaults.push_back(Vault());
            vault = &S().vaults.back();
            vault->name = name;
            // Fresh GUIDs, unless vaultid= or viewid= in the same statement replace them below.
            vault->vaultId = NewGuid();
            vault->viewId = NewGuid();
            created = true;
        }
        for (const auto& [key, value] : st.named) {
            if (key == L"root") {
                // For an existing vault, root= may only repeat the same expanded path, ignoring
                // case.
                if (!created && !EqualNoCase(ExpandPath(value.text), vault->root))
                    throw Error(L"vault " + name + L": its root cannot change");
                vault->root = ExpandPath(value.text);
            } else if (key == L"vaultid") {
                vault->vaultId = Guid(value);
            } else if (key == L"viewid") {
                vault->viewId = Guid(value);
            } else if (key == L"offline") {
                std::wstring v = Lower(value.text);
                // offline= takes none (-1), yes/true (1), no/false (0) or a number of 0 or more.
                if (v == L"none")
                    vault->offline = -1;
                else if (v == L"yes" || v == L"true")
                    vault->offline = 1;
                else if (v == L"no" || v == L"false")
                    vault->offline = 0;
                else
                    vault->offline = AtLeast(value, 0, L"offline");
            } else if (key == L"sessionid") {
                vault->sessionId = Integer(value);
            } else if (key == L"desktopini") {
                vault->desktopIni = YesNo(value);
            } else if (key == L"login") {
                vault->loginResult = Hresult(value);
            } else if (key != L"rootid") {
                throw Error(L"vault: unknown setting '" + key + L"'");
            }
        }
        m_vault = vault->name;
        // A vault statement clears the current file and card, so version and card statements need
        // a new file statement after it.
        m_file = 0;
        m_card = -1;
        std::optional<long> rootId;
        if (const Token* id = st.Get(L"rootid"))
            rootId = AtLeast(*id, 1, L"rootid");
        // The root folder '\' is ensured each time; rootid= may give it another id only while no
        // file lies in it.
        Folder& root = EnsureFolder(vault->name, L"\\", rootId);
        m_pending.vaults.insert(Lower(vault->name));
        // Every folder of this vault is marked pending, so all of them are written to disk again.
        for (auto& [id, folder] : S().folders)
            if (EqualNoCase(folder.vault, vault->name))
                m_pending.folders.insert(id);
        (void)root;
    }

    void FolderStatement(const Statement& st)
    {
        st.Allow(1, {L"id"});
        Vault& vault = CurrentVault(st);
        std::wstring rel = FolderRel(Positional(st, 0, L"folder path").text);
        CheckVaultPath(L"folder", rel);
        std::optional<long> id;
        if (const Token* t = st.Get(L"id"))
            id = AtLeast(*t, 1, L"id");
        EnsureFolder(vault.name, rel, id);
    }

    void FileStatement(const Statement& st)
    {
        st.Allow(1, {L"id", L"state", L"visible", L"local", L"localversion", L"latest", L"skip", L"also",
                     L"variables"});
        Vault& vault = CurrentVault(st);
        std::wstring path = Positional(st, 0, L"file path").text;
        // Slashes become backslashes and a leading backslash is added: 'a/b.dwg' becomes
        // '\a\b.dwg' in folder '\a\'.
        for (wchar_t& c : path)
            if (c == L'/')
                c = L'\\';
        if (path.empty() || path.front() != L'\\')
            path = L"\\" + path;
        size_t slash = path.find_last_of(L'\\');
        std::wstring rel = path.substr(0, slash + 1);
        std::wstring name = path.substr(slash + 1);
        if (name.empty())
            throw Error(L"file " + path + L": no file name");
        CheckVaultPath(L"file", path);
        Folder& folder = EnsureFolder(vault.name, rel, std::nullopt);
        // A file is found by folder and name, so a second statement for the same path edits that
        // file rather than making a new one.
        File* file = FindFileIn(folder.id, name);
        if (!file) {
            long id = NewId();
            if (const Token* t = st.Get(L"id")) {
                id = AtLeast(*t, 1, L"id");
                CheckIdFree(id);
            }
            File& made = S().files[id];
            made.id = id;
            made.vault = vault.name;
            made.name = name;
            made.folders.push_back(folder.id);
            file = &made;
            // A new file's local copy defaults to its newest version, settled in Finish.
            m_localChoice[id] = L"newest";
        }
        for (const auto& [key, value] : st.named) {
            if (key == L"id") {
                // On an existing file, id= may only repeat the id it already has.
                if (Integer(value) != file->id)
                    throw Error(L"file " + path + L" already has id " + Dec(file->id));
            } else if (key == L"state") {
                file->state = OptionalText(value);
            } else if (key == L"visible") {
                file->visible = YesNo(value);
            } else if (key == L"local") {
                std::wstring choice = Lower(value.text);
                // local= takes none, newest or a version number of 1 or more; Finish checks that
                // the number names an existing version.
                if (choice != L"none" && choice != L"newest")
                    AtLeast(value, 1, L"local");
                m_localChoice[file->id] = choice;
            } else if (key == L"localversion") {
                // Settings run in key order, because the named map is sorted, so an also= of the
                // same statement has already added its folders and they get the override too.
                for (long f : file->folders)
                    file->localVersionOverride[f] = Integer(value);
            } else if (key == L"latest") {
                file->latestOverride = Integer(value);
            } else if (key == L"skip") {
                long skip = Integer(value);
                // skip= must fit a short.
                if (skip < SHRT_MIN || skip > SHRT_MAX)
                    throw Error(L"the number '" + value.text + L"' is out of range");
                file->skipFlag = static_cast<short>(skip);
            } else if (key == L"variables") {
                if (!value.IsNull())
                    throw Error(L"file: variables= takes only (null)");
                file->nullVariables = true;
            } else if (key == L"also") {
                std::wstring list = value.text;
                size_t start = 0;
                // A comma list of extra folders. Empty pieces are ignored, each folder is made if
                // it is missing, and a folder is added to the file only once.
                while (start <= list.size()) {
                    size_t comma = list.find(L',', start);
                    std::wstring one = list.substr(start, comma == std::wstring::npos ? std::wstring::npos
                                                                                      : comma - start);
                    if (!one.empty()) {
                        CheckVaultPath(L"also", FolderRel(one));
                        Folder& other = EnsureFolder(vault.name, FolderRel(one), std::nullopt);
                        if (std::find(file->folders.begin(), file->folders.end(), other.id) == file->folders.end())
                            file->folders.push_back(other.id);
                    }
                    if (comma == std::wstring::npos)
                        break;
                    start = comma + 1;
                }
                // also= alone leaves the file's local copies as they are; a local= in the same
                // statement comes later in key order and replaces this choice.
                if (!m_localChoice.count(file->id))
                    m_localChoice[file->id] = L"keep";
            } else {
                throw Error(L"file: unknown setting '" + key + L"'");
            }
        }
        // Every file statement marks its file for an attribute update and makes it the current
        // file.
        m_pending.attributes.insert(file->id);
        m_file = file->id;
        m_card = -1;
    }

    void VersionStatement(const Statement& st)
    {
        st.Allow(1, {L"date", L"comment", L"content"});
        File& file = CurrentFile(st);
        long number = AtLeast(Positional(st, 0, L"version number"), 1, L"version number");
        Version version;
        version.number = number;
        if (const Token* t = st.Get(L"comment"))
            version.comment = OptionalText(*t);
        if (const Token* t = st.Get(L"date")) {
            bool ok = false;
            version.date = ParseDate(t->text, ok);
            if (!ok)
                throw Error(L"version: expected date=YYYY-MM-DDTHH:MM:SS, not '" + t->text + L"'");
        } else {
            // Without date=, the date is a fixed base day at noon plus the version number in days,
            // so higher versions are later.
            SYSTEMTIME st0{};
            st0.wYear = 2024;
            st0.wMonth = 1;
            st0.wDay = 1;
            st0.wHour = 12;
            SystemTimeToVariantTime(&st0, &version.date);
            version.date += number;
        }
        if (const Token* t = st.Get(L"content")) {
            // content=@path reads a file's bytes; a path that starts with neither a drive colon
            // nor a backslash is taken relative to the description's folder. Quoted text that
            // starts with @ is plain content.
            if (!t->AnyQuoted() && t->text.rfind(L"@", 0) == 0) {
                std::wstring path = ExpandPath(t->text.substr(1));
                if (path.size() < 2 || (path[1] != L':' && path[0] != L'\\'))
                    path = m_base + path;
                HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                       nullptr);
                if (h == INVALID_HANDLE_VALUE)
                    throw Error(L"version: cannot read content file " + path);
                LARGE_INTEGER size{};
                GetFileSizeEx(h, &size);
                version.content.assign(static_cast<size_t>(size.QuadPart), '\0');
                DWORD read = 0;
                if (!version.content.empty())
                    ReadFile(h, &version.content[0], static_cast<DWORD>(version.content.size()), &read, nullptr);
                CloseHandle(h);
            } else {
                // Inline content is stored as UTF-8 bytes.
                version.content = Utf8(t->text);
            }
        } else {
            // The default content names the file and the version, for example 'b.dwg version 2'
            // followed by a newline.
            version.content = Utf8(file.name + L" version " + Dec(number) + L"\n");
        }
        bool replaced = false;
        // A repeated version number replaces the earlier version in place, keeping the list order.
        for (Version& v : file.versions)
            if (v.number == number) {
                v = version;
                replaced = true;
            }
        if (!replaced)
            file.versions.push_back(version);
        // Adding a version to a file without a local choice leaves its local copies as they are.
        if (!m_localChoice.count(file.id))
            m_localChoice[file.id] = L"keep";
    }

    void CheckOutStatement(const Statement& st)
    {
        // 'checkout none' takes no other word or setting and clears the record.
        if (st.Flag(L"none"))
            st.Allow(1, {});
        else
            st.Allow(0, {L"user", L"computer", L"folder", L"path"});
        File& file = CurrentFile(st);
        m_pending.attributes.insert(file.id);
        if (st.Flag(L"none")) {
            file.checkout.reset();
            return;
        }
        CheckOutRecord record;
        record.user = S().client.user;
        record.computer = S().client.computer;
        // Defaults: the client's user and computer, and the file's first folder.
        record.folderId = file.folders.front();
        for (const auto& [key, value] : st.named) {
            if (key == L"user") {
                record.user = value.text;
            } else if (key == L"computer") {
                record.computer = value.text;
            } else if (key == L"folder") {
                // folder= is an id when it starts with a digit, else a folder path in the file's
                // vault.
                if (!value.text.empty() && iswdigit(value.text[0])) {
                    record.folderId = AtLeast(value, 1, L"checkout folder");
                } else {
                    Folder* folder = FindFolder(file.vault, FolderRel(value.text));
                    if (!folder)
                        throw Error(L"checkout: no folder " + value.text);
                    record.folderId = folder->id;
                }
            } else if (key != L"path") {
                throw Error(L"checkout: unknown setting '" + key + L"'");
            }
        }
        // The path defaults to the file's local path in the chosen folder; path= replaces it after
        // environment expansion.
        record.path = FileLocalPath(file, record.folderId);
        if (const Token* t = st.Get(L"path"))
            record.path = ExpandPath(t->text);
        file.checkout = record;
    }

    CardVariable& CurrentCard(const Statement& st)
    {
        File& file = CurrentFile(st);
        // m_card indexes the current file's card; each vault and file statement resets it to -1.
        if (m_card < 0 || static_cast<size_t>(m_card) >= file.card.size())
            throw Error(st.keyword + L": no card statement before it");
        return file.card[static_cast<size_t>(m_card)];
    }

    void CardStatement(const Statement& st)
    {
        st.Allow(1, {L"default"});
        File& file = CurrentFile(st);
        std::wstring name = Positional(st, 0, L"variable name").text;
        m_card = -1;
        // Variable names compare with case here, unlike the layout names in ValueStatement.
        for (size_t i = 0; i < file.card.size(); ++i)
            if (file.card[i].name == name)
                m_card = static_cast<int>(i);
        if (m_card < 0) {
            file.card.push_back(CardVariable());
            file.card.back().name = name;
            m_card = static_cast<int>(file.card.size() - 1);
        }
        if (const Token* t = st.Get(L"default"))
            file.card[static_cast<size_t>(m_card)].otherLayouts = TypedValue(*t);
    }

    void ValueStatement(const Statement& st)
    {
        st.Allow(2, {});
        CardVariable& card = CurrentCard(st);
        std::wstring layout = Positional(st, 0, L"layout name").text;
        CardValue value = TypedValue(Positional(st, 1, L"value"));
        // Layout names compare ignoring case; a repeated layout replaces its value.
        for (auto& entry : card.values)
            if (EqualNoCase(entry.first, layout)) {
                entry.second = value;
                return;
            }
        card.values.emplace_back(layout, value);
    }

    void MappingStatement(const Statement& st)
    {
        st.Allow(2, {});
        CardVariable& card = CurrentCard(st);
        Mapping mapping;
        mapping.block = OptionalText(Positional(st, 0, L"block name"));
        mapping.attribute = OptionalText(Positional(st, 1, L"attribute name"));
        // Mappings are appended in order; either name may be (null).
        card.mappings.push_back(mapping);
    }

    void ErrorText(const Statement& st)
    {
        st.Allow(2, {});
        HRESULT hr = Hresult(Positional(st, 0, L"HRESULT"));
        // A repeated HRESULT replaces its text, and (null) stores no text for it.
        S().errorTexts[hr] = OptionalText(Positional(st, 1, L"text"));
    }

    void Language(const Statement& st)
    {
        st.AllowPositional(0);
        for (const auto& [key, value] : st.named) {
            if (key == L"application")
                S().language.application = value.text;
            else
                throw Error(L"language: unknown setting '" + key + L"'");
        }
    }

    void ModuleText(const Statement& st)
    {
        st.Allow(3, {});
        std::wstring module = Lower(Positional(st, 0, L"module").text);
        long id = Integer(Positional(st, 1, L"text id"));
        // Module names are lower-cased; text ids are separate for each module, and a repeated id
        // replaces its text.
        S().language.modules[module][id] = Positional(st, 2, L"text").text;
    }

    void SectionText(const Statement& st)
    {
        st.Allow(4, {});
        std::wstring section = Lower(Positional(st, 0, L"section").text);
        std::wstring key = Lower(Positional(st, 1, L"key").text);
        long id = Integer(Positional(st, 2, L"text id"));
        S().language.sections[section][key][id] = Positional(st, 3, L"text").text;
    }

    void Fault(const Statement& st)
    {
        FaultRule rule;
        rule.target = Positional(st, 0, L"target").text;
        for (size_t i = 1; i < st.positional.size(); ++i) {
            // once sets times=1; null empties every output of the call.
            std::wstring word = Lower(st.positional[i].text);
            if (word == L"once")
                rule.times = 1;
            else if (word == L"null")
                rule.nullOut = true;
            else
                throw Error(L"fault: unknown word '" + st.positional[i].text + L"'");
        }
        bool haveHr = false;
        for (const auto& [key, value] : st.named) {
            if (key == L"hr") {
                rule.hr = Hresult(value);
                haveHr = true;
            } else if (key == L"from") {
                rule.from = AtLeast(value, 1, L"fault from");
            } else if (key == L"times") {
                rule.times = AtLeast(value, 0, L"fault times");
            } else if (key == L"arg") {
                rule.arg = value.text;
            } else if (key == L"null") {
                rule.nullOut = true;
                // null=which empties only the named output, for example null=folder; an empty
                // value empties them all.
                rule.nullWhich = value.text;
            } else {
                throw Error(L"fault: unknown setting '" + key + L"'");
            }
        }
        if (!haveHr && !rule.nullOut)
            throw Error(L"fault: hr=<HRESULT> or null missing");
        // A rule with null alone answers S_OK with empty outputs; with hr= as well, the call
        // returns that hr.
        if (rule.nullOut && !haveHr)
            rule.hr = S_OK;
        if (rule.from < 1 || rule.times < 0)
            throw Error(L"fault: from must be 1 or more, times 0 or more");
        // Rules are appended, and MatchFault takes the first one active, so an earlier rule wins
        // when several fire for one call.
        Faults().push_back(rule);
    }

    // Local copies: "newest" (a new file's default), "none", a version
    // number, or "keep" (an edited file whose local copy stays as it is).
    void Finish()
    {
        // keep leaves a file's local copies and its pending copy state untouched.
        for (const auto& [id, choice] : m_localChoice) {
            File* file = FindFile(id);
            if (!file || choice == L"keep")
                continue;
            long version = -1;
            if (choice == L"newest") {
                const Version* newest = NewestVersion(*file);
                version = newest ? newest->number : -1;
            } else if (choice != L"none") {
                Token t;
                t.text = choice;
                t.quoted.assign(choice.size(), false);
                version = Integer(t);
                if (!FindVersion(*file, version))
                    throw Error(L"file " + file->name + L": local=" + choice + L" names no version");
            }
            // The chosen version, or -1 for none, is recorded for every folder of the file, and
            // the file is queued for its copies to be written.
            for (long folderId : file->folders)
                file->localVersion[folderId] = version;
            m_pending.copies.insert(id);
        }
    }

    std::wstring m_base;
    Pending& m_pending;
    int m_line = 0;
    std::wstring m_vault;
    long m_file = 0;
    int m_card = -1;
    std::map<long, std::wstring> m_localChoice;
};

} // namespace

HRESULT ParseHresult(const std::wstring& text, bool& ok)
{
    // Symbolic names are matched ignoring case before any number is tried.
    static const struct {
        const wchar_t* name;
        unsigned long value;
    } names[] = {
        {L"S_OK", 0},
        {L"S_FALSE", 1},
        {L"E_FAIL", 0x80004005UL},
        {L"E_NOINTERFACE", 0x80004002UL},
        {L"E_POINTER", 0x80004003UL},
        {L"E_NOTIMPL", 0x80004001UL},
        {L"E_UNEXPECTED", 0x8000FFFFUL},
        {L"E_OUTOFMEMORY", 0x8007000EUL},
        {L"E_INVALIDARG", 0x80070057UL},
        {L"E_ACCESSDENIED", 0x80070005UL},
        {L"REGDB_E_CLASSNOTREG", 0x80040154UL},
        {L"CLASS_E_CLASSNOTAVAILABLE", 0x80040111UL},
        {L"E_KIV_PERMISSION_DENIED", 0x80040203UL},
        {L"E_KIV_NOT_LOGGED_IN", 0x80040204UL},
        {L"E_KIV_RCE_ERROR", 0x80040209UL},
        {L"E_KIV_FILE_SHARE_ERROR", 0x8004020BUL},
        {L"E_KIV_FILE_NOT_FOUND", 0x80040213UL},
        {L"E_KIV_KEY_NOT_FOUND", 0x8004022BUL},
        {L"E_KIV_VERSION_MISMATCH", 0x8004022EUL},
    };
    ok = true;
    for (const auto& n : names)
        if (EqualNoCase(text, n.name))
            return static_cast<HRESULT>(n.value);
    // A 32-bit value: hex, unsigned decimal, or a negative decimal.
    wchar_t* end = nullptr;
    long long value = 0;
    bool hex = text.size() > 2 && text[0] == L'0' && (text[1] == L'x' || text[1] == L'X');
    const wchar_t* digits = hex ? text.c_str() + 2 : text.c_str();
    errno = 0;
    if (hex)
        value = static_cast<long long>(wcstoull(digits, &end, 16));
    else
        value = wcstoll(digits, &end, 10);
    // start refuses leading blanks and signs that wcstoll or wcstoull would accept; hex takes no
    // sign, and decimal takes only '-'.
    bool start = hex ? iswxdigit(digits[0]) != 0 : (iswdigit(digits[0]) || digits[0] == L'-');
    ok = start && end && end != digits && *end == 0 && errno != ERANGE &&
         (hex ? value >= 0 && value <= 0xFFFFFFFFLL : value >= LONG_MIN && value <= 0xFFFFFFFFLL);
    return static_cast<HRESULT>(static_cast<unsigned long>(static_cast<unsigned long long>(value) & 0xFFFFFFFFULL));
}

DATE ParseDate(const std::wstring& text, bool& ok)
{
    SYSTEMTIME st{};
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    int used = -1;
    // The full form YYYY-MM-DDTHH:MM:SS is tried first, and %n checks that the whole text was
    // used; otherwise a date alone is read, with the time at midnight.
    int fields = swscanf(text.c_str(), L"%4d-%2d-%2dT%2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &s, &used);
    if (fields != 6 || used != static_cast<int>(text.size())) {
        used = -1;
        h = mi = s = 0;
        fields = swscanf(text.c_str(), L"%4d-%2d-%2d%n", &y, &mo, &d, &used);
    }
    // These range checks are coarse (day up to 31 in any month); ok then comes from
    // SystemTimeToVariantTime.
    ok = (fields == 3 || fields == 6) && used == static_cast<int>(text.size()) && y >= 1601 && mo >= 1 &&
         mo <= 12 && d >= 1 && d <= 31 && h >= 0 && h < 24 && mi >= 0 && mi < 60 && s >= 0 && s < 60;
    if (!ok)
        return 0;
    st.wYear = static_cast<WORD>(y);
    st.wMonth = static_cast<WORD>(mo);
    st.wDay = static_cast<WORD>(d);
    st.wHour = static_cast<WORD>(h);
    st.wMinute = static_cast<WORD>(mi);
    st.wSecond = static_cast<WORD>(s);
    DATE date = 0;
    ok = SystemTimeToVariantTime(&st, &date) != FALSE;
    return date;
}

bool ReadTextFile(const std::wstring& path, std::wstring& text)
{
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER size{};
    GetFileSizeEx(h, &size);
    std::string bytes(static_cast<size_t>(size.QuadPart), '\0');
    DWORD read = 0;
    if (!bytes.empty())
        ReadFile(h, &bytes[0], static_cast<DWORD>(bytes.size()), &read, nullptr);
    CloseHandle(h);
    // A UTF-16 little-endian byte-order mark makes the rest UTF-16 text, with an odd last byte
    // dropped; otherwise a UTF-8 mark is removed and the bytes are read as UTF-8.
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        text.assign(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / 2);
        return true;
    }
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
        bytes.erase(0, 3);
    text = Utf16(bytes);
    return true;
}

bool ApplyDescription(const std::wstring& text, const std::wstring& baseFolder, std::wstring& error)
{
    Guard guard(Lock());
    // A description applies as a whole or not at all: on an error the state
    // and the fault rules go back to what they were, and nothing is written.
    State before = S();
    // Fault rules are kept outside State, so they are saved separately for the rollback.
    std::vector<FaultRule> faultsBefore = Faults();
    Pending pending;
    Loader loader(baseFolder, pending);
    try {
        loader.Run(text);
    } catch (const Error& e) {
        error = L"line " + Dec(loader.Line()) + L": " + e.Message();
        S() = std::move(before);
        Faults() = std::move(faultsBefore);
        return false;
    }
    // Only a successful description marks the state loaded and writes the pending folders, files,
    // copies and attributes to disk.
    S().loaded = true;
    Materialise(pending);
    return true;
}

void AutoLoad()
{
    Guard guard(Lock());
    // AutoLoad tries at most once per process, and not at all once a description has been loaded.
    static bool tried = false;
    if (tried || S().loaded)
        return;
    tried = true;
    wchar_t path[MAX_PATH] = {};
    // The environment variable wins. When it is unset or too long for MAX_PATH, the per-user
    // registry value Description is read instead.
    DWORD length = GetEnvironmentVariableW(L"VAULT_STANDIN_DESCRIPTION", path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        DWORD size = sizeof path;
        if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\QuarvelStandIn\\VaultClient", L"Description",
                         RRF_RT_REG_SZ, nullptr, path, &size) != ERROR_SUCCESS)
            return;
    }
    std::wstring text;
    if (!ReadTextFile(path, text))
        return;
    std::wstring base = path;
    base = base.substr(0, base.find_last_of(L"\\/") + 1);
    std::wstring error;
    // Errors are dropped here; a broken description leaves the state as it was.
    ApplyDescription(text, base, error);
}

} // namespace vaultsim
