// The xref check: walks the current drawing's xref graph, asks the vault in
// one batch per pass for the modification dates of the xref files it holds,
// compares them with the local copies and, with get-latest, replaces the
// stale copies and reloads their xrefs, pass after pass while reloading
// brings new nested xrefs.
#include "workflows/XrefCheck.h"

#include <shlwapi.h>

#include <deque>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>

#include "arxheaders.h"
#include "framework/AppMessageBox.h"
#include "framework/Containers.h"
#include "framework/QuarvelAcadApp.h"
#include "ui/FloatWindow.h"
#include "vault/VaultErrorMessages.h"
#include "workflows/ModifiedDatesQuery.h"
#include "workflows/XrefCommands.h"
#include "workflows/XrefPaths.h"

namespace {

// Fixed, untranslated: the context of a vault error of the check.
const wchar_t kXrefCheckError[] = L"Error reading xref information from database.\nCause: ";

// Vault-relative paths that differ only in letter case name one file.
struct NoCaseLess {
    bool operator()(const std::wstring& a, const std::wstring& b) const { return lstrcmpiW(a.c_str(), b.c_str()) < 0; }
};

using RecordMap = std::map<std::wstring, XrefCheckRecord, NoCaseLess>;

// A node of the graph with the folder that a relative path stored in it is
// resolved against: the folder of the drawing that attaches it.
struct QueuedNode {
    AcDbXrefGraphNode* node;
    CString baseFolder;
};

class XrefCheck {
public:
    XrefCheck(QuarvelAcadApp& app, const CString& drawingFolder, bool getLatest)
        : m_app(app), m_drawingFolder(drawingFolder), m_getLatest(getLatest)
    {
    }

    // Runs the passes; throws ResultCode and _com_error as the check's
    // caller expects.
    XrefCheckResult Run()
    {
        for (;;) {
            m_reloaded = false;
            m_query.clear();

            AcDbXrefGraph graph;
            if (acedGetCurDwgXrefGraph(graph, true) != Acad::eOk)
                return XrefCheckCannotCheck;
            AcDbXrefGraphNode* root = graph.rootNode();
            if (root == nullptr || root->numOut() == 0)
                return XrefCheckNothingToCheck;

            Collect(root);
            if (m_query.empty())
                break;
            AskVault();
            if (!Compare(root))
                return XrefCheckNotAllLatest;
            if (!m_getLatest)
                break;
            Update();
            if (!m_reloaded)
                break;
        }
        m_finished = true;
        return m_outOfDate ? XrefCheckNotAllLatest : XrefCheckAllLatest;
    }

    // With get-latest, a check that ran to its end and replaced every stale
    // xref: the xrefs are the latest now.
    bool HasLatest() const { return m_getLatest && m_finished && m_allReplaced; }

private:
    // The children of `node` that no walk of this pass has met yet, with the
    // folder their stored paths are relative to.
    void QueueChildren(AcDbXrefGraphNode* node, const CString& childBase, std::deque<QueuedNode>& queue,
                       std::set<AcDbXrefGraphNode*>& seen)
    {
        for (int i = 0; i < node->numOut(); ++i) {
            AcDbXrefGraphNode* child = node->out(i);
            if (child != nullptr && seen.insert(child).second)
                queue.push_back({child, childBase});
        }
    }

    // The folder of the file that `stored` (relative to `base`) names; the
    // drawing's folder when it cannot be worked out.
    CString FolderOfStoredPath(const CString& stored, const CString& base) const
    {
        CString full(stored);
        CString baseFolder(base);
        CString folder;
        if (!full.IsEmpty() && MakeAbsolutePath(full, &baseFolder) && FolderOfFile(full, folder))
            return folder;
        return m_drawingFolder;
    }

    // Collect walk: reads every xref block not read before, records the files
    // that lie in the vault and puts those not yet settled in the query set.
    void Collect(AcDbXrefGraphNode* root)
    {
        std::deque<QueuedNode> queue;
        std::set<AcDbXrefGraphNode*> seen;
        QueueChildren(root, m_drawingFolder, queue, seen);
        while (!queue.empty()) {
            const QueuedNode current = queue.front();
            queue.pop_front();
            const AcDbObjectId id = current.node->btrId();

            auto mapped = m_blocks.find(id);
            if (mapped != m_blocks.end()) {
                auto record = m_records.find(mapped->second);
                if (record != m_records.end() && !record->second.done)
                    m_query.insert(mapped->second);
            } else {
                ReadBlock(id, current.baseFolder);
            }

            auto childBase = m_childFolders.find(id);
            QueueChildren(current.node, childBase != m_childFolders.end() ? childBase->second : m_drawingFolder,
                          queue, seen);
        }
    }

    // Reads one xref block. A block that cannot be read, or whose file lies
    // outside the vault, is not recorded and is read again in a later pass.
    void ReadBlock(AcDbObjectId id, const CString& baseFolder)
    {
        if (!ReadXrefRecord(id, m_scratch))
            return;
        // Relative paths stored in this xref's own drawing are relative to the
        // folder of its file.
        m_childFolders[id] = FolderOfStoredPath(m_scratch.xrefPath, baseFolder);

        if (!m_connection)
            m_connection = m_app.OpenXrefVaultConnection(m_drawingFolder);

        CString relative;
        if (!MakeRelativePath(m_scratch.xrefPath, baseFolder, m_connection->rootFolder, relative))
            return;
        wchar_t local[MAX_PATH] = {};
        if (!PathAppendW(local, m_connection->rootFolder) || !PathAppendW(local, relative))
            return;

        const std::wstring path(relative.GetString());
        m_blocks[id] = path;
        // A record held under the path in any letter case is replaced.
        m_records.erase(path);
        XrefCheckRecord& record = m_records[path];
        record.blockName = m_scratch.blockName;
        record.localPath = local;
        m_query.insert(path);
    }

    // Sends the pass's batch and records the rows that come back.
    void AskVault()
    {
        const _bstr_t root = m_connection->session->GetRootFolderPath();
        const std::wstring batch = QuarvelAcadApp::BuildModifiedDatesSql(
            root.length() ? static_cast<const wchar_t*>(root) : L"", m_connection->id, m_query);
        IUnknownPtr result = m_connection->sqlQuery->ExecuteSql(_bstr_t(batch.c_str()));
        if (result)
            ReadRows(result);
    }

    void ReadRows(IUnknownPtr& result)
    {
        // A result without rows to read cannot tell "all latest".
        IVaultRecordsetPtr rows;
        if (FAILED(result.QueryInterface(__uuidof(IVaultRecordset), &rows)) || !rows)
            _com_issue_error(E_NOINTERFACE);

        VARIANT_BOOL hasRow = VARIANT_FALSE;
        if (rows->NextRow(&hasRow) == S_FALSE) {
            // The rows come in the first result set that holds one.
            hasRow = VARIANT_FALSE;
            for (;;) {
                VARIANT_BOOL more = VARIANT_FALSE;
                rows->NextResultSet(&more);
                if (more != VARIANT_TRUE) {
                    hasRow = VARIANT_FALSE;
                    break;
                }
                hasRow = VARIANT_FALSE;
                const HRESULT hr = rows->raw_NextRow(&hasRow);
                if (SUCCEEDED(hr) && hr != S_FALSE)
                    break;
            }
        }

        while (hasRow == VARIANT_TRUE) {
            const _bstr_t name = rows->GetString(1);
            const _bstr_t folder = rows->GetString(2);
            const DATE date = rows->GetDate(3);
            const VARIANT_BOOL skip = rows->GetBool(4);

            wchar_t key[MAX_PATH] = L"\\";
            PathAppendW(key, folder.length() ? static_cast<const wchar_t*>(folder) : L"");
            PathAppendW(key, name.length() ? static_cast<const wchar_t*>(name) : L"");
            XrefCheckRecord& record = m_records[key];
            SYSTEMTIME time{};
            VariantTimeToSystemTime(date, &time);
            SystemTimeToFileTime(&time, &record.vaultDate);
            record.skip = skip == VARIANT_TRUE;
            record.answered = true;

            hasRow = VARIANT_FALSE;
            rows->NextRow(&hasRow);
        }
    }

    // Compare walk. False when, without get-latest, a stale file was found
    // (the walk stops there).
    bool Compare(AcDbXrefGraphNode* root)
    {
        std::deque<QueuedNode> queue;
        std::set<AcDbXrefGraphNode*> seen;
        QueueChildren(root, CString(), queue, seen);
        while (!queue.empty()) {
            AcDbXrefGraphNode* node = queue.front().node;
            queue.pop_front();

            // Blocks outside the vault, and what is nested in them, are not compared.
            auto mapped = m_blocks.find(node->btrId());
            if (mapped == m_blocks.end())
                continue;
            auto found = m_records.find(mapped->second);
            if (found == m_records.end())
                continue;
            XrefCheckRecord& record = found->second;
            if (record.done) {
                QueueChildren(node, CString(), queue, seen);
                continue;
            }

            // A local file that cannot be read is settled in a later pass.
            FILETIME local{};
            if (!XrefLocalFileTime(record.localPath, local))
                continue;

            if (record.answered && !record.skip && CompareFileTime(&record.vaultDate, &local) != 0) {
                m_outOfDate = true;
                if (!m_getLatest)
                    return false;
                m_update.insert(mapped->second);
                record.done = true;
                continue;
            }
            QueueChildren(node, CString(), queue, seen);
            record.done = true;
        }
        return true;
    }

    // Replaces each stale file of the pass by the vault's latest version and
    // reloads its xref. An xref whose file cannot be fetched is reloaded from
    // the file as it was, so that no xref is left unloaded; a vault error
    // raised by the fetch leaves the check after that reload.
    void Update()
    {
        const VaultRelativePathSet update = std::move(m_update);
        m_update.clear();
        for (const std::wstring& path : update) {
            XrefCheckRecord& record = m_records[path];
            // Whatever is thrown before the reload below, the xref is reloaded.
            XrefReloadGuard unloaded(1);
            unloaded.Unload(record.blockName);

            IVaultItem* rawFolder = nullptr;
            IVaultFile* rawFile = nullptr;
            const HRESULT hr =
                m_connection->session->raw_GetFileAndFolder(_bstr_t(record.localPath), &rawFolder, &rawFile);
            IVaultItemPtr folder(rawFolder, false);
            IVaultFilePtr file(rawFile, false);
            if (FAILED(hr)) {
                unloaded.Reload();
                m_allReplaced = false;
                continue;
            }

            if (!file)
                _com_issue_error(E_POINTER);
            // The vault's latest version, written over the local copy.
            const _variant_t target(static_cast<const wchar_t*>(record.localPath));
            file->GetFileCopy(HandleToLong(m_app.m_mainWnd), 0, target, 1, _bstr_t());

            unloaded.Reload();
            m_reloaded = true;
        }
    }

    QuarvelAcadApp& m_app;
    const CString m_drawingFolder;
    const bool m_getLatest;

    RecordMap m_records;
    std::map<AcDbObjectId, std::wstring> m_blocks;
    // Folder of each read xref's file: what relative paths nested in it are
    // relative to.
    std::map<AcDbObjectId, CString> m_childFolders;
    VaultRelativePathSet m_query;
    VaultRelativePathSet m_update;
    std::unique_ptr<XrefVaultConnection> m_connection;
    PickedXref m_scratch;
    bool m_outOfDate = false;
    bool m_reloaded = false;
    bool m_allReplaced = true;
    bool m_finished = false;
};

} // namespace

bool XrefLocalFileTime(const wchar_t* path, FILETIME& time)
{
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    FILETIME lastWrite{};
    const BOOL read = GetFileTime(file, nullptr, nullptr, &lastWrite);
    CloseHandle(file);
    SYSTEMTIME system{};
    if (!read || !FileTimeToSystemTime(&lastWrite, &system))
        return false;
    // The vault keeps whole seconds rounded down to an even number.
    system.wMilliseconds = 0;
    system.wSecond &= ~1;
    SystemTimeToFileTime(&system, &time);
    return true;
}

XrefCheckResult QuarvelAcadApp::CheckLatestXrefs(bool getLatest)
{
    AcDbDatabase* database = acdbHostApplicationServices()->workingDatabase();
    if (database == nullptr)
        return XrefCheckCannotCheck;

    CString folder;
    try {
        folder = CurrentDrawingFolder();
    } catch (const std::exception&) {
        return XrefCheckCannotCheck;
    }

    // Held around the walks and every unload and reload, released on every path.
    AcAxDocLock lock(database);
    if (lock.lockStatus() != Acad::eOk)
        return XrefCheckCannotCheck;

    try {
        XrefCheck check(*this, folder, getLatest);
        const XrefCheckResult result = check.Run();
        if (check.HasLatest() && m_floatWindow)
            m_floatWindow->SetHasLatest();
        return result;
    } catch (const ResultCode& code) {
        return static_cast<XrefCheckResult>(code.code);
    } catch (const _com_error& error) {
        _bstr_t cause;
        GetErrorMessage(error.Error(), cause);
        CString text(kXrefCheckError);
        text += static_cast<const wchar_t*>(cause.length() ? static_cast<const wchar_t*>(cause) : L"");
        AppMessageBox(text, MB_OK | MB_ICONINFORMATION);
        return XrefCheckVaultError;
    }
}
