/*
 * Maps an HRESULT to a message text by trying several sources in a fixed order: the table of
 * single codes, then the sorted range table of the vault client's own codes, then the
 * internet-library range, then the archive-server range, and last the system's text through
 * _com_error. Plain rows and single codes go through VaultText, which passes the fixed section,
 * the fixed key and the caller's arguments to TranslateSectionText. Range rows of any other kind
 * build their text in RowText. The first match wins, so the archive range, which lies inside the
 * range table's span, is reached only for codes the range table does not list.
 */
#include "VaultErrorMessages.h"

#include <algorithm>
#include <cwchar>
#include <iterator>

#include "framework/TranslatedTexts.h"

namespace {

const wchar_t kVaultSection[] = L"KivInterface";
const wchar_t kVaultKey[] = L"ErrorCodes";

// How the text of a row of the range table is made.
enum class RowKind {
    Plain,                   // the row's own id and default
    DatabaseServerNotFound,  // database section, id 207
    DataSourceNotFound,      // database section, id 209
    SqlServerVersion,        // texts 183 and 196 with the supported versions
    FormatRouter,            // a fixed symbol, untranslated
    OperatingSystem,         // text 274 with the supported systems
    PlatformCompatibility,   // section "RefDlg", key "TS", id 388
};

// A code, the language-service id of its text and the English default. kind defaults to Plain, so
// ordinary rows can leave it out.
struct ErrorRow {
    unsigned long hr;
    int id;
    const wchar_t* defaultText;
    RowKind kind = RowKind::Plain;
};

// Codes outside the range table that have a text of their own.
const ErrorRow kSingleCodes[] = {
    {0x00000000, 0, L"The method was successfully executed."},
    {0x00000001, 1, L"The method was successfully executed but returned 'false'."},
    {0x00040218, 26, L"Administrated plugins successfully. You should now recreate the plugin menu."},
    {0x00040219, 27, L"Menu item not valid in this context due to specified flags."},
    {0x0004023D, 267, L"Retrieved information successfully from the 32-bit add-in."},
    {0x0004023E, 268, L"Retrieved information successfully from the 64-bit add-in"},
    {0x0004023F, 291, L"The vault has Unique File Names turned on for this file's extension, and a file with the same name is already in the vault."},
    {0x80004001, 64, L"The called method is not implemented."},
    {0x80004003, 32, L"An invalid pointer was supplied to the method."},
    {0x80004005, 66, L"An unspecified error occurred."},
    {0x8000FFFF, 66, L"An unspecified error occurred."},
    {0x8007000E, 33, L"Not enough memory to complete the operation."},
    {0x80070057, 34, L"An invalid argument was given to the method."},
    {0x80040200, 2, L"Login failed because of an invalid user name or password."},
};

// The range table, 0x80040201 to 0x800404D5.
constexpr ErrorRow kRangeTable[] = {
#include "VaultErrorTable.inc"
};

// The look-up below is a binary search: the rows must stay in ascending order of code.
constexpr bool StrictlyAscending(const ErrorRow* first, const ErrorRow* last)
{
    // Compares each row with the next one; an empty or one-row table counts as ascending.
    for (const ErrorRow* row = first; row + 1 < last; ++row)
        if (!(row->hr < (row + 1)->hr))
            return false;
    return true;
}
// Checked at compile time, so a duplicate or out-of-order row in the included table stops the
// build instead of making lookups miss.
static_assert(StrictlyAscending(std::begin(kRangeTable), std::end(kRangeTable)),
              "VaultErrorTable.inc must list each code once, in ascending order");

constexpr unsigned long kRangeFirst = 0x80040201;
constexpr unsigned long kRangeLast = 0x800404D5;
constexpr unsigned long kInternetFirst = 0x80072EE0;   // internet library error 12000
constexpr unsigned long kInternetLast = 0x80072FA0;    // internet library error 12192
constexpr unsigned long kArchiveFirst = 0x80040432;    // archive server revision control
constexpr unsigned long kArchiveLast = 0x800404C4;

const ErrorRow* FindRangeRow(unsigned long hr)
{
    // Codes outside the table's span are refused before the search. A code inside the span may
    // still be absent when it falls into a gap between two rows.
    if (hr < kRangeFirst || hr > kRangeLast)
        return nullptr;
    const ErrorRow* end = std::end(kRangeTable);
    // lower_bound gives the first row whose code is not below hr. Example: searching 0x80040205
    // when only 0x80040204 and 0x80040206 exist lands on 0x80040206, and the equality test then
    // yields null.
    const ErrorRow* row = std::lower_bound(std::begin(kRangeTable), end, hr,
                                           [](const ErrorRow& r, unsigned long code) { return r.hr < code; });
    return (row != end && row->hr == hr) ? row : nullptr;
}

_bstr_t VaultText(int id, const wchar_t* defaultText, const _bstr_t* arguments)
{
    return TranslateSectionText(id, defaultText, kVaultSection, kVaultKey, arguments);
}

_bstr_t RowText(const ErrorRow& row, HRESULT hr, const _bstr_t* arguments)
{
    switch (row.kind) {
    case RowKind::Plain:
        return VaultText(row.id, row.defaultText, arguments);
    case RowKind::DatabaseServerNotFound:
    // Both database kinds hand over to GetDatabaseErrorMessage, which chooses the text by hr and
    // ignores the row's id, default and arguments. For any hr it does not know, the text stays
    // empty.
    case RowKind::DataSourceNotFound: {
        _bstr_t text;
        return GetDatabaseErrorMessage(text, hr);
    }
    case RowKind::SqlServerVersion:
        // Two translated texts are joined with fixed untranslated lines, and the same arguments
        // are passed to both lookups.
        return VaultText(183, L"The SQL Server version is not supported by Quarvel.", arguments) +
               L"\n\n" + VaultText(196, L"Supported versions:", arguments) + L"\n" +
               L"  SQL Server 2019 or later." + L"\n" +
               L"  For SQL Server 2019 Cumulative Update 22 or later.";
    case RowKind::FormatRouter:
        return _bstr_t(L"E_KIV_GET_KIVFORMATROUTER");
    case RowKind::OperatingSystem: {
        _bstr_t text = VaultText(
            274, L"The operating system version is not supported\nThe following is the minimum requirement:",
            arguments);
        // Each supported system is appended on its own line after the translated heading.
        Lst<_bstr_t> systems;
        GetSupportedOsList(systems);
        for (POSITION position = systems.GetHeadPosition(); position;)
            text += _bstr_t(L"\n") + systems.GetNext(position);
        return text;
    }
    case RowKind::PlatformCompatibility:
        // Uses another section and key than VaultText, so it calls TranslateSectionText directly.
        return TranslateSectionText(
            388, L"MIRABOND file is updated for compatibility with the OMNIFORGE platform.", L"RefDlg", L"TS",
            arguments);
    }
    // Reached only when kind holds a value outside the enumerators; the result is an empty text.
    return _bstr_t();
}

} // namespace

_bstr_t& GetDatabaseErrorMessage(_bstr_t& out, HRESULT hr)
{
    // The code is compared as unsigned, so the hex case labels, which are above INT_MAX, match the
    // negative HRESULT.
    switch (static_cast<unsigned long>(hr)) {
    case 0x80040220:
        out = TranslateSectionText(
            207,
            L"The MIRABOND VANTRY Database Server cannot be found.\nMake Sure the service is installed and started.",
            L"Database", L"Error Messages", nullptr);
        break;
    case 0x80040222:
        out = TranslateSectionText(209, L"The ODBC data source was not found.", L"Database", L"Error Messages",
                                   nullptr);
        break;
    default:
        break;
    }
    return out;
}

_bstr_t& GetInternetErrorMessage(HRESULT hr, _bstr_t& out)
{
    // Internet-library HRESULTs carry the library's error number in the low 16 bits. Example:
    // 0x80072EE7 gives 0x2EE7 = 12007.
    const unsigned int code = static_cast<unsigned int>(hr) & 0xFFFF;
    switch (code) {
    case 12007:
        out = L"The server name could not be resolved.";
        break;
    case 12029:
        out = L"The attempt to connect to the server failed.";
        break;
    case 12030:
        out = L"The connection with the server has been terminated.";
        break;
    case 12031:
        out = L"The connection with the server has been reset.";
        break;
    case 12163:
        out = L"The Internet connection has been lost";
        break;
    // Any other number is shown as digits. The text stays far below 64 characters, because the
    // code has at most five digits.
    default: {
        wchar_t text[64];
        swprintf(text, 64, L"A WinINet error occured (code=%d).", static_cast<int>(code));
        out = text;
        break;
    }
    }
    return out;
}

void GetSupportedOsList(Lst<_bstr_t>& list)
{
    list.AddTail(_bstr_t(L"Windows XP Service Pack 2"));
    list.AddTail(_bstr_t(L"Windows Server 2003 Service Pack 1"));
}

_bstr_t& GetErrorMessage(const HRESULT& hr, _bstr_t& out, const _bstr_t* arguments)
{
    const unsigned long code = static_cast<unsigned long>(hr);

    // The single codes are scanned first and in order. 0x80004005 and 0x8000FFFF share id 66.
    for (const ErrorRow& row : kSingleCodes) {
        if (row.hr == code) {
            out = VaultText(row.id, row.defaultText, arguments);
            return out;
        }
    }
    if (const ErrorRow* row = FindRangeRow(code)) {
        out = RowText(*row, hr, arguments);
        return out;
    }

    // Internet range, 0x80072EE0 to 0x80072FA0 inclusive.
    if (code >= kInternetFirst && code <= kInternetLast)
        return GetInternetErrorMessage(hr, out);
    if (code >= kArchiveFirst && code <= kArchiveLast) {
        wchar_t text[1024];
        // The number shown is the offset from the first archive code. Example: 0x80040434 gives
        // "error 2 (0x080040434)".
        swprintf(text, 1024, L"Archive server revision control error %d (0x0%X)",
                 static_cast<int>(code - kArchiveFirst), static_cast<unsigned int>(code));
        out = text;
        return out;
    }
    // Fallback for every code no earlier step matched.
    out = _com_error(hr).ErrorMessage();
    return out;
}
