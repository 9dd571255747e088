// The modified-dates batch: four stored procedures over a temporary table,
// and the recordset of its result.
#include "objects.h"

#include <cwctype>

namespace vaultsim {

namespace {

// Errors in the batch's commands (the database's "errors in command").
const HRESULT kBatchError = static_cast<HRESULT>(0x80040E14UL);
// An id or view id that names nothing of this vault.
const HRESULT kInvalidId = static_cast<HRESULT>(0x80040241UL);

// One parsed argument: a text literal (isText set, value in text) or a signed decimal number
// (value in number); only the member that isText selects is filled.
struct Argument {
    bool isText = false;
    std::wstring text;
    long number = 0;
};

// "Exec <procedure> [arg {, arg}]" with text in '...' ('' for ') and signed
// decimal numbers.
bool ParseStatement(const std::wstring& line, std::wstring& procedure, std::vector<Argument>& args,
                    std::wstring& problem)
{
    // A line shorter than five characters also fails here, so an empty line that strict mode keeps
    // is rejected with this problem.
    if (line.compare(0, 5, L"Exec ") != 0) {
        problem = L"statement does not begin with 'Exec '";
        return false;
    }
    size_t i = 5;
    // The procedure name runs up to the first character that is not a letter, digit or underscore.
    while (i < line.size() && (iswalnum(line[i]) || line[i] == L'_'))
        procedure += line[i++];
    if (procedure.empty()) {
        problem = L"no procedure name";
        return false;
    }
    // A statement with no arguments ends right after its name, as in "Exec Doc_Cleanup_GMDM_Temp".
    if (i == line.size())
        return true;
    // Exactly one space must come before the first argument. "Exec X " passes this check, then
    // finds nothing to parse and fails with "expected a text literal or a number".
    if (line[i] != L' ') {
        problem = L"unexpected character after the procedure name";
        return false;
    }
    ++i;
    while (true) {
        Argument arg;
        // In a text literal a doubled quote stands for one quote: 'O''Brien' gives O'Brien. The
        // literal ends at the first quote that is not followed by another.
        if (i < line.size() && line[i] == L'\'') {
            arg.isText = true;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                wchar_t c = line[i++];
                if (c == L'\'') {
                    if (i < line.size() && line[i] == L'\'') {
                        arg.text += L'\'';
                        ++i;
                        continue;
                    }
                    closed = true;
                    break;
                }
                arg.text += c;
            }
            if (!closed) {
                problem = L"unterminated text literal";
                return false;
            }
        } else {
            // A number is an optional minus followed by digits; a lone "-" is rejected. In
            // "12abc", the 12 is taken and the 'a' then fails the separator check. wcstol clamps
            // values outside long's range to LONG_MAX or LONG_MIN.
            size_t start = i;
            if (i < line.size() && line[i] == L'-')
                ++i;
            while (i < line.size() && iswdigit(line[i]))
                ++i;
            std::wstring digits = line.substr(start, i - start);
            if (digits.empty() || digits == L"-") {
                problem = L"expected a text literal or a number";
                return false;
            }
            arg.number = wcstol(digits.c_str(), nullptr, 10);
        }
        args.push_back(arg);
        if (i == line.size())
            return true;
        // The separator must be a comma followed by exactly one space, so "1,2" fails. A trailing
        // ", " moves i to the end of the line, and the next pass then fails for want of an
        // argument.
        if (line.compare(i, 2, L", ") != 0) {
            problem = L"arguments must be separated by ', '";
            return false;
        }
        i += 2;
    }
}

// The shape has one letter per argument: 't' for text, any other letter for a number. For example,
// "tn" needs exactly two arguments, the first text and the second a number.
bool Shape(const std::vector<Argument>& args, const wchar_t* shape)
{
    size_t n = wcslen(shape);
    if (args.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (args[i].isText != (shape[i] == L't'))
            return false;
    return true;
}

// The vault's files and folders as the rows of one batch look them up: made
// once per batch, so that a batch of N rows costs N look-ups rather than N
// walks over every file of the vault. It answers what FindFolder and
// FindFileIn answer (the batch changes nothing while it runs).
class BatchLookup {
public:
    // Misses are cached too, as a null Folder*, so a folder text that is not found is searched for
    // only once per batch. The key ignores `vault`, which holds because one batch runs against one
    // vault.
    Folder* FolderOf(const std::wstring& vault, const std::wstring& rel)
    {
        auto found = m_folders.find(rel);
        if (found == m_folders.end())
            found = m_folders.emplace(rel, FindFolder(vault, rel)).first;
        return found->second;
    }

    // The index is built on the first call. It enters every file under each folder it belongs to,
    // keyed by its lower-case name.
    File* FileIn(long folderId, const std::wstring& name)
    {
        if (!m_indexed) {
            // Files in id order, as FindFileIn walks them: the first of a key stays.
            for (auto& [id, file] : S().files)
                for (long folder : file.folders)
                    m_files.emplace(std::make_pair(folder, Lower(file.name)), &file);
            m_indexed = true;
        }
        auto found = m_files.find(std::make_pair(folderId, Lower(name)));
        // A hit must also match under EqualNoCase. When it does not, or when there is no hit,
        // FindFileIn gives the answer.
        if (found != m_files.end() && EqualNoCase(found->second->name, name))
            return found->second;
        return FindFileIn(folderId, name);   // a name whose letter case the index does not fold alike
    }

private:
    // Holds null for a folder text that FindFolder did not find.
    std::map<std::wstring, Folder*> m_folders;   // by the folder text as sent
    std::map<std::pair<long, std::wstring>, File*> m_files;   // by folder and lower-case name
    // Guards the one-time build of m_files.
    bool m_indexed = false;
};

} // namespace

// sets is cleared on entry but not on failure, so a failing batch returns with the result sets of
// the statements before the failing one.
HRESULT RunBatch(const std::wstring& batch, const Vault& vault, SqlResultSets& sets, std::wstring& problem)
{
    const ClientSettings& client = S().client;
    sets.clear();
    // Strict mode rejects any CR, and an LF after the last statement, before anything else is
    // looked at.
    if (client.sqlStrict) {
        if (batch.find(L'\r') != std::wstring::npos) {
            problem = L"CR in the batch";
            return kBatchError;
        }
        if (!batch.empty() && batch.back() == L'\n') {
            problem = L"LF after the last statement";
            return kBatchError;
        }
    }
    std::vector<std::wstring> lines;
    size_t start = 0;
    // The loop runs while start <= size, so an empty piece after a final LF is still seen. Outside
    // strict mode empty lines are dropped, so "A\n\nB" gives A and B and an empty batch gives no
    // statements and S_OK. In strict mode an empty line is kept and then fails to parse, and so
    // does an empty batch.
    while (start <= batch.size()) {
        size_t lf = batch.find(L'\n', start);
        std::wstring line = batch.substr(start, lf == std::wstring::npos ? std::wstring::npos : lf - start);
        // This only matters outside strict mode, since strict mode has already refused any CR.
        if (!line.empty() && line.back() == L'\r')
            line.pop_back();
        if (!line.empty() || client.sqlStrict)
            lines.push_back(line);
        if (lf == std::wstring::npos)
            break;
        start = lf + 1;
    }
    // The temporary table exists from Doc_Init_GMDM_Temp to Doc_Cleanup_GMDM_Temp; another Init
    // empties it again.
    bool haveTable = false;
    std::vector<std::pair<std::wstring, std::wstring>> table;  // name, folder as sent
    for (size_t n = 0; n < lines.size(); ++n) {
        std::wstring procedure;
        std::vector<Argument> args;
        // Statements are numbered from 1 in the problem text.
        std::wstring where = L"statement " + Dec(static_cast<long>(n + 1)) + L": ";
        if (!ParseStatement(lines[n], procedure, args, problem)) {
            problem = where + problem;
            return kBatchError;
        }
        if (procedure == L"Doc_Init_GMDM_Temp" && args.empty()) {
            haveTable = true;
            table.clear();
            // With sqlEmptySets, Init and Pop each add an empty result set, as statements that
            // return no rows. Cleanup never adds one.
            if (client.sqlEmptySets)
                sets.emplace_back();
        } else if (procedure == L"Doc_Pop_GMDM_Temp" && Shape(args, L"tt")) {
            if (!haveTable) {
                problem = where + L"Doc_Pop_GMDM_Temp before Doc_Init_GMDM_Temp";
                return kBatchError;
            }
            table.emplace_back(args[0].text, args[1].text);
            if (client.sqlEmptySets)
                sets.emplace_back();
        } else if (procedure == L"Doc_GetModifiedDateMultiple" && Shape(args, L"tn")) {
            if (!haveTable) {
                problem = where + L"Doc_GetModifiedDateMultiple before Doc_Init_GMDM_Temp";
                return kBatchError;
            }
            static const wchar_t zero[] = L"00000000-0000-0000-0000-000000000000";
            bool viewOk = args[0].text == GuidText(vault.viewId, false) ||
                          (client.sqlAllowZeroView && args[0].text == zero);
            // Outside strict mode neither the view id nor the session id is checked.
            if (client.sqlStrict && !viewOk) {
                problem = where + L"view id " + args[0].text + L" is not the vault's";
                return kInvalidId;
            }
            if (client.sqlStrict && args[1].number != vault.sessionId) {
                problem = where + L"session id " + Dec(args[1].number) + L" is not the connection's";
                return kInvalidId;
            }
            // Rows follow the order of the Pop statements, and a name and folder sent twice give
            // two rows. An entry whose folder, file or newest version is missing gives no row and
            // no error.
            std::vector<SqlRow> rows;
            BatchLookup lookup;
            for (const auto& [name, folderRel] : table) {
                Folder* folder = lookup.FolderOf(vault.name, folderRel);
                File* file = folder ? lookup.FileIn(folder->id, name) : nullptr;
                const Version* newest = file ? NewestVersion(*file) : nullptr;
                if (!newest)
                    continue;
                // With sqlVaultRows off, a set holds only the description's rows.
                if (!client.sqlVaultRows)
                    continue;
                SqlRow row;
                row.cells.resize(4);
                row.cells[0].type = VT_BSTR;
                // The name and folder are the texts as sent, not the vault's own spelling of them.
                row.cells[0].text = name;
                row.cells[1].type = VT_BSTR;
                row.cells[1].text = folderRel;
                row.cells[2].type = VT_DATE;
                row.cells[2].real = newest->date;
                row.cells[3].type = VT_BOOL;
                // A skip flag set on the file wins with its raw value. Otherwise the flag is
                // VARIANT_TRUE only when the file is checked out by the client's user (compared
                // without case) on this computer.
                if (file->skipFlag)
                    row.cells[3].integer = *file->skipFlag;
                else
                    row.cells[3].integer = (file->checkout && EqualNoCase(file->checkout->user, client.user) &&
                                            IsThisComputer(file->checkout->computer))
                                               ? VARIANT_TRUE
                                               : VARIANT_FALSE;
                rows.push_back(row);
            }
            // The description's rows come after the vault rows in every
            // Doc_GetModifiedDateMultiple set.
            for (const std::vector<CardValue>& cells : S().sqlRows)
                rows.push_back(SqlRow{cells});
            sets.push_back(rows);
        } else if (procedure == L"Doc_Cleanup_GMDM_Temp" && args.empty()) {
            // After cleanup, a Pop or Get that comes before a new Init fails.
            haveTable = false;
            table.clear();
        } else {
            // A known procedure with the wrong arguments also lands here, for example "Exec
            // Doc_Pop_GMDM_Temp 'a'".
            problem = where + L"unknown procedure or wrong arguments: " + procedure;
            return kBatchError;
        }
    }
    return S_OK;
}

namespace {

// A cursor over the result sets. It starts on set 0 before its first row (m_row -1). NextRow steps
// through the current set, and NextResultSet moves to the next set and puts the cursor before its
// first row again. Cell reads need a current row.
class SqlResult : public IVaultRecordset, public ObjectBase {
public:
    explicit SqlResult(SqlResultSets sets) : ObjectBase(L"SqlResult"), m_sets(std::move(sets)) {}
    STANDIN_IUNKNOWN

    HRESULT __stdcall raw_NextRow(VARIANT_BOOL* hasRow) override
    {
        Call call(L"IVaultRecordset.NextRow");
        return Answer(call, hasRow, [&](VARIANT_BOOL& out) -> HRESULT {
            // With a set of two rows, the calls give row 0, then row 1, then S_FALSE with m_row
            // parked at 2, so Current has no row afterwards. An empty set answers S_FALSE on the
            // first call.
            if (m_set < m_sets.size() && m_row + 1 < static_cast<long>(m_sets[m_set].size())) {
                ++m_row;
                out = VARIANT_TRUE;
                return S_OK;
            }
            if (m_set < m_sets.size())
                m_row = static_cast<long>(m_sets[m_set].size());
            return S_FALSE;
        });
    }

    HRESULT __stdcall raw_NextResultSet(VARIANT_BOOL* more) override
    {
        Call call(L"IVaultRecordset.NextResultSet");
        return Answer(call, more, [&](VARIANT_BOOL& out) -> HRESULT {
            // This always answers S_OK. With three sets, two calls move to sets 1 and 2, and the
            // third moves m_set past the end, after which NextRow answers S_FALSE and cell reads
            // answer E_UNEXPECTED.
            if (m_set + 1 < m_sets.size()) {
                ++m_set;
                m_row = -1;
                out = VARIANT_TRUE;
            } else {
                m_set = m_sets.size();
            }
            return S_OK;
        });
    }

    HRESULT __stdcall raw_GetString(long column, BSTR* value) override
    {
        Call call(L"IVaultRecordset.GetString", Dec(column));
        return Cell(call, value, column, [&](const CardValue& cell, BSTR& out) -> HRESULT {
            VARIANT text;
            VariantInit(&text);
            const HRESULT hr = Converted(cell, VT_BSTR, text);
            // On success the BSTR leaves with the caller and is not cleared here; on failure the
            // VARIANT is cleared so nothing leaks.
            if (SUCCEEDED(hr))
                out = text.bstrVal;   // the caller owns it now
            else
                VariantClear(&text);
            return hr;
        });
    }

    HRESULT __stdcall raw_GetDate(long column, DATE* value) override
    {
        Call call(L"IVaultRecordset.GetDate", Dec(column));
        return Cell(call, value, column, [&](const CardValue& cell, DATE& out) -> HRESULT {
            VARIANT date;
            VariantInit(&date);
            const HRESULT hr = Converted(cell, VT_DATE, date);
            if (SUCCEEDED(hr))
                out = date.date;
            VariantClear(&date);
            return hr;
        });
    }

    HRESULT __stdcall raw_GetBool(long column, VARIANT_BOOL* value) override
    {
        Call call(L"IVaultRecordset.GetBool", Dec(column));
        return Cell(call, value, column, [&](const CardValue& cell, VARIANT_BOOL& out) -> HRESULT {
            // A flag or a whole number is answered with its raw 16 bits (1
            // stays 1), as a database column of that type would be.
            if (cell.type == VT_BOOL || cell.type == VT_I4) {
                // Only the low 16 bits are kept, so a VT_I4 of 65537 reads as 1.
                out = static_cast<VARIANT_BOOL>(cell.integer);
                return S_OK;
            }
            VARIANT flag;
            VariantInit(&flag);
            const HRESULT hr = Converted(cell, VT_BOOL, flag);
            if (SUCCEEDED(hr))
                out = flag.boolVal;
            VariantClear(&flag);
            return hr;
        });
    }

private:
    void* Find(REFIID iid) override
    {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, __uuidof(IVaultRecordset)))
            return static_cast<IVaultRecordset*>(this);
        return nullptr;
    }

    const SqlRow* Current() const
    {
        // There is no current row before the first NextRow, after a set's last row, or once the
        // cursor is past the last set.
        if (m_set >= m_sets.size() || m_row < 0 || m_row >= static_cast<long>(m_sets[m_set].size()))
            return nullptr;
        return &m_sets[m_set][static_cast<size_t>(m_row)];
    }

    // A cell of the current row: E_UNEXPECTED when there is no current row,
    // DISP_E_BADINDEX for a column the row lacks.
    template <class T, class F>
    HRESULT Cell(Call& call, T* out, long column, F read)
    {
        return Answer(call, out, [&](T& value) -> HRESULT {
            const SqlRow* row = Current();
            if (!row)
                return E_UNEXPECTED;
            // Columns count from 1: column 1 is cells[0]. Columns 0 and 5 of a four-cell vault row
            // answer DISP_E_BADINDEX.
            if (column < 1 || static_cast<size_t>(column) > row->cells.size())
                return DISP_E_BADINDEX;
            return read(row->cells[static_cast<size_t>(column - 1)], value);
        });
    }

    // The cell as a VARIANT of `type`, converted as the database's client
    // converts a column (invariant locale): a null answers DISP_E_TYPEMISMATCH,
    // a text that is no date or flag the conversion's error.
    static HRESULT Converted(const CardValue& cell, VARTYPE type, VARIANT& out)
    {
        // A temporary VARIANT is built from the cell. A VT_EMPTY cell, or any type not listed,
        // stays VT_EMPTY and is left to VariantChangeTypeEx.
        VARIANT value;
        VariantInit(&value);
        switch (cell.type) {
        case VT_NULL:
            value.vt = VT_NULL;
            break;
        case VT_BSTR:
            value.vt = VT_BSTR;
            value.bstrVal = Alloc(cell.text);
            // A failed BSTR allocation stops here, before any conversion.
            if (!value.bstrVal)
                return E_OUTOFMEMORY;
            break;
        case VT_I4:
            value.vt = VT_I4;
            value.lVal = cell.integer;
            break;
        case VT_R8:
            value.vt = VT_R8;
            value.dblVal = cell.real;
            break;
        case VT_DATE:
            value.vt = VT_DATE;
            value.date = cell.real;
            break;
        case VT_BOOL:
            value.vt = VT_BOOL;
            value.boolVal = static_cast<VARIANT_BOOL>(cell.integer);
            break;
        default:   // VT_EMPTY
            break;
        }
        // out must already be initialised, as every caller does with VariantInit. Clearing value
        // afterwards frees the temporary BSTR.
        const HRESULT hr = VariantChangeTypeEx(&out, &value, LOCALE_INVARIANT, 0, type);
        VariantClear(&value);
        return hr;
    }

    SqlResultSets m_sets;
    // Index of the current set; it equals m_sets.size() once NextResultSet has gone past the last
    // set.
    size_t m_set = 0;
    // Index of the current row in the current set: -1 before the first row, the set's size after
    // the last.
    long m_row = -1;
};

} // namespace

IUnknown* NewSqlResult(SqlResultSets sets)
{
    return static_cast<IVaultRecordset*>(new SqlResult(std::move(sets)));
}

} // namespace vaultsim
