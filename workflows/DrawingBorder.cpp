// The drawing border update: the "update" and "updatecurrent" commands fill
// the title block of the current drawing from the data card of its vault file.
//
// The vault knows, for each card variable, which block attributes show it (a
// block name and an attribute name per mapping) and gives the variable's value
// per layout. Every reference of a mapped block that stands in a layout (or
// only in the active layout) gets the value for its own layout in its first
// attribute whose tag matches the mapping. Each attribute is written and
// closed on its own: what was written before a failure stays written.
#include "framework/QuarvelAcadApp.h"

#include "arxheaders.h"
#include "framework/AppMessageBox.h"
#include "framework/Containers.h"
#include "framework/TranslatedTexts.h"
#include "framework/WildcardMatch.h"
#include "vault/VaultLogin.h"
#include "vault/VaultRegistry.h"

namespace {

typedef CMap<CString, CString, AcDbBlockTableRecord*, AcDbBlockTableRecord*> BlockRecordCache;

// A host buffer copied into a string and freed; none counts as empty.
CString TakeHostBuffer(wchar_t*& buffer)
{
    CString text(buffer ? buffer : L"");
    if (buffer)
        acutDelBuffer(buffer);
    return text;
}

// The variable maps of one card: the array and every pointer in it belong to
// the holder, which releases each pointer and frees the array.
struct VariableMaps {
    long count = 0;
    IVaultVariableMap** maps = nullptr;
    VariableMaps() = default;
    VariableMaps(const VariableMaps&) = delete;
    VariableMaps& operator=(const VariableMaps&) = delete;
    ~VariableMaps()
    {
        if (!maps)
            return;
        for (long i = 0; i < count; ++i)
            if (maps[i])
                maps[i]->Release();
        CoTaskMemFree(maps);
    }
};

// The layout name of the layout a reference stands in; empty for a
// reference inside another block's definition. False when its owner cannot be
// opened.
bool LayoutNameOf(AcDbBlockReference* reference, CString& layoutName)
{
    layoutName.Empty();
    ArxPtr<AcDbObject> owner;
    if (acdbOpenObject(*&owner, reference->ownerId(), AcDb::kForRead) != Acad::eOk || !owner)
        return false;
    if (!owner->isA()->isDerivedFrom(AcDbBlockTableRecord::desc()))
        return true;
    const AcDbObjectId layoutId = static_cast<AcDbBlockTableRecord*>(static_cast<AcDbObject*>(owner))->getLayoutId();
    // The same holder closes the owner and then holds the layout.
    if (acdbOpenObject(*&owner, layoutId, AcDb::kForRead) != Acad::eOk || !owner)
        return true;
    if (!owner->isA()->isDerivedFrom(AcDbLayout::desc()))
        return true;
    wchar_t* name = nullptr;
    static_cast<AcDbLayout*>(static_cast<AcDbObject*>(owner))->getLayoutName(name);
    layoutName = TakeHostBuffer(name);
    return true;
}

// A card value as text: a string as it is, anything else converted; empty
// when it cannot be converted.
_bstr_t ValueText(const _variant_t& value)
{
    try {
        if (value.vt == VT_BSTR)
            return value.bstrVal ? _bstr_t(value.bstrVal) : _bstr_t(L"");
        _variant_t text;
        const HRESULT hr = VariantChangeType(&text, const_cast<_variant_t*>(&value), 0, VT_BSTR);
        if (FAILED(hr))
            _com_issue_error(hr);
        return text.bstrVal ? _bstr_t(text.bstrVal) : _bstr_t(L"");
    } catch (const _com_error&) {
        return _bstr_t(L"");
    }
}

} // namespace

void QuarvelAcadApp::UpdateDrawingBorder(bool currentOnly)
{
    IVaultDocumentPtr document;
    IVaultFolderPtr folder;
    IVaultSession2Ptr session;
    AcDbDatabase* database = nullptr;
    _bstr_t fileName;
    if (FAILED(GetBorderVaultDocument(document, folder, session, database, fileName, 5, 0)))
        return;

    try {
        if (!document || !folder)
            _com_issue_error(E_POINTER);
        IVaultVariableSetPtr variables = document->GetVariables(_bstr_t(L""));
        if (!variables)
            _com_issue_error(E_POINTER);
        const long folderId = folder->GetFolderId();
        VariableMaps maps;
        variables->GetAttributeMaps(folderId, &maps.count, &maps.maps);
        if (maps.count > 0 && maps.maps)
            UpdateBorderBlocks(session, database, maps.maps, maps.count, currentOnly);
    } catch (const _com_error& error) {
        ReportVaultError2(session, error, TranslateText(Txt::BorderUpdateFailed));
    }
}

HRESULT QuarvelAcadApp::GetBorderVaultDocument(IVaultDocumentPtr& document, IVaultFolderPtr& folder,
                                               IVaultSession2Ptr& session, AcDbDatabase*& database,
                                               _bstr_t& fileName, int minimumMajor, int minimumMinor)
{
    try {
        database = acdbHostApplicationServices()->workingDatabase();
        AcApDocument* owner = database ? acDocManagerPtr()->document(database) : nullptr;
        // A working database of no document counts as no drawing open.
        if (!owner) {
            AppMessageBox(TranslateText(Txt::NoDrawingOpen), MB_OK | MB_ICONINFORMATION);
            return E_FAIL;
        }
        fileName = owner->fileName();

        // Text 3 has been shown when the vault client cannot be reached.
        if (!OpenVaultConnection(session))
            return REGDB_E_CLASSNOTREG;

        long major = 0;
        long minor = 0;
        session->GetClientVersion(&major, &minor);
        if (major < minimumMajor || (major == minimumMajor && minor < minimumMinor)) {
            CString text;
            text.Format(static_cast<const wchar_t*>(TranslateFormat(Txt::ClientVersionTooOld)), minimumMajor,
                        minimumMinor, static_cast<int>(major), static_cast<int>(minor));
            AppMessageBox(text, MB_OK | MB_ICONINFORMATION);
            return E_KIV_VERSION_MISMATCH;
        }

        BSTR rawName = nullptr;
        HRESULT hr = session->raw_GetVaultNameForPath(fileName, &rawName);
        const _bstr_t vaultName(rawName, false);
        if (hr == E_KIV_KEY_NOT_FOUND) {
            AppMessageBox(TranslateText(Txt::SaveIntoVaultFirst), MB_OK | MB_ICONINFORMATION);
            return hr;
        }
        if (FAILED(hr))
            _com_issue_error(hr);

        if (IsVaultOffline(vaultName))
            return E_KIV_NOT_LOGGED_IN;

        LoginAtLoginStep(*this, session, vaultName);

        IVaultFolder* rawFolder = nullptr;
        IVaultDocument* rawDocument = nullptr;
        hr = session->raw_GetFileAndFolder(fileName, &rawFolder, &rawDocument);
        folder.Attach(rawFolder);
        document.Attach(rawDocument);
        if (hr == E_KIV_FILE_NOT_FOUND) {
            AppMessageBox(TranslateText(Txt::SaveIntoVaultFirst), MB_OK | MB_ICONINFORMATION);
            return hr;
        }
        if (FAILED(hr))
            _com_issue_error(hr);
        return S_OK;
    } catch (const _com_error& error) {
        return ReportVaultError2(session, error, TranslateText(Txt::BorderUpdateFailed));
    }
}

void QuarvelAcadApp::UpdateBorderBlocks(IVaultSession2Ptr& session, AcDbDatabase* database, IVaultVariableMap** maps,
                                        long count, bool currentOnly)
{
    BlockRecordCache cache;
    // Every record in the cache is closed, in the order of insertion, however
    // the walk ends.
    struct CacheCloser {
        BlockRecordCache& cache;
        ~CacheCloser()
        {
            POSITION walk = cache.GetStartPosition();
            while (walk) {
                CString name;
                AcDbBlockTableRecord* record = nullptr;
                cache.GetNextAssoc(walk, name, record);
                if (record)
                    record->close();
            }
        }
    } closer{cache};

    try {
        ArxPtr<AcDbBlockTable> table;
        if (database->getSymbolTable(*&table, AcDb::kForRead) != Acad::eOk || !table)
            _com_issue_error(E_FAIL);

        for (long index = 0; index < count; ++index) {
            IVaultVariableMap* map = maps[index];
            if (!map)
                _com_issue_error(E_POINTER);
            IVaultPositionPtr position = map->GetHeadPosition();
            if (!position)
                _com_issue_error(E_POINTER);
            while (!position->IsNull()) {
                IVaultAttributeMappingPtr mapping = map->GetNext(position);
                if (!mapping)
                    _com_issue_error(E_POINTER);
                const _bstr_t blockName = mapping->GetBlockName();
                const CString name(static_cast<const wchar_t*>(blockName) ? static_cast<const wchar_t*>(blockName)
                                                                          : L"");

                AcDbBlockTableRecord* record = nullptr;
                if (BlockRecordCache::Elem* cached = cache.Lookup(name)) {
                    record = cached->value;
                } else {
                    AcDbObjectId id;
                    if (table->getIdAt(name, id, false) == Acad::eOk) {
                        if (acdbOpenObject(record, id, AcDb::kForRead, false) != Acad::eOk)
                            record = nullptr;
                    }
                    try {
                        cache.SetAt(name, record);
                    } catch (...) {
                        if (record)
                            record->close();
                        throw;
                    }
                }

                if (record && record->hasAttributeDefinitions())
                    UpdateBlockReferences(record, mapping->GetAttributeName(), map, currentOnly, database);
            }
        }
    } catch (const _com_error& error) {
        // One report; what was written stays written.
        ReportVaultError2(session, error, TranslateText(Txt::BorderUpdateFailed));
    }
}

void QuarvelAcadApp::UpdateBlockReferences(AcDbBlockTableRecord* record, _bstr_t attributeName,
                                           IVaultVariableMap* map, bool currentOnly, AcDbDatabase* database)
{
    DelPtr<AcDbBlockReferenceIdIterator> references;
    if (record->newBlockReferenceIdIterator(*&references) != Acad::eOk || !references)
        return;

    for (references->start(); !references->done(); references->step()) {
        ArxPtr<AcDbBlockReference> reference;
        if (references->getBlockReference(*&reference, AcDb::kForWrite, false) != Acad::eOk || !reference)
            continue;
        CString layoutName;
        if (!LayoutNameOf(reference, layoutName))
            continue;

        bool passes;
        if (!currentOnly) {
            passes = !layoutName.IsEmpty();
        } else {
            AcDbLayoutManager* layouts = acdbHostApplicationServices()->layoutManager();
            const wchar_t* active = layouts ? layouts->findActiveLayout(true, nullptr) : nullptr;
            // Without an active layout no reference stands in it: a nested
            // reference's empty layout name matches nothing.
            passes = active != nullptr && *active != L'\0' && lstrcmpiW(layoutName, active) == 0;
        }
        if (!passes)
            continue;

        // A failure of the value query itself goes to the caller's handler.
        const _variant_t value = map->GetValue(_bstr_t(static_cast<const wchar_t*>(layoutName)));
        WriteBlockAttribute(reference, attributeName, ValueText(value), database);
    }
}

void QuarvelAcadApp::WriteBlockAttribute(AcDbBlockReference* reference, _bstr_t attributeName, _bstr_t value,
                                         AcDbDatabase* database)
{
    DelPtr<AcDbObjectIterator> attributes(reference->attributeIterator());
    if (!attributes)
        return;
    const wchar_t* pattern = static_cast<const wchar_t*>(attributeName) ? static_cast<const wchar_t*>(attributeName)
                                                                         : L"";
    const wchar_t* text = static_cast<const wchar_t*>(value) ? static_cast<const wchar_t*>(value) : L"";

    for (attributes->start(); !attributes->done();) {
        ArxPtr<AcDbAttribute> attribute;
        if (reference->openAttribute(*&attribute, attributes->objectId(), AcDb::kForWrite, false) != Acad::eOk ||
            !attribute)
            return;
        wchar_t* tagBuffer = attribute->tag();
        const CString tag = TakeHostBuffer(tagBuffer);
        if (WildcardMatch(tag, pattern)) {
            if (attribute->setTextString(text) == Acad::eOk) {
                AcDbHostApplicationServices* services = acdbHostApplicationServices();
                AcDbDatabase* working = services->workingDatabase();
                services->setWorkingDatabase(database);
                attribute->adjustAlignment(database);
                services->setWorkingDatabase(working);
            }
            return;   // only the first matching attribute of a reference
        }
        attributes->step(false, true);
    }
}
