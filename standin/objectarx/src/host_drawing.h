// The stand-in host's record of a drawing's content, and its drawing files.
#pragma once
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>
#include "acdb.h"

namespace acadhost::detail {

struct AttributeData {
    AcDbObjectId id;
    std::wstring tag;
    std::wstring text;
    bool erased = false;
};

// An entity owned by a layout's block or by a block definition.
struct EntityData {
    AcDbObjectId id;
    std::wstring handle;       // the name the drawing file and scripts use
    std::wstring kind;         // "insert" (block reference) or "line"
    AcDbObjectId owner;        // the owning block table record
    AcDbObjectId block;        // insert: the referenced block table record
    bool erased = false;
    std::vector<AttributeData> attributes;   // insert: in attribute order
};

// A block table record: a layout's block, a block definition or an xref.
struct BlockData {
    AcDbObjectId id;
    std::wstring name;
    bool erased = false;
    bool hasAttributeDefinitions = false;
    AcDbObjectId layout;       // layout blocks: their layout
    bool isXref = false;
    std::wstring xrefPath;     // as stored by the drawing that attaches it
    bool xrefLoaded = true;    // false when unloaded (or its file was not found)
    bool xrefNested = false;   // read from another xref's file, not stored in this drawing
    std::wstring xrefResolvedPath;   // where the host found its file ("" when not found)
    std::wstring xrefParentFolder;   // folder its stored path was resolved against
    std::vector<AcDbObjectId> xrefChildren;   // xrefs its file attaches (graph edges)
};

struct LayoutData {
    AcDbObjectId id;
    std::wstring name;         // "Model" for model space
    AcDbObjectId block;
};

struct DatabaseData {
    AcDbDatabase* database = nullptr;
    std::wstring path;         // the drawing file ("" for a drawing never saved)
    std::wstring folder;       // where relative xref paths start (with backslash)
    AcDbObjectId blockTable;
    AcDbObjectId layoutDictionary;
    std::vector<LayoutData> layouts;   // tab order, model space first
    // Deques: records are only ever added (erasing sets a flag), so pointers
    // and names handed out stay valid while the drawing is open.
    std::deque<BlockData> blocks;      // block table order
    std::deque<EntityData> entities;
    // Positions in the deques, kept by AddBlock and AddEntity: block names and
    // entity handles in upper case (the first record of a name), block ids.
    // A drawing of thousands of xrefs is read and searched without walking
    // every record for each name.
    std::unordered_map<std::wstring, size_t> blockByName;
    std::unordered_map<unsigned long long, size_t> blockById;
    std::unordered_map<std::wstring, size_t> entityByHandle;
    std::wstring activeLayout = L"Model";
    bool keepXrefCycles = false;   // the file's record "xrefcycles kept"
    short dbmod = 0;
    bool changed = false;      // changed since the last document event was sent
    std::vector<AcDbObjectId> pickfirst;   // session state, not written
};

// Where an object id lives in a drawing.
enum class ObjectKind { None, BlockTable, Block, Layout, Entity, Attribute };
struct ObjectRef {
    ObjectKind kind = ObjectKind::None;
    DatabaseData* data = nullptr;
    BlockData* block = nullptr;
    LayoutData* layout = nullptr;
    EntityData* entity = nullptr;
    AttributeData* attribute = nullptr;
    explicit operator bool() const { return kind != ObjectKind::None; }
};
// Finds an object of any live database (documents and xref files being read).
ObjectRef FindObject(AcDbObjectId id);
// Databases alive now, in creation order; a database leaves when destroyed.
std::vector<DatabaseData*>& LiveDatabases();
void ForgetDatabase(DatabaseData* data);
// A host buffer (acutDelBuffer) holding a copy of the text.
wchar_t* HostBuffer(const std::wstring& text);
// How an object is named in the journal: block name, entity handle, HANDLE.TAG
// of an attribute, layout name, "BlockTable".
std::wstring ObjArg(AcDbObjectId id);

AcDbObjectId NewObjectId();

// An empty drawing: model space and the layouts Layout1 and Layout2.
void BuildDefaultDrawing(DatabaseData& data);
// Reads a drawing file into an empty record; false with a message on error.
bool ReadDrawingFile(const std::wstring& path, DatabaseData& data, std::wstring& error);
// Writes the drawing (its own content; nested xrefs come from the xref files).
bool WriteDrawingFile(const std::wstring& path, const DatabaseData& data, std::wstring& error);
// (Re)reads the file of a loaded xref block and adds the xrefs it attaches as
// nested xref blocks with graph edges, recursively. A missing file leaves the
// xref unloaded.
void ResolveXref(DatabaseData& data, BlockData& xref, const std::wstring& parentFolder);
// Resolves every top-level xref of the drawing.
void ResolveXrefs(DatabaseData& data);
// Whether the drawing's xrefs keep the attachment that closes a cycle: the
// host's control (SetXrefCyclesKept) or the drawing's own record.
bool KeepsXrefCycles(const DatabaseData& data);

// Adds a record at the end of the drawing's deque and to its look-ups.
BlockData& AddBlock(DatabaseData& data, const BlockData& block);
EntityData& AddEntity(DatabaseData& data, const EntityData& entity);
BlockData* FindBlock(DatabaseData& data, const std::wstring& name);   // ignoring case, erased too
BlockData* FindBlock(DatabaseData& data, AcDbObjectId id);
EntityData* FindEntity(DatabaseData& data, AcDbObjectId id);
EntityData* FindEntityByHandle(DatabaseData& data, const std::wstring& handle);
LayoutData* FindLayout(DatabaseData& data, const std::wstring& name);  // ignoring case

// Marks the drawing changed: DBMOD gets the "objects modified" bit, and the
// document event follows (after the running command, or at once).
void MarkChanged(DatabaseData& data);

std::wstring FolderOf(const std::wstring& path);   // with trailing backslash
std::wstring ResolvePath(const std::wstring& stored, const std::wstring& folder);

} // namespace acadhost::detail
