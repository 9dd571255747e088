// Object model on the host's drawing record: opening and closing objects,
// block table and records, references, attributes, layouts, iterators.
#include "host_internal.h"
#include "host_drawing.h"

using namespace acadhost::detail;

#define HOST_CLASS(Name, Parent)                                                                                  \
    AcRxClass* Name::desc()                                                                                       \
    {                                                                                                             \
        static AcRxClass cls(L## #Name, Parent::desc());                                                          \
        return &cls;                                                                                              \
    }                                                                                                             \
    AcRxClass* Name::isA() const { return desc(); }

HOST_CLASS(AcDbObject, AcRxObject)
HOST_CLASS(AcDbEntity, AcDbObject)
HOST_CLASS(AcDbLine, AcDbEntity)
HOST_CLASS(AcDbBlockReference, AcDbEntity)
HOST_CLASS(AcDbText, AcDbEntity)
HOST_CLASS(AcDbAttribute, AcDbText)
HOST_CLASS(AcDbSymbolTable, AcDbObject)
HOST_CLASS(AcDbBlockTable, AcDbSymbolTable)
HOST_CLASS(AcDbSymbolTableRecord, AcDbObject)
HOST_CLASS(AcDbBlockTableRecord, AcDbSymbolTableRecord)
HOST_CLASS(AcDbLayout, AcDbObject)
HOST_CLASS(AcDbLayoutManager, AcRxObject)

AcDbObject::AcDbObject(AcDbDatabase* database, AcDbObjectId id, AcDb::OpenMode mode)
    : m_database(database), m_id(id), m_mode(mode)
{
}
AcDbObject::~AcDbObject() = default;
AcDbObjectId AcDbObject::objectId() const { return m_id; }
AcDbObjectId AcDbObject::ownerId() const { return AcDbObjectId(); }
AcDbDatabase* AcDbObject::database() const { return m_database; }
bool AcDbObject::isErased() const { return false; }
bool AcDbObject::isReadEnabled() const { return false; }
bool AcDbObject::isWriteEnabled() const { return false; }
Acad::ErrorStatus AcDbObject::close() { return Acad::eNotImplementedYet; }

AcDbObjectId AcDbEntity::blockId() const { return AcDbObjectId(); }

AcDbObjectId AcDbBlockReference::blockTableRecord() const { return AcDbObjectId(); }
AcDbObjectIterator* AcDbBlockReference::attributeIterator() const { return nullptr; }
Acad::ErrorStatus AcDbBlockReference::openAttribute(AcDbAttribute*& attribute, AcDbObjectId, AcDb::OpenMode, bool)
{
    attribute = nullptr;
    return Acad::eNotImplementedYet;
}

wchar_t* AcDbText::textString() const { return nullptr; }
Acad::ErrorStatus AcDbText::setTextString(const wchar_t*) { return Acad::eNotImplementedYet; }
Acad::ErrorStatus AcDbText::adjustAlignment(const AcDbDatabase*) { return Acad::eNotImplementedYet; }
wchar_t* AcDbAttribute::tag() const { return nullptr; }

Acad::ErrorStatus AcDbSymbolTable::getIdAt(const wchar_t*, AcDbObjectId& id, bool) const
{
    id.setNull();
    return Acad::eNotImplementedYet;
}
bool AcDbSymbolTable::has(const wchar_t*) const { return false; }

Acad::ErrorStatus AcDbSymbolTableRecord::getName(const wchar_t*& name) const
{
    name = nullptr;
    return Acad::eNotImplementedYet;
}
Acad::ErrorStatus AcDbSymbolTableRecord::getName(wchar_t*& name) const
{
    name = nullptr;
    return Acad::eNotImplementedYet;
}

Acad::ErrorStatus AcDbBlockTableRecord::pathName(const wchar_t*& path) const
{
    path = nullptr;
    return Acad::eNotImplementedYet;
}
Acad::ErrorStatus AcDbBlockTableRecord::pathName(wchar_t*& path) const
{
    path = nullptr;
    return Acad::eNotImplementedYet;
}
bool AcDbBlockTableRecord::isFromExternalReference() const { return false; }
bool AcDbBlockTableRecord::isUnloaded() const { return false; }
bool AcDbBlockTableRecord::isLayout() const { return false; }
bool AcDbBlockTableRecord::hasAttributeDefinitions() const { return false; }
AcDbObjectId AcDbBlockTableRecord::getLayoutId() const { return AcDbObjectId(); }
Acad::ErrorStatus AcDbBlockTableRecord::newBlockReferenceIdIterator(AcDbBlockReferenceIdIterator*& iterator) const
{
    iterator = nullptr;
    return Acad::eNotImplementedYet;
}

Acad::ErrorStatus AcDbLayout::getLayoutName(wchar_t*& name) const
{
    name = nullptr;
    return Acad::eNotImplementedYet;
}
AcDbObjectId AcDbLayout::getBlockTableRecordId() const { return AcDbObjectId(); }

AcDbBlockReferenceIdIterator::~AcDbBlockReferenceIdIterator() = default;
AcDbObjectIterator::~AcDbObjectIterator() = default;

const wchar_t* AcDbLayoutManager::findActiveLayout(bool, const AcDbDatabase*) { return nullptr; }

Acad::ErrorStatus AcDbDatabase::getSymbolTable(AcDbBlockTable*& table, AcDb::OpenMode)
{
    table = nullptr;
    return Acad::eNotImplementedYet;
}
Acad::ErrorStatus AcDbDatabase::getBlockTable(AcDbBlockTable*& table, AcDb::OpenMode mode)
{
    return getSymbolTable(table, mode);
}

AcDbLayoutManager* AcDbHostApplicationServices::layoutManager() const
{
    static AcDbLayoutManager manager;
    return &manager;
}

Acad::ErrorStatus acdbOpenObject(AcDbObject*& object, AcDbObjectId, AcDb::OpenMode, bool)
{
    object = nullptr;
    return Acad::eNotImplementedYet;
}

Acad::ErrorStatus acdbOpenObjectOfClass(AcDbObject*& object, AcDbObjectId, AcDb::OpenMode, bool, const AcRxClass*)
{
    object = nullptr;
    return Acad::eNotImplementedYet;
}

void acutDelBuffer(wchar_t*& buffer)
{
    delete[] buffer;
    buffer = nullptr;
}

namespace acadhost {

AcDbObjectId EntityId(AcApDocument*, const wchar_t*) { return AcDbObjectId(); }
std::wstring EntityHandle(AcDbObjectId) { return std::wstring(); }
AcDbObjectId BlockId(AcApDocument*, const wchar_t*) { return AcDbObjectId(); }
bool AttributeText(AcApDocument*, const wchar_t*, const wchar_t*, std::wstring*) { return false; }
bool SetActiveLayout(AcApDocument*, const wchar_t*) { return false; }
int OpenObjectCount() { return -1; }
std::vector<std::wstring> OpenObjects() { return {L"cannot check: not built yet"}; }

} // namespace acadhost
