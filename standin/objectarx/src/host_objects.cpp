// Object model on the host's drawing record: opening and closing objects,
// block table and records, references, attributes, layouts, iterators.
#include "host_internal.h"
#include "host_drawing.h"
#include <algorithm>

using namespace acadhost::detail;

// Each class gets one AcRxClass, built on the first desc() call, named after the class and chained
// to the parent's desc(). isDerivedFrom therefore follows the hierarchy listed below, and each
// class's isA answers its own desc().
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

// The views the host hands out for opened objects.
struct AcDbObjectFactory {
    // Builds a new view on each call, owned by the caller until close() or delete. Entities of
    // kind "insert" become block references, and every other entity kind is presented as AcDbLine.
    static AcDbObject* Make(ObjectRef ref, AcDbObjectId id, AcDb::OpenMode mode)
    {
        AcDbDatabase* database = ref.data->database;
        switch (ref.kind) {
        case ObjectKind::BlockTable:
            return new AcDbBlockTable(database, id, mode);
        case ObjectKind::Block:
            return new AcDbBlockTableRecord(database, id, mode);
        case ObjectKind::Layout:
            return new AcDbLayout(database, id, mode);
        case ObjectKind::Entity:
            if (ref.entity->kind == L"insert")
                return new AcDbBlockReference(database, id, mode);
            return new AcDbLine(database, id, mode);
        case ObjectKind::Attribute:
            return new AcDbAttribute(database, id, mode);
        default:
            return nullptr;
        }
    }
    // Must agree with Make: OpenNow checks the requested class against this before Make creates
    // the view.
    static const AcRxClass* ClassOf(const ObjectRef& ref)
    {
        switch (ref.kind) {
        case ObjectKind::BlockTable:
            return AcDbBlockTable::desc();
        case ObjectKind::Block:
            return AcDbBlockTableRecord::desc();
        case ObjectKind::Layout:
            return AcDbLayout::desc();
        case ObjectKind::Entity:
            return ref.entity->kind == L"insert" ? AcDbBlockReference::desc() : AcDbLine::desc();
        case ObjectKind::Attribute:
            return AcDbAttribute::desc();
        default:
            return nullptr;
        }
    }
};

namespace acadhost::detail {
namespace {

// Per-id open counts: any number of readers or one writer, never both at once.
struct OpenState {
    int readers = 0;
    bool writer = false;
};

struct ObjectModel {
    // Keyed by the id's integer value. An entry lives only while the object has an open view; the
    // destructor erases it when the last one goes.
    std::map<unsigned long long, OpenState> opens;   // by id
    // Views in the order opened. OpenObjects and OpenObjectCount read this list, and close uses it
    // to refuse views not handed out in this session.
    std::vector<AcDbObject*> views;                  // opened and not closed
    // Index of each live database: id -> object, rebuilt when the drawing grew.
    struct Index {
        std::unordered_map<unsigned long long, ObjectRef> refs;
        // The sizes seen at the last Reindex; FindObject compares them with the live vectors to
        // decide on a rebuild.
        size_t blocks = 0, entities = 0, layouts = 0;
    };
    std::map<DatabaseData*, Index> indexes;
};

ObjectModel& Model()
{
    static ObjectModel model;
    return model;
}

// Maps each id to an ObjectRef holding pointers into the drawing's vectors, so the index has to be
// rebuilt whenever a vector may have reallocated; the size check in FindObject triggers that. An
// attribute's ref copies its entity's ref, so it also carries the entity.
void Reindex(DatabaseData& data, ObjectModel::Index& index)
{
    index.refs.clear();
    ObjectRef table;
    table.kind = ObjectKind::BlockTable;
    table.data = &data;
    index.refs[data.blockTable.asULongLong()] = table;
    for (BlockData& block : data.blocks) {
        ObjectRef ref;
        ref.kind = ObjectKind::Block;
        ref.data = &data;
        ref.block = &block;
        index.refs[block.id.asULongLong()] = ref;
    }
    for (LayoutData& layout : data.layouts) {
        ObjectRef ref;
        ref.kind = ObjectKind::Layout;
        ref.data = &data;
        ref.layout = &layout;
        index.refs[layout.id.asULongLong()] = ref;
    }
    for (EntityData& entity : data.entities) {
        ObjectRef ref;
        ref.kind = ObjectKind::Entity;
        ref.data = &data;
        ref.entity = &entity;
        index.refs[entity.id.asULongLong()] = ref;
        for (AttributeData& attribute : entity.attributes) {
            ObjectRef owned = ref;
            owned.kind = ObjectKind::Attribute;
            owned.attribute = &attribute;
            index.refs[attribute.id.asULongLong()] = owned;
        }
    }
    index.blocks = data.blocks.size();
    index.entities = data.entities.size();
    index.layouts = data.layouts.size();
}

const wchar_t* ModeArg(AcDb::OpenMode mode)
{
    // Any mode other than write or read is journalled as "notify".
    return mode == AcDb::kForWrite ? L"write" : mode == AcDb::kForRead ? L"read" : L"notify";
}

Acad::ErrorStatus OpenNow(AcDbObject*& object, AcDbObjectId id, AcDb::OpenMode mode, bool openErased,
                          const AcRxClass* cls)
{
    object = nullptr;
    // The order of checks decides which error wins: null id, unknown id, wrong class, erased, then
    // open conflicts. Example: a write open of an erased entity already open for read answers
    // eWasErased without openErased, and eWasOpenForRead with it.
    if (id.isNull())
        return Acad::eNullObjectId;
    ObjectRef ref = FindObject(id);
    if (!ref)
        return Acad::eKeyNotFound;
    const AcRxClass* actual = AcDbObjectFactory::ClassOf(ref);
    // A null cls accepts any class; acdbOpenObjectOfClass passes AcDbObject::desc() when given
    // none.
    if (cls && !actual->isDerivedFrom(cls))
        return Acad::eNotThatKindOfClass;
    bool erased = (ref.block && ref.block->erased) || (ref.entity && ref.entity->erased) ||
                  (ref.attribute && ref.attribute->erased);
    if (erased && !openErased)
        return Acad::eWasErased;
    // operator[] may create an entry here. A new entry is always filled by the open below, since
    // the early returns fire only for entries already held.
    OpenState& state = Model().opens[id.asULongLong()];
    // An existing writer blocks every further open, reads included, while readers block only a
    // write.
    if (state.writer)
        return Acad::eWasOpenForWrite;
    if (mode == AcDb::kForWrite && state.readers > 0)
        return Acad::eWasOpenForRead;
    if (mode == AcDb::kForWrite)
        state.writer = true;
    else
        ++state.readers;
    object = AcDbObjectFactory::Make(ref, id, mode);
    Model().views.push_back(object);
    return Acad::eOk;
}

// Journals an open call and opens.
Acad::ErrorStatus OpenRecorded(const std::wstring& call, AcDbObject*& object, AcDbObjectId id, AcDb::OpenMode mode,
                               bool openErased, const AcRxClass* cls)
{
    // The whole call is journalled, listing the class only when one is given. A status from a
    // FailHostCall rule is answered as the open's result, with no view made and the open counts
    // untouched.
    const int failure = RecordFallible(call + L"(" + (cls ? std::wstring(cls->name()) + L", " : std::wstring()) +
                                       ObjArg(id) + L", " + ModeArg(mode) + (openErased ? L", erased" : L"") + L")");
    if (failure != 0) {
        object = nullptr;
        return static_cast<Acad::ErrorStatus>(failure);
    }
    return OpenNow(object, id, mode, openErased, cls);
}

} // namespace

// The databases FindObject searches, in order; ForgetDatabase takes one out.
std::vector<DatabaseData*>& LiveDatabases()
{
    static std::vector<DatabaseData*> live;
    return live;
}

// Searches each live database's index, rebuilding it when its block, entity or layout count
// differs or it is empty; the first database that holds the id wins. A null or unknown id gives an
// empty ObjectRef.
ObjectRef FindObject(AcDbObjectId id)
{
    if (id.isNull())
        return ObjectRef();
    ObjectModel& model = Model();
    for (DatabaseData* data : LiveDatabases()) {
        ObjectModel::Index& index = model.indexes[data];
        if (index.blocks != data->blocks.size() || index.entities != data->entities.size() ||
            index.layouts != data->layouts.size() || index.refs.empty())
            Reindex(*data, index);
        auto found = index.refs.find(id.asULongLong());
        if (found != index.refs.end())
            return found->second;
    }
    return ObjectRef();
}

// Returns a new[] copy ending in a zero, which acutDelBuffer frees with delete[] before clearing
// the pointer.
wchar_t* HostBuffer(const std::wstring& text)
{
    auto* buffer = new wchar_t[text.size() + 1];
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = 0;
    return buffer;
}

// The journal word for an object is "BlockTable", the block name, "layout " plus the layout name,
// the entity handle, or handle.tag for an attribute. Ids that no live database holds give
// "unknown".
std::wstring ObjArg(AcDbObjectId id)
{
    if (id.isNull())
        return L"null";
    ObjectRef ref = FindObject(id);
    switch (ref.kind) {
    case ObjectKind::BlockTable:
        return L"BlockTable";
    case ObjectKind::Block:
        return Escaped(ref.block->name);
    case ObjectKind::Layout:
        return L"layout " + Escaped(ref.layout->name);
    case ObjectKind::Entity:
        return Escaped(ref.entity->handle);
    case ObjectKind::Attribute:
        return Escaped(ref.entity->handle + L"." + ref.attribute->tag);
    default:
        return L"unknown";
    }
}

void ForgetDatabase(DatabaseData* data)
{
    auto& live = LiveDatabases();
    live.erase(std::remove(live.begin(), live.end(), data), live.end());
    // A later database may get the same address: its index starts afresh.
    Model().indexes.erase(data);
}

// With the counts gone, an object left open in the last session can be opened for write again. Its
// old view is no longer listed, so close and the destructor leave the counts alone for it.
void ResetObjectModel()
{
    // Views left open by an earlier session are not freed: an add-in may
    // still hold them. They no longer count.
    Model().opens.clear();
    Model().views.clear();
}

} // namespace acadhost::detail

// ------------------------------------------------------------ AcDbObject

AcDbObject::AcDbObject(AcDbDatabase* database, AcDbObjectId id, AcDb::OpenMode mode)
    : m_database(database), m_id(id), m_mode(mode)
{
}
// Deleting an opened object ends its open as close() does.
AcDbObject::~AcDbObject()
{
    // For a listed view, a write view clears the writer and a read or notify view takes off one
    // reader; the id's entry goes once neither remains.
    ObjectModel& model = Model();
    auto view = std::find(model.views.begin(), model.views.end(), this);
    if (view == model.views.end())
        return;   // closed, or a view of an earlier session
    model.views.erase(view);
    auto state = model.opens.find(m_id.asULongLong());
    if (state == model.opens.end())
        return;
    if (m_mode == AcDb::kForWrite)
        state->second.writer = false;
    else if (state->second.readers > 0)
        --state->second.readers;
    if (!state->second.writer && state->second.readers == 0)
        model.opens.erase(state);
}
AcDbObjectId AcDbObject::objectId() const { return m_id; }

// The owner comes from the drawing record: the block table for a block, the layout dictionary for
// a layout, the stored owner for an entity, and the holding entity for an attribute. The block
// table and unknown ids get a null id.
AcDbObjectId AcDbObject::ownerId() const
{
    ObjectRef ref = FindObject(m_id);
    switch (ref.kind) {
    case ObjectKind::Block:
        return ref.data->blockTable;
    case ObjectKind::Layout:
        return ref.data->layoutDictionary;
    case ObjectKind::Entity:
        return ref.entity->owner;
    case ObjectKind::Attribute:
        return ref.entity->id;
    default:
        return AcDbObjectId();
    }
}

// Read from the live record rather than the stored pointer, so it is null once the object's
// database is no longer live.
AcDbDatabase* AcDbObject::database() const
{
    ObjectRef ref = FindObject(m_id);
    return ref ? ref.data->database : nullptr;
}

bool AcDbObject::isErased() const
{
    ObjectRef ref = FindObject(m_id);
    return (ref.block && ref.block->erased) || (ref.entity && ref.entity->erased) ||
           (ref.attribute && ref.attribute->erased);
}
// A view stays read-enabled until close(); read and notify views are never write-enabled.
bool AcDbObject::isReadEnabled() const { return !m_closed; }
bool AcDbObject::isWriteEnabled() const { return !m_closed && m_mode == AcDb::kForWrite; }

Acad::ErrorStatus AcDbObject::close()
{
    // Journalled before the check, so closing a view from an earlier session still shows in the
    // journal.
    InsideHost inside;
    Record(L"close(" + ObjArg(m_id) + L")");
    ObjectModel& model = Model();
    if (std::find(model.views.begin(), model.views.end(), this) == model.views.end())
        return Acad::eInvalidOpenState;   // a view of an earlier session
    // close deletes the view, so the caller's pointer must not be used after eOk.
    m_closed = true;
    delete this;   // the destructor ends the open
    return Acad::eOk;
}

AcDbObjectId AcDbEntity::blockId() const
{
    ObjectRef ref = FindObject(objectId());
    return ref.entity ? ref.entity->owner : AcDbObjectId();
}

// ------------------------------------------------------------ references and attributes

namespace {

class AttributeIterator : public AcDbObjectIterator {
public:
    // Takes the attribute ids in the entity's order and starts at the first one not erased.
    explicit AttributeIterator(std::vector<AcDbObjectId> ids) : m_ids(std::move(ids)) { start(false); }
    void start(bool atEnd) override
    {
        if (atEnd) {
            // From the end, m_index goes to the last id not erased, or to -1 when all are erased,
            // which done() reads as finished. Ids that no live database knows count as erased
            // here.
            m_index = static_cast<long long>(m_ids.size()) - 1;
            while (m_index >= 0 && Erased(m_index))
                --m_index;
        } else {
            m_index = 0;
            while (m_index < Size() && Erased(m_index))
                ++m_index;
        }
    }
    bool done() const override { return m_index < 0 || m_index >= Size(); }
    void step(bool backwards, bool skipErased) override
    {
        // Always moves at least one place; with skipErased it keeps going over erased ids until it
        // leaves the range.
        do {
            m_index += backwards ? -1 : 1;
        } while (skipErased && !done() && Erased(m_index));
    }
    AcDbObjectId objectId() const override { return done() ? AcDbObjectId() : m_ids[static_cast<size_t>(m_index)]; }

private:
    long long Size() const { return static_cast<long long>(m_ids.size()); }
    bool Erased(long long index) const
    {
        ObjectRef ref = FindObject(m_ids[static_cast<size_t>(index)]);
        return !ref || (ref.attribute && ref.attribute->erased);
    }
    std::vector<AcDbObjectId> m_ids;
    long long m_index = 0;
};

class ReferenceIdIterator : public AcDbBlockReferenceIdIterator {
public:
    // Starts at index 0 without a start() call; done() means the index is past the end.
    explicit ReferenceIdIterator(std::vector<AcDbObjectId> ids) : m_ids(std::move(ids)) {}
    void start() override { m_index = 0; }
    bool done() const override { return m_index >= m_ids.size(); }
    void step() override
    {
        if (!done())
            ++m_index;
    }
    Acad::ErrorStatus getBlockReferenceId(AcDbObjectId& id) const override
    {
        id = done() ? AcDbObjectId() : m_ids[m_index];
        // Past the end, the id is null and the status is eInvalidInput.
        return done() ? Acad::eInvalidInput : Acad::eOk;
    }
    Acad::ErrorStatus getBlockReference(AcDbBlockReference*& reference, AcDb::OpenMode mode,
                                        bool openErasedEntity) const override
    {
        reference = nullptr;
        // Past the end, the null id reaches OpenRecorded, which journals the call and answers
        // eNullObjectId unless a FailHostCall rule answers first.
        AcDbObjectId id = done() ? AcDbObjectId() : m_ids[m_index];
        AcDbObject* object = nullptr;
        Acad::ErrorStatus status = OpenRecorded(L"getBlockReference", object, id, mode, openErasedEntity,
                                                nullptr);
        if (status == Acad::eOk)
            reference = static_cast<AcDbBlockReference*>(object);
        return status;
    }

private:
    std::vector<AcDbObjectId> m_ids;
    size_t m_index = 0;
};

} // namespace

AcDbObjectId AcDbBlockReference::blockTableRecord() const
{
    ObjectRef ref = FindObject(objectId());
    return ref.entity ? ref.entity->block : AcDbObjectId();
}

// The ids are copied now, so attributes added later are not visited; the caller owns the returned
// iterator. Null when the view has no entity record.
AcDbObjectIterator* AcDbBlockReference::attributeIterator() const
{
    ObjectRef ref = FindObject(objectId());
    if (!ref.entity)
        return nullptr;
    std::vector<AcDbObjectId> ids;
    for (const AttributeData& attribute : ref.entity->attributes)
        ids.push_back(attribute.id);
    return new AttributeIterator(std::move(ids));
}

Acad::ErrorStatus AcDbBlockReference::openAttribute(AcDbAttribute*& attribute, AcDbObjectId id,
                                                    AcDb::OpenMode mode, bool openErasedOne)
{
    attribute = nullptr;
    ObjectRef ref = FindObject(id);
    // An attribute of another reference is refused with eInvalidInput after a plain Record, so a
    // FailHostCall rule for openAttribute is not spent on it. Ids that are not attributes go on
    // and fail in OpenNow, with eNotThatKindOfClass or eKeyNotFound.
    if (ref.kind == ObjectKind::Attribute && ref.entity->id != objectId()) {
        Record(L"openAttribute(" + ObjArg(id) + L", " + ModeArg(mode) + L")");
        return Acad::eInvalidInput;   // an attribute of another reference
    }
    AcDbObject* object = nullptr;
    Acad::ErrorStatus status = OpenRecorded(L"openAttribute", object, id, mode, openErasedOne,
                                            AcDbAttribute::desc());
    if (status == Acad::eOk)
        attribute = static_cast<AcDbAttribute*>(object);
    return status;
}

wchar_t* AcDbText::textString() const
{
    ObjectRef ref = FindObject(objectId());
    // Attributes get a new buffer, which the caller frees with acutDelBuffer; any other kind gets
    // null.
    return ref.attribute ? HostBuffer(ref.attribute->text) : nullptr;
}

Acad::ErrorStatus AcDbText::setTextString(const wchar_t* text)
{
    // The checks run in order: injected status first, then the write open, then that the view
    // still maps to an attribute. The new text marks the drawing changed.
    if (const int failure = RecordFallible(L"setTextString(" + ObjArg(objectId()) + L", " + Escaped(Str(text)) + L")"))
        return static_cast<Acad::ErrorStatus>(failure);
    if (!isWriteEnabled())
        return Acad::eNotOpenForWrite;
    ObjectRef ref = FindObject(objectId());
    if (!ref.attribute)
        return Acad::eWasErased;
    ref.attribute->text = Str(text);
    MarkChanged(*ref.data);
    return Acad::eOk;
}

Acad::ErrorStatus AcDbText::adjustAlignment(const AcDbDatabase* database)
{
    Record(L"adjustAlignment(" + ObjArg(objectId()) + L", " + DbArg(database) + L")");
    // Changes nothing and only tells whether the view is open for write.
    return isWriteEnabled() ? Acad::eOk : Acad::eNotOpenForWrite;
}

wchar_t* AcDbAttribute::tag() const
{
    ObjectRef ref = FindObject(objectId());
    return ref.attribute ? HostBuffer(ref.attribute->tag) : nullptr;
}

// ------------------------------------------------------------ tables and records

Acad::ErrorStatus AcDbSymbolTable::getIdAt(const wchar_t* name, AcDbObjectId& id, bool getErasedRecord) const
{
    // Searches the blocks of the table's drawing in order, ignoring case. Erased records are
    // skipped unless getErasedRecord is set, and id stays null on every failure.
    id.setNull();
    ObjectRef ref = FindObject(objectId());
    if (!ref || !name)
        return Acad::eInvalidInput;
    for (const BlockData& block : ref.data->blocks) {
        if (!EqualNoCase(block.name, name) || (block.erased && !getErasedRecord))
            continue;
        id = block.id;
        return Acad::eOk;
    }
    return Acad::eKeyNotFound;
}

bool AcDbSymbolTable::has(const wchar_t* name) const
{
    AcDbObjectId id;
    return getIdAt(name, id) == Acad::eOk;
}

Acad::ErrorStatus AcDbSymbolTableRecord::getName(const wchar_t*& name) const
{
    InsideHost inside;
    ObjectRef ref = FindObject(objectId());
    // Points into the drawing record's own string, so it holds only while that block record is
    // unchanged; the wchar_t*& overload hands out a HostBuffer copy instead.
    name = ref.block ? ref.block->name.c_str() : nullptr;
    return name ? Acad::eOk : Acad::eWasErased;
}

Acad::ErrorStatus AcDbSymbolTableRecord::getName(wchar_t*& name) const
{
    InsideHost inside;
    ObjectRef ref = FindObject(objectId());
    name = ref.block ? HostBuffer(ref.block->name) : nullptr;
    return name ? Acad::eOk : Acad::eWasErased;
}

Acad::ErrorStatus AcDbBlockTableRecord::pathName(const wchar_t*& path) const
{
    InsideHost inside;
    ObjectRef ref = FindObject(objectId());
    path = ref.block ? ref.block->xrefPath.c_str() : nullptr;
    return path ? Acad::eOk : Acad::eWasErased;
}

Acad::ErrorStatus AcDbBlockTableRecord::pathName(wchar_t*& path) const
{
    InsideHost inside;
    ObjectRef ref = FindObject(objectId());
    path = ref.block ? HostBuffer(ref.block->xrefPath) : nullptr;
    return path ? Acad::eOk : Acad::eWasErased;
}

bool AcDbBlockTableRecord::isFromExternalReference() const
{
    InsideHost inside;
    ObjectRef ref = FindObject(objectId());
    return ref.block && ref.block->isXref;
}

bool AcDbBlockTableRecord::isUnloaded() const
{
    ObjectRef ref = FindObject(objectId());
    // An xref counts as unloaded when it is marked not loaded or has no resolved path.
    return ref.block && ref.block->isXref && (!ref.block->xrefLoaded || ref.block->xrefResolvedPath.empty());
}

bool AcDbBlockTableRecord::isLayout() const
{
    ObjectRef ref = FindObject(objectId());
    // A block is a layout block when its layout id is set.
    return ref.block && !ref.block->layout.isNull();
}

bool AcDbBlockTableRecord::hasAttributeDefinitions() const
{
    ObjectRef ref = FindObject(objectId());
    return ref.block && ref.block->hasAttributeDefinitions;
}

AcDbObjectId AcDbBlockTableRecord::getLayoutId() const
{
    ObjectRef ref = FindObject(objectId());
    return ref.block ? ref.block->layout : AcDbObjectId();
}

Acad::ErrorStatus AcDbBlockTableRecord::newBlockReferenceIdIterator(AcDbBlockReferenceIdIterator*& iterator) const
{
    iterator = nullptr;
    ObjectRef ref = FindObject(objectId());
    if (!ref.block)
        return Acad::eWasErased;
    std::vector<AcDbObjectId> ids;
    // Collects the insert entities whose block is this record, in drawing order, erased ones
    // included.
    for (const EntityData& entity : ref.data->entities)
        if (entity.kind == L"insert" && entity.block == ref.block->id)
            ids.push_back(entity.id);
    iterator = new ReferenceIdIterator(std::move(ids));
    return Acad::eOk;
}

Acad::ErrorStatus AcDbLayout::getLayoutName(wchar_t*& name) const
{
    ObjectRef ref = FindObject(objectId());
    name = ref.layout ? HostBuffer(ref.layout->name) : nullptr;
    return name ? Acad::eOk : Acad::eWasErased;
}

AcDbObjectId AcDbLayout::getBlockTableRecordId() const
{
    ObjectRef ref = FindObject(objectId());
    return ref.layout ? ref.layout->block : AcDbObjectId();
}

AcDbBlockReferenceIdIterator::~AcDbBlockReferenceIdIterator() = default;
AcDbObjectIterator::~AcDbObjectIterator() = default;

const wchar_t* AcDbLayoutManager::findActiveLayout(bool allowModel, const AcDbDatabase* database)
{
    static std::wstring name;
    // Uses the host's working database when none is given, and answers null when there is neither.
    const AcDbDatabase* db = database ? database : State().workingDatabase;
    if (!db)
        return nullptr;
    // The name is copied into a function static, so the returned pointer outlives the call; each
    // call overwrites it.
    name = db->standinData()->activeLayout;
    // No active layout (SetActiveLayout with none).
    if (name.empty())
        return nullptr;
    // With allowModel false, an active layout named "Model" in any case gives null.
    if (!allowModel && EqualNoCase(name, L"Model"))
        return nullptr;
    return name.c_str();
}

Acad::ErrorStatus AcDbDatabase::getSymbolTable(AcDbBlockTable*& table, AcDb::OpenMode mode)
{
    table = nullptr;
    AcDbObject* object = nullptr;
    // Opens the drawing's block table id under the name getSymbolTable, so getBlockTable calls are
    // journalled and failed as getSymbolTable too.
    Acad::ErrorStatus status = OpenRecorded(L"getSymbolTable", object, m_data->blockTable, mode, false, nullptr);
    if (status == Acad::eOk)
        table = static_cast<AcDbBlockTable*>(object);
    return status;
}

Acad::ErrorStatus AcDbDatabase::getBlockTable(AcDbBlockTable*& table, AcDb::OpenMode mode)
{
    return getSymbolTable(table, mode);
}

AcDbLayoutManager* AcDbHostApplicationServices::layoutManager() const
{
    // One manager, shared by every caller and every database.
    static AcDbLayoutManager manager;
    return &manager;
}

Acad::ErrorStatus acdbOpenObject(AcDbObject*& object, AcDbObjectId id, AcDb::OpenMode mode, bool openErased)
{
    InsideHost inside;
    // Journalled as acdbOpenObject with no class, so an object of any kind may open.
    return OpenRecorded(L"acdbOpenObject", object, id, mode, openErased, nullptr);
}

Acad::ErrorStatus acdbOpenObjectOfClass(AcDbObject*& object, AcDbObjectId id, AcDb::OpenMode mode, bool openErased,
                                        const AcRxClass* cls)
{
    InsideHost inside;
    // Also journalled as acdbOpenObject, so a FailHostCall rule for acdbOpenObject covers this
    // call as well; the default AcDbObject class is named in the entry.
    return OpenRecorded(L"acdbOpenObject", object, id, mode, openErased, cls ? cls : AcDbObject::desc());
}

void acutDelBuffer(wchar_t*& buffer)
{
    delete[] buffer;
    buffer = nullptr;
}

// ------------------------------------------------------------ control

namespace acadhost {

// Only documents listed in Drawings() are accepted, so an unknown document pointer gives null
// rather than being used.
static DatabaseData* DataOf(AcApDocument* document)
{
    for (AcApDocument* open : Drawings())
        if (open == document)
            return open->database()->standinData();
    return nullptr;
}

AcDbObjectId EntityId(AcApDocument* document, const wchar_t* handle)
{
    DatabaseData* data = DataOf(document);
    // Null id when the document is not open or has no entity with that handle.
    EntityData* entity = data ? FindEntityByHandle(*data, Str(handle)) : nullptr;
    return entity ? entity->id : AcDbObjectId();
}

std::wstring EntityHandle(AcDbObjectId id)
{
    ObjectRef ref = FindObject(id);
    // Only entity ids give a handle; attributes, blocks and unknown ids give an empty string.
    return ref.kind == ObjectKind::Entity ? ref.entity->handle : std::wstring();
}

AcDbObjectId BlockId(AcApDocument* document, const wchar_t* blockName)
{
    DatabaseData* data = DataOf(document);
    BlockData* block = data ? FindBlock(*data, Str(blockName)) : nullptr;
    return block ? block->id : AcDbObjectId();
}

bool AttributeText(AcApDocument* document, const wchar_t* handle, const wchar_t* tag, std::wstring* text)
{
    DatabaseData* data = DataOf(document);
    EntityData* entity = data ? FindEntityByHandle(*data, Str(handle)) : nullptr;
    if (!entity)
        return false;
    // Takes the first attribute that is not erased and whose tag matches, ignoring case; text may
    // be null to test only for presence.
    for (const AttributeData& attribute : entity->attributes) {
        if (attribute.erased || !EqualNoCase(attribute.tag, Str(tag)))
            continue;
        if (text)
            *text = attribute.text;
        return true;
    }
    return false;
}

bool SetActiveLayout(AcApDocument* document, const wchar_t* layoutName)
{
    DatabaseData* data = DataOf(document);
    // A null or empty name clears the active layout, and findActiveLayout then answers null.
    if (data && Str(layoutName).empty()) {
        data->activeLayout.clear();
        return true;
    }
    LayoutData* layout = data ? FindLayout(*data, Str(layoutName)) : nullptr;
    if (!layout)
        return false;
    // Stores the layout's own spelling of the name, not the argument's.
    data->activeLayout = layout->name;
    return true;
}

int OpenObjectCount()
{
    // Counts the views opened in this session and not yet closed or deleted.
    return static_cast<int>(Model().views.size());
}

std::vector<std::wstring> OpenObjects()
{
    std::vector<std::wstring> lines;
    // One line per open view: class name, journal word, then read or write, with notify views
    // shown as read.
    for (AcDbObject* view : Model().views)
        lines.push_back(std::wstring(view->isA()->name()) + L" " + ObjArg(view->objectId()) + L" " +
                        (view->isWriteEnabled() ? L"write" : L"read"));
    return lines;
}

} // namespace acadhost
