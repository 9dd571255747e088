// Opening the vault connection of an xref check and building the
// modified-dates batch.
#include "workflows/ModifiedDatesQuery.h"

#include <shlwapi.h>

#include <sstream>

#include "framework/QuarvelAcadApp.h"
#include "vault/VaultRegistry.h"

namespace {

// The text inside a '...' literal of the batch: every single quote doubled.
CString SqlLiteralText(const wchar_t* text)
{
    CString literal(text);
    literal.Replace(L"'", L"''");
    return literal;
}

// The view identifier of the vault root's desktop.ini as 36 characters
// without braces; the all-zero GUID when the root has no readable one.
std::wstring ViewIdText(const wchar_t* rootFolder)
{
    GUID viewId = GUID_NULL;
    ReadFolderGuid(rootFolder, FolderViewId, viewId);
    std::wstring text(GuidToString(viewId).GetString());
    const size_t first = text.find_first_not_of(L'{');
    if (first == std::wstring::npos)
        return std::wstring();
    const size_t last = text.find_last_not_of(L'}');
    return text.substr(first, last - first + 1);
}

} // namespace

void AppendModifiedDateRow(std::wostream& stream, const std::wstring& path)
{
    // "\" + the path (PathAppendW drops its leading backslash), less the file
    // name, ending with a backslash: \sub\ for \sub\x.dwg, \ for \x.dwg.
    wchar_t folder[MAX_PATH] = L"\\";
    PathAppendW(folder, path.c_str());
    PathRemoveFileSpecW(folder);
    PathAddBackslashW(folder);

    CString line;
    line.Format(L"Exec Doc_Pop_GMDM_Temp '%s', '%s'\n",
                SqlLiteralText(PathFindFileNameW(path.c_str())).GetString(), SqlLiteralText(folder).GetString());
    stream << line.GetString();
}

std::wstring QuarvelAcadApp::BuildModifiedDatesSql(const wchar_t* rootFolder, int id,
                                                   const VaultRelativePathSet& files)
{
    std::wostringstream stream;
    stream << L"Exec Doc_Init_GMDM_Temp\n";
    for (const std::wstring& path : files)
        AppendModifiedDateRow(stream, path);

    CString tail;
    tail.Format(L"Exec Doc_GetModifiedDateMultiple '%s', %d\nExec Doc_Cleanup_GMDM_Temp",
                ViewIdText(rootFolder).c_str(), id);
    stream << tail.GetString();
    return stream.str();
}

std::unique_ptr<XrefVaultConnection> QuarvelAcadApp::OpenXrefVaultConnection(const wchar_t* folder)
{
    auto connection = std::make_unique<XrefVaultConnection>();

    IVaultSqlQuery* sqlQuery = nullptr;
    const bool opened = OpenVaultSqlQuery(folder, connection->session, sqlQuery);
    connection->sqlQuery.Attach(sqlQuery);
    if (!opened)
        throw ResultCode{2};
    if (!connection->session)
        _com_issue_error(E_POINTER);

    IVaultSessionInfo* rawInfo = nullptr;
    if (FAILED(connection->session->QueryInterface(__uuidof(IVaultSessionInfo), reinterpret_cast<void**>(&rawInfo))))
        throw ResultCode{3};
    IVaultSessionInfoPtr info(rawInfo, false);
    if (!info)
        _com_issue_error(E_POINTER);

    IVaultItemPtr item = info->GetSessionItem();
    if (!item)
        _com_issue_error(E_POINTER);
    connection->id = item->GetId();

    // The root as the vault gives it, without a trailing backslash; a buffer
    // as long as the text, so that no root is ever cut short.
    const _bstr_t root = connection->session->GetRootFolderPath();
    const int length = static_cast<int>(root.length());
    wchar_t* buffer = connection->rootFolder.GetBuffer(length < MAX_PATH ? MAX_PATH : length + 1);
    lstrcpynW(buffer, root.length() ? static_cast<const wchar_t*>(root) : L"", length + 1);
    PathRemoveBackslashW(buffer);
    connection->rootFolder.ReleaseBuffer();
    return connection;
}
