// The xref commands: lockxref, unlockxref, getxrefversion, getxrefver2 and
// editxref, and the operations they share.
#include "workflows/XrefCommands.h"

#include <shlobj.h>

#include <deque>
#include <memory>
#include <vector>

#include "framework/Containers.h"
#include "framework/ExceptionBarrier.h"
#include "framework/QuarvelAcadApp.h"
#include "framework/TranslatedTexts.h"
#include "ui/FloatWindow.h"
#include "ui/GetVersionDialog.h"
#include "ui/RunMenuCmd.h"
#include "workflows/XrefPaths.h"

namespace {

// Fixed, untranslated: the vault does not know the xref's file.
const wchar_t kXrefNotInVault[] = L"Xref was not located in any filevault.";

// The host main window as the 32-bit value the vault client takes.
long VaultWindow(HWND window)
{
    return HandleToLong(window);
}

// Frees a selection set when it goes.
class SelectionSet {
public:
    SelectionSet() = default;
    SelectionSet(const SelectionSet&) = delete;
    SelectionSet& operator=(const SelectionSet&) = delete;
    ~SelectionSet() { Free(); }

    // Fills the set from acedSSGet; true on RTNORM.
    bool Get(const wchar_t* mode)
    {
        Free();
        m_held = acedSSGet(mode, nullptr, nullptr, nullptr, m_name) == RTNORM;
        return m_held;
    }
    void Free()
    {
        if (m_held)
            acedSSFree(m_name);
        m_held = false;
    }
    const ads_name& Name() const { return m_name; }

private:
    ads_name m_name{};
    bool m_held = false;
};

// The xref behind the entity `entity`: true, with `out` filled, when the
// entity opens and is a reference to an xref's block.
bool ReadReferencedXref(const ads_name entity, PickedXref& out)
{
    AcDbObjectId id;
    if (acdbGetObjectId(id, entity) != Acad::eOk)
        return false;
    AcDbObjectId recordId;
    {
        ArxPtr<AcDbObject> object;
        if (acdbOpenObject(*&object, id, AcDb::kForRead) != Acad::eOk || object == nullptr)
            return false;
        if (!object->isKindOf(AcDbBlockReference::desc()))
            return false;
        recordId = static_cast<AcDbBlockReference*>(static_cast<AcDbObject*>(object))->blockTableRecord();
        // The record is read while the reference is still open, as the
        // reference is closed after it.
        return ReadXrefRecord(recordId, out);
    }
}

} // namespace

bool ReadXrefRecord(AcDbObjectId recordId, PickedXref& out)
{
    ArxPtr<AcDbBlockTableRecord> record;
    if (acdbOpenObject(*&record, recordId, AcDb::kForRead) != Acad::eOk || record == nullptr)
        return false;
    if (!record->isFromExternalReference())
        return false;
    const wchar_t* name = nullptr;
    const wchar_t* path = nullptr;
    record->getName(name);
    record->pathName(path);
    out.blockName = name != nullptr ? name : L"";
    out.blockId = recordId;
    out.xrefPath = path != nullptr ? path : L"";
    return true;
}

XrefReloadGuard::~XrefReloadGuard()
{
    // Reached with xrefs still unloaded only when something was thrown;
    // nothing may leave here, and each xref gets its reload.
    while (m_reloaded < m_names.size()) {
        try {
            acedXrefReload(m_names[m_reloaded++], true, nullptr);
        } catch (...) {
        }
    }
}

void XrefReloadGuard::Unload(const wchar_t* blockName)
{
    acedXrefUnload(blockName, true, nullptr);
    m_names.push_back(blockName);
}

void XrefReloadGuard::Reload()
{
    while (m_reloaded < m_names.size())
        acedXrefReload(m_names[m_reloaded++], true, nullptr);
}

bool CollectXrefNames(CString blockName, XrefNameSet& names)
{
    if (acdbHostApplicationServices()->workingDatabase() == nullptr)
        return false;
    AcDbXrefGraph graph;
    if (acedGetCurDwgXrefGraph(graph, true) != Acad::eOk)
        return false;
    AcDbXrefGraphNode* root = graph.rootNode();
    if (root == nullptr)
        return false;

    AcDbXrefGraphNode* start = nullptr;
    for (int i = 0; i < root->numOut() && start == nullptr; ++i) {
        AcDbXrefGraphNode* node = root->out(i);
        if (node != nullptr && node->name() != nullptr && _wcsicmp(node->name(), blockName) == 0)
            start = node;
    }
    if (start == nullptr)
        return false;

    // Breadth first; a node reached along a second path is not walked again.
    std::deque<AcDbXrefGraphNode*> queue{start};
    std::set<AcDbXrefGraphNode*> seen{start};
    while (!queue.empty()) {
        AcDbXrefGraphNode* node = queue.front();
        queue.pop_front();
        names.insert(node->name() != nullptr ? node->name() : L"");
        for (int i = 0; i < node->numOut(); ++i) {
            AcDbXrefGraphNode* child = node->out(i);
            if (child != nullptr && seen.insert(child).second)
                queue.push_back(child);
        }
    }
    return true;
}

void OpenDrawingCallback(void* data)
{
    // The host calls it from its application context: nothing may leave it.
    RunBehindBarrier([data] { acDocManagerPtr()->appContextOpenDocument(static_cast<const wchar_t*>(data)); });
}

bool QuarvelAcadApp::PickXref(PickedXref& out, bool pickfirstOnly)
{
    ads_name entity{};
    bool picked = false;
    SelectionSet pickfirst;
    if (pickfirst.Get(L"I")) {
        Adesk::Int32 length = 0;
        acedSSLength(pickfirst.Name(), &length);
        if (length != 1) {
            acedPrompt(TranslateText(Txt::OnlyOneObject));
            return false;
        }
        picked = acedSSName(pickfirst.Name(), 0, entity) == RTNORM;
        pickfirst.Free();
    } else {
        if (pickfirstOnly)
            return false;
        ads_point point{};
        picked = acedEntSel(TranslateText(Txt::SelectXref), entity, point) == RTNORM;
    }
    if (!picked)
        return false;

    // An object that cannot be opened counts as one that is no xref.
    PickedXref found;
    if (!ReadReferencedXref(entity, found)) {
        acedPrompt(TranslateText(Txt::NotAnXref));
        return false;
    }
    out = found;
    return true;
}

void QuarvelAcadApp::LockXrefs(bool lock)
{
    std::vector<std::unique_ptr<PickedXref>> xrefs;
    {
        SelectionSet selection;
        if (!selection.Get(nullptr))
            return;
        Adesk::Int32 length = 0;
        if (acedSSLength(selection.Name(), &length) != RTNORM)
            return;
        // Anything that is not a reference to an xref ends the command: nothing
        // is checked out or in, not even for the xrefs before it.
        for (Adesk::Int32 i = 0; i < length; ++i) {
            ads_name entity{};
            if (acedSSName(selection.Name(), i, entity) != RTNORM)
                return;
            auto xref = std::make_unique<PickedXref>();
            if (!ReadReferencedXref(entity, *xref))
                return;
            xrefs.push_back(std::move(xref));
        }
    }
    // Each xref on its own: one that fails does not stop the next.
    for (const auto& xref : xrefs)
        CheckOutXref(xref->xrefPath, xref->blockName, lock);
}

bool QuarvelAcadApp::CheckOutXref(CString path, CString blockName, bool lock)
{
    if (!MakeAbsolutePath(path))
        return false;

    const TextEntry& errorText = lock ? Txt::CheckOutError : Txt::CheckInError;
    IVaultSession2Ptr session;
    IVaultFolderPtr folder;
    IVaultDocumentPtr document;
    try {
        if (!GetVaultDocument(path, session, folder, document, false))
            return false;
    } catch (const _com_error& error) {
        // A failed login: nothing has been touched yet.
        ReportVaultError2(session, error, TranslateText(errorText));
        return false;
    }

    if (lock) {
        VARIANT_BOOL checkedOut = VARIANT_FALSE;
        try {
            checkedOut = document->IsCheckedOut(0, 0, 0);
        } catch (const _com_error& error) {
            ReportVaultError2(session, error, TranslateText(Txt::CheckOutError));
            return false;
        }
        // Held by anybody, here or elsewhere: nothing to do.
        if (checkedOut)
            return false;
        XrefReloadGuard unloaded(1);
        unloaded.Unload(blockName);
        try {
            document->CheckOut(folder, VaultWindow(m_mainWnd));
        } catch (const _com_error& error) {
            ReportVaultError2(session, error, TranslateText(Txt::CheckOutError));
        }
        // Reloaded whether the check-out succeeded or not.
        unloaded.Reload();
        return true;
    }

    try {
        if (!document->IsCheckedOutIn(folder->GetFolderId()))
            return false;
        const _bstr_t name = document->GetName();
        IShellFolderPtr shellFolder;
        folder.QueryInterface(__uuidof(IShellFolder), &shellFolder);
        // The vault's own check-in runs inside the verb runner; the xref is
        // neither unloaded nor reloaded around it.
        RunMenuCmd runner(shellFolder, name, L"Unlock");
        runner.DoModal(m_mainWnd);
        return true;
    } catch (const _com_error& error) {
        ReportVaultError2(session, error, TranslateText(Txt::CheckInError));
        return true;
    }
}

void QuarvelAcadApp::GetXrefVersion(int version, PickedXref& xref)
{
    IVaultSession2Ptr session;
    IVaultFolderPtr folder;
    IVaultDocumentPtr document;
    bool inVault = false;
    try {
        inVault = GetVaultDocument(xref.xrefPath, session, folder, document, false);
    } catch (const _com_error& error) {
        ReportVaultError2(session, error, TranslateText(Txt::CheckOutDataError));
        return;
    }
    if (!inVault) {
        acedPrompt(kXrefNotInVault);
        return;
    }

    XrefNameSet names;
    if (!CollectXrefNames(xref.blockName, names))
        return;
    XrefReloadGuard unloaded(names.size());
    for (const std::wstring& name : names)
        unloaded.Unload(name.c_str());
    // When the vault refuses, the xrefs come back from the file as it was.
    GetVersionThroughShell(static_cast<unsigned long>(version), xref.xrefPath, folder);
    unloaded.Reload();
    if (m_floatWindow)
        m_floatWindow->SetLatestUnknown();
}

void QuarvelAcadApp::ChooseXrefVersion()
{
    PickedXref xref;
    if (!PickXref(xref, false))
        return;
    if (!MakeAbsolutePath(xref.xrefPath))
        return;
    GetVersionDialog dialog(xref.xrefPath);
    if (dialog.DoModal(m_mainWnd) == IDOK && dialog.m_version != 0)
        GetXrefVersion(dialog.m_version, xref);
}

void QuarvelAcadApp::GetXrefVersionByNumber()
{
    PickedXref xref;
    if (!PickXref(xref, true))
        return;
    int number = 0;
    if (acedGetInt(TranslateText(Txt::EnterRevision), &number) != RTNORM)
        return;
    if (!MakeAbsolutePath(xref.xrefPath))
        return;
    // Passed on as typed: the vault refuses numbers it does not have.
    GetXrefVersion(number, xref);
}
