// Drawing files of the stand-in host: a line-based text format (see
// docs/drawing-format.md), read and written through Win32 file calls, and the
// nested xrefs read from each xref's own file.
#include "host_internal.h"
#include "host_drawing.h"
#include <shlwapi.h>
#include <algorithm>
#include <set>

namespace acadhost::detail {
namespace {

// Name of the model-space block; a "Model" layout always gets this block, while every other layout
// gets a *Paper_Space name from AddLayout.
const wchar_t kModelSpace[] = L"*Model_Space";

// Reads the whole file as UTF-8 into wide text. It returns false only when the file cannot be
// opened or a read fails; an empty file gives empty text and true.
bool ReadTextFile(const std::wstring& path, std::wstring& text)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    std::string bytes;
    char buffer[65536];
    DWORD read = 0;
    bool ok = true;
    // ReadFile reports end of file as success with zero bytes read, so the loop stops on either a
    // failure or a zero-length read.
    while ((ok = ReadFile(file, buffer, sizeof(buffer), &read, nullptr)) && read > 0)
        bytes.append(buffer, read);
    CloseHandle(file);
    if (!ok)
        return false;
    // A leading UTF-8 byte-order mark is dropped so that the first word of the first line compares
    // equal to "drawing".
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
        bytes.erase(0, 3);
    text.clear();
    if (!bytes.empty()) {
        // The first call only measures the converted length, and the second fills the buffer sized
        // from it.
        int length = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
        text.resize(static_cast<size_t>(length));
        MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), &text[0], length);
    }
    return true;
}

// Encodes the text as UTF-8 without a byte-order mark and replaces any existing file. Empty text
// still creates an empty file, since the write is skipped but the create is not.
bool WriteTextFile(const std::wstring& path, const std::wstring& text)
{
    std::string bytes;
    if (!text.empty()) {
        int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
        bytes.resize(static_cast<size_t>(length));
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &bytes[0], length, nullptr,
                            nullptr);
    }
    // CREATE_ALWAYS truncates an existing file before anything is written.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    // A short write counts as failure, the same as a failed WriteFile call.
    bool ok = bytes.empty() || (WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                                written == bytes.size());
    CloseHandle(file);
    return ok;
}

// Splits a line into words: blanks separate them; a word in double quotes may
// hold blanks and is empty when written ""; "" inside quotes is one quote.
bool SplitWords(const std::wstring& line, std::vector<std::wstring>& words)
{
    words.clear();
    size_t i = 0, n = line.size();
    while (i < n) {
        if (line[i] == L' ' || line[i] == L'\t') {
            ++i;
            continue;
        }
        std::wstring word;
        // Inside quotes a doubled quote stands for one quote character. For example, "a""b" gives
        // the word a"b. A quote followed by anything else closes the word, so "a"b yields the two
        // words a and b.
        if (line[i] == L'"') {
            ++i;
            bool closed = false;
            while (i < n) {
                if (line[i] == L'"') {
                    if (i + 1 < n && line[i + 1] == L'"') {
                        word += L'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                word += line[i++];
            }
            // A quote left open to the end of the line makes the whole line invalid rather than
            // taking the rest of the line as a word.
            if (!closed)
                return false;
        } else {
            while (i < n && line[i] != L' ' && line[i] != L'\t')
                word += line[i++];
        }
        words.push_back(word);
    }
    return true;
}

std::wstring Quoted(const std::wstring& word)
{
    // Quoted is the inverse of SplitWords. An empty word, or one holding a blank, tab, quote or
    // '#', is written in quotes with inner quotes doubled, so empty text comes back as "" and a
    // word starting with '#' cannot be read as a comment line.
    bool plain = !word.empty() && word.find_first_of(L" \t\"#") == std::wstring::npos;
    if (plain)
        return word;
    std::wstring out = L"\"";
    for (wchar_t c : word) {
        if (c == L'"')
            out += L'"';
        out += c;
    }
    return out + L"\"";
}

// Creates a layout together with its layout block, cross-linked through LayoutData::block and
// BlockData::layout, and appends it in tab order. The name "Model" in any case maps to the
// model-space block and is stored as "Model".
LayoutData& AddLayout(DatabaseData& data, const std::wstring& name)
{
    bool model = EqualNoCase(name, L"Model");
    BlockData block;
    block.id = NewObjectId();
    if (model) {
        block.name = kModelSpace;
    } else {
        // Paper-space blocks are numbered by how many non-model layouts already exist. Layout1
        // after Model counts 0 and gets *Paper_Space, Layout2 counts 1 and gets *Paper_Space0, and
        // a third gets *Paper_Space1.
        int paperSpaces = 0;
        for (const LayoutData& layout : data.layouts)
            if (!EqualNoCase(layout.name, L"Model"))
                ++paperSpaces;
        block.name = paperSpaces == 0 ? L"*Paper_Space" : Format(L"*Paper_Space%d", paperSpaces - 1);
    }
    LayoutData layout;
    layout.id = NewObjectId();
    layout.name = model ? L"Model" : name;
    layout.block = block.id;
    block.layout = layout.id;
    AddBlock(data, block);
    data.layouts.push_back(layout);
    return data.layouts.back();
}

// Every drawing, whether default or read from a file, starts with fresh table ids and the model
// layout. A file's own "layout Model" line is therefore tolerated as a repeat.
void StartEmpty(DatabaseData& data)
{
    data.blockTable = NewObjectId();
    data.layoutDictionary = NewObjectId();
    AddLayout(data, L"Model");
}

// Only blocks made by AddLayout have a layout id set. Blocks read from "block" or "xref" lines
// leave it null.
bool IsLayoutBlock(const BlockData& block)
{
    return !block.layout.isNull();
}

} // namespace

AcDbObjectId NewObjectId()
{
    // The counter is process-wide, so ids never repeat across databases; the first id handed out
    // is 0x1001.
    static unsigned long long next = 0x1000;
    return AcDbObjectId(++next);
}

// For example, C:\d\a.dwg gives C:\d\. A path with no slash of either kind gives "", which
// ResolvePath treats as having no folder.
std::wstring FolderOf(const std::wstring& path)
{
    size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

std::wstring ResolvePath(const std::wstring& stored, const std::wstring& folder)
{
    if (stored.empty())
        return stored;
    // Absolute paths, and relative paths with no folder to start from, are returned unchanged.
    if (!PathIsRelativeW(stored.c_str()) || folder.empty())
        return stored;
    wchar_t combined[MAX_PATH * 2];
    // When PathCombineW fails, the stored path is appended to the folder as it stands.
    if (!PathCombineW(combined, folder.c_str(), stored.c_str()))
        return folder + stored;
    return combined;
}

namespace {

// A name as the look-ups key it: upper case, so that names are matched
// ignoring case.
std::wstring NameKey(std::wstring name)
{
    // CharUpperBuffW converts exactly name.size() characters in place, so the whole key is
    // upper-cased.
    if (!name.empty())
        CharUpperBuffW(&name[0], static_cast<DWORD>(name.size()));
    return name;
}

} // namespace

BlockData& AddBlock(DatabaseData& data, const BlockData& block)
{
    data.blocks.push_back(block);
    const size_t position = data.blocks.size() - 1;
    // emplace does not overwrite, so a later block with the same name ignoring case is still
    // stored but not reachable by name; FindBlock by name returns the first.
    data.blockByName.emplace(NameKey(block.name), position);   // the first of a name stays
    // Ids are unique from NewObjectId, so this entry is always new.
    data.blockById[block.id.asULongLong()] = position;
    return data.blocks.back();
}

EntityData& AddEntity(DatabaseData& data, const EntityData& entity)
{
    data.entities.push_back(entity);
    data.entityByHandle.emplace(NameKey(entity.handle), data.entities.size() - 1);
    return data.entities.back();
}

// Lookups by name or handle ignore case through NameKey and include erased records, so an erased
// name still blocks reuse in ReadDrawingFile.
BlockData* FindBlock(DatabaseData& data, const std::wstring& name)
{
    auto found = data.blockByName.find(NameKey(name));
    return found == data.blockByName.end() ? nullptr : &data.blocks[found->second];
}

BlockData* FindBlock(DatabaseData& data, AcDbObjectId id)
{
    auto found = data.blockById.find(id.asULongLong());
    return found == data.blockById.end() ? nullptr : &data.blocks[found->second];
}

// This search walks every entity, unlike the keyed searches by handle and by block id.
EntityData* FindEntity(DatabaseData& data, AcDbObjectId id)
{
    for (EntityData& entity : data.entities)
        if (entity.id == id)
            return &entity;
    return nullptr;
}

EntityData* FindEntityByHandle(DatabaseData& data, const std::wstring& handle)
{
    auto found = data.entityByHandle.find(NameKey(handle));
    return found == data.entityByHandle.end() ? nullptr : &data.entities[found->second];
}

LayoutData* FindLayout(DatabaseData& data, const std::wstring& name)
{
    for (LayoutData& layout : data.layouts)
        if (EqualNoCase(layout.name, name))
            return &layout;
    return nullptr;
}

// Built on StartEmpty, so the result has Model, Layout1 and Layout2 in that tab order with Model
// active.
void BuildDefaultDrawing(DatabaseData& data)
{
    StartEmpty(data);
    AddLayout(data, L"Layout1");
    AddLayout(data, L"Layout2");
    data.activeLayout = L"Model";
}

// The file is read in one pass, so layouts and blocks must appear before the entities that name
// them as owner or block. On failure the record keeps whatever was added before the failing line,
// and path and folder stay unset.
bool ReadDrawingFile(const std::wstring& path, DatabaseData& data, std::wstring& error)
{
    std::wstring text;
    if (!ReadTextFile(path, text)) {
        error = Format(L"cannot read the file (error %lu)", GetLastError());
        return false;
    }
    StartEmpty(data);
    std::wstring activeLayout = L"Model";
    bool sawHeader = false;
    EntityData* lastInsert = nullptr;
    size_t lineNumber = 0, start = 0;
    // Using <= gives a last line without a trailing newline its own pass. After a final newline
    // the extra empty line is skipped.
    while (start <= text.size()) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos)
            end = text.size();
        std::wstring line = Trim(text.substr(start, end - start));
        start = end + 1;
        ++lineNumber;
        if (line.empty() || line[0] == L'#')
            continue;
        std::vector<std::wstring> words;
        auto fail = [&](const std::wstring& why) {
            error = Format(L"line %zu: %ls", lineNumber, why.c_str());
            return false;
        };
        if (!SplitWords(line, words))
            return fail(L"a quoted word is not closed");
        const std::wstring& keyword = words[0];
        // The first line that is neither empty nor a comment must be exactly "drawing 1"; nothing
        // else is accepted before it.
        if (!sawHeader) {
            if (keyword != L"drawing" || words.size() != 2 || words[1] != L"1")
                return fail(L"not a drawing file of this host (its first line must be \"drawing 1\")");
            sawHeader = true;
            continue;
        }
        if (keyword == L"layout") {
            if (words.size() != 2 || words[1].empty())
                return fail(L"layout takes a name");
            // Duplicate layout names are checked ignoring case, and only Model may repeat, since
            // StartEmpty already made it.
            if (FindLayout(data, words[1])) {
                if (!EqualNoCase(words[1], L"Model"))
                    return fail(L"layout " + words[1] + L" is defined twice");
                continue;
            }
            AddLayout(data, words[1]);
        } else if (keyword == L"active") {
            if (words.size() != 2)
                return fail(L"active takes a layout name");
            activeLayout = words[1];
        } else if (keyword == L"xrefcycles") {
            if (words.size() != 2 || words[1] != L"kept")
                return fail(L"usage: xrefcycles kept");
            data.keepXrefCycles = true;
        } else if (keyword == L"block" || keyword == L"xref") {
            bool xref = keyword == L"xref";
            size_t fixed = xref ? 3 : 2;
            // Names starting with '*' are refused because that prefix belongs to the layout blocks
            // made by AddLayout.
            if (words.size() < fixed || words.size() > fixed + 1 || words[1].empty() || words[1][0] == L'*')
                return fail(xref ? L"usage: xref NAME PATH [unloaded]" : L"usage: block NAME [attdefs]");
            if (FindBlock(data, words[1]))
                return fail(L"block " + words[1] + L" is defined twice");
            BlockData block;
            block.id = NewObjectId();
            block.name = words[1];
            if (xref) {
                if (words[2].empty())
                    return fail(L"xref " + words[1] + L" has no path");
                block.isXref = true;
                block.xrefPath = words[2];
                // The optional last word is a flag. Any other word than "unloaded" (xref) or
                // "attdefs" (block) is an error.
                if (words.size() == 4) {
                    if (words[3] != L"unloaded")
                        return fail(L"unknown xref flag " + words[3]);
                    block.xrefLoaded = false;
                }
            } else if (words.size() == 3) {
                if (words[2] != L"attdefs")
                    return fail(L"unknown block flag " + words[2]);
                block.hasAttributeDefinitions = true;
            }
            AddBlock(data, block);
        } else if (keyword == L"insert" || keyword == L"line") {
            bool insert = keyword == L"insert";
            // insert HANDLE BLOCK in layout|block OWNER / line HANDLE in layout|block OWNER
            size_t at = insert ? 3 : 2;
            // For example, "insert 2A Door in layout Model" has six words: at is 3, words[3] is
            // "in", and the owner name is words[5].
            if (words.size() != at + 3 || words[at] != L"in" || (words[at + 1] != L"layout" && words[at + 1] != L"block"))
                return fail(insert ? L"usage: insert HANDLE BLOCK in layout|block OWNER"
                                   : L"usage: line HANDLE in layout|block OWNER");
            if (FindEntityByHandle(data, words[1]))
                return fail(L"handle " + words[1] + L" is used twice");
            EntityData entity;
            entity.id = NewObjectId();
            entity.handle = words[1];
            entity.kind = keyword;
            const std::wstring& ownerName = words[at + 2];
            if (words[at + 1] == L"layout") {
                LayoutData* layout = FindLayout(data, ownerName);
                if (!layout)
                    return fail(L"no layout " + ownerName);
                entity.owner = layout->block;
            } else {
                BlockData* owner = FindBlock(data, ownerName);
                // An entity may only be owned by a layout, or by a block definition that is
                // neither an xref nor a layout block.
                if (!owner || owner->isXref || IsLayoutBlock(*owner))
                    return fail(L"no block definition " + ownerName);
                entity.owner = owner->id;
            }
            if (insert) {
                BlockData* block = FindBlock(data, words[2]);
                // An insert may reference a block definition or an xref, but not a layout block.
                if (!block || IsLayoutBlock(*block))
                    return fail(L"no block " + words[2]);
                entity.block = block->id;
            }
            EntityData& added = AddEntity(data, entity);
            // Only an insert can take the attrib lines after it. A line entity ends that, while
            // layout, block and other lines in between do not.
            lastInsert = insert ? &added : nullptr;
        } else if (keyword == L"attrib") {
            if (words.size() != 3)
                return fail(L"usage: attrib TAG TEXT");
            if (!lastInsert)
                return fail(L"attrib must follow an insert");
            AttributeData attribute;
            attribute.id = NewObjectId();
            attribute.tag = words[1];
            attribute.text = words[2];
            lastInsert->attributes.push_back(attribute);
        } else {
            return fail(L"unknown keyword " + keyword);
        }
    }
    if (!sawHeader) {
        error = L"not a drawing file of this host (empty)";
        return false;
    }
    // The active layout is checked after all lines are read, so its line may come before the
    // layout line. It takes the layout's own spelling of the name.
    LayoutData* active = FindLayout(data, activeLayout);
    if (!active) {
        error = L"the active layout " + activeLayout + L" is not defined";
        return false;
    }
    data.activeLayout = active->name;
    data.path = path;
    data.folder = FolderOf(path);
    return true;
}

// Writes the drawing in the order ReadDrawingFile needs: layouts, active layout, cycle flag,
// blocks, then entities with their attributes. Layout blocks are not written, since the layout
// lines recreate them on reading.
bool WriteDrawingFile(const std::wstring& path, const DatabaseData& data, std::wstring& error)
{
    std::wstring out = L"# Drawing of the stand-in host\ndrawing 1\n";
    for (const LayoutData& layout : data.layouts)
        out += L"layout " + Quoted(layout.name) + L"\n";
    if (!data.activeLayout.empty())
        out += L"active " + Quoted(data.activeLayout) + L"\n";
    if (data.keepXrefCycles)
        out += L"xrefcycles kept\n";
    auto blockName = [&](AcDbObjectId id) -> const BlockData* {
        for (const BlockData& block : data.blocks)
            if (block.id == id)
                return &block;
        return nullptr;
    };
    // Nested xrefs are not written because they come from the xref files when the drawing is
    // resolved again; erased blocks are dropped too.
    for (const BlockData& block : data.blocks) {
        if (block.erased || IsLayoutBlock(block) || block.xrefNested)
            continue;
        if (block.isXref)
            out += L"xref " + Quoted(block.name) + L" " + Quoted(block.xrefPath) +
                   (block.xrefLoaded ? L"" : L" unloaded") + L"\n";
        else
            out += L"block " + Quoted(block.name) + (block.hasAttributeDefinitions ? L" attdefs" : L"") + L"\n";
    }
    // Erased entities and entities whose owning block is erased or missing are dropped. An insert
    // of an erased block is dropped together with its attributes.
    for (const EntityData& entity : data.entities) {
        if (entity.erased)
            continue;
        const BlockData* owner = blockName(entity.owner);
        if (!owner || owner->erased)
            continue;
        std::wstring where;
        if (IsLayoutBlock(*owner)) {
            for (const LayoutData& layout : data.layouts)
                if (layout.id == owner->layout)
                    where = L"in layout " + Quoted(layout.name);
        } else {
            where = L"in block " + Quoted(owner->name);
        }
        if (entity.kind == L"insert") {
            const BlockData* block = blockName(entity.block);
            if (!block || block->erased)
                continue;
            out += L"insert " + Quoted(entity.handle) + L" " + Quoted(block->name) + L" " + where + L"\n";
            for (const AttributeData& attribute : entity.attributes)
                if (!attribute.erased)
                    out += L"attrib " + Quoted(attribute.tag) + L" " + Quoted(attribute.text) + L"\n";
        } else {
            out += entity.kind + L" " + Quoted(entity.handle) + L" " + where + L"\n";
        }
    }
    if (!WriteTextFile(path, out)) {
        error = Format(L"cannot write the file (error %lu)", GetLastError());
        return false;
    }
    return true;
}

namespace {

// A path as the chain of an xref keys it: Win32 paths compare ignoring case.
std::wstring UpperKey(std::wstring path)
{
    if (!path.empty())
        CharUpperW(&path[0]);
    return path;
}

// True when `to` is `from` or among the xrefs `from` attaches, at any depth.
bool Attaches(DatabaseData& data, AcDbObjectId from, AcDbObjectId to, std::set<unsigned long long>& seen)
{
    // The `seen` set stops the walk at a block already visited, so a kept cycle in the graph
    // cannot recurse forever.
    if (from == to)
        return true;
    if (!seen.insert(from.asULongLong()).second)
        return false;
    BlockData* block = FindBlock(data, from);
    if (!block)
        return false;
    // The walk goes over a copy of the child list.
    std::vector<AcDbObjectId> children = block->xrefChildren;
    for (AcDbObjectId child : children)
        if (Attaches(data, child, to, seen))
            return true;
    return false;
}

// Reads the file of one xref and attaches what it attaches, recursively. Each
// block is read once per opening or reload (`resolved`). Unless the drawing
// keeps cycles, an attachment that leads back into the chain of files being
// read is left out; kept, it becomes an edge to the block of its name, and
// only `resolved` ends the recursion.
void ResolveXrefChain(DatabaseData& data, AcDbObjectId xrefId, const std::wstring& parentFolder,
                      std::set<std::wstring>& chain, std::set<unsigned long long>& resolved)
{
    // Worked case with cycles not kept: drawing D attaches A, A's file attaches B, and B's file
    // attaches A. Reading A puts D and A on the chain, B is added and read, and B's attachment of
    // A is skipped because A is on the chain. That leaves the single edge A to B.
    const bool keepCycles = KeepsXrefCycles(data);
    // Marked before reading, so any path that leads back to this block later does not read it
    // again in the same pass.
    resolved.insert(xrefId.asULongLong());
    BlockData* xref = FindBlock(data, xrefId);
    // Earlier edges and the found path are cleared, so each read rebuilds this xref's part of the
    // graph from its file as it is now.
    xref->xrefChildren.clear();
    xref->xrefResolvedPath.clear();
    xref->xrefParentFolder = parentFolder;
    std::wstring path = ResolvePath(xref->xrefPath, parentFolder);
    // A file that is not found leaves the resolved path empty and no children; an unloaded xref
    // whose file exists keeps the path but gets no children.
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
        return;   // not found: no content, no nested xrefs
    xref->xrefResolvedPath = path;
    if (!xref->xrefLoaded)
        return;
    const std::wstring key = UpperKey(path);
    // Without kept cycles a file already on the chain is not read at all, so its xref keeps the
    // path but has no children.
    if (!keepCycles && chain.count(key))
        return;   // a drawing that attaches itself along the chain
    // The file is read into a separate temporary database; only its xref lines are used, and they
    // become blocks of this drawing.
    AcDbDatabase file(false, true);
    std::wstring error;
    if (!ReadDrawingFile(path, *file.standinData(), error))
        return;
    // With kept cycles the key may already be on the chain. In that case only the call that
    // inserted it removes it at the end, so an outer call's entry stays.
    const bool entered = chain.insert(key).second;
    for (const BlockData& attached : file.standinData()->blocks) {
        if (!attached.isXref)
            continue;
        // An xref that attaches a drawing of its own chain would make a cycle.
        if (!keepCycles && chain.count(UpperKey(ResolvePath(attached.xrefPath, FolderOf(path)))))
            continue;
        // Nested xrefs share this drawing's block names: a child is found or added by name,
        // ignoring case.
        BlockData* child = FindBlock(data, attached.name);
        if (!child) {
            BlockData added;
            added.id = NewObjectId();
            added.name = attached.name;
            added.isXref = true;
            added.xrefNested = true;
            added.xrefPath = attached.xrefPath;
            added.xrefLoaded = attached.xrefLoaded;
            child = &AddBlock(data, added);
        } else if (!child->isXref || child->erased) {
            continue;   // the name stands for a block of this drawing
        } else if (child->xrefNested && !(keepCycles && resolved.count(child->id.asULongLong()))) {
            // Read again with its parent: the file may attach it differently now.
            // (An attachment that closes a kept cycle leaves the block as its
            // first parent read it.)
            child->xrefPath = attached.xrefPath;
            child->xrefLoaded = attached.xrefLoaded;
        }
        // Only nested children are read from here, each with the folder of this xref's file as the
        // base for its relative path. A top-level xref of the same name gets the edge but is read
        // in its own pass.
        AcDbObjectId childId = child->id;
        if (child->xrefNested && !resolved.count(childId.asULongLong()))
            ResolveXrefChain(data, childId, FolderOf(path), chain, resolved);
        // An edge to an xref that attaches this one would make a cycle.
        std::set<unsigned long long> seen;
        // This check uses the graph as just built, including the child's own edges from the
        // recursive read above.
        if (!keepCycles && Attaches(data, childId, xrefId, seen))
            continue;
        // The parent is looked up again by id after the recursive read, which may have added
        // blocks.
        BlockData* parent = FindBlock(data, xrefId);
        // An edge is added once even when the file attaches the same name more than once.
        if (std::find(parent->xrefChildren.begin(), parent->xrefChildren.end(), childId) ==
            parent->xrefChildren.end())
            parent->xrefChildren.push_back(childId);
    }
    if (entered)
        chain.erase(key);
}

} // namespace

namespace {

void ResolveXrefOnce(DatabaseData& data, BlockData& xref, const std::wstring& parentFolder,
                     std::set<unsigned long long>& resolved)
{
    // With a fresh chain, an xref resolved from the drawing's own folder cannot read the drawing's
    // own file. A drawing never saved has an empty path and starts with an empty chain.
    std::set<std::wstring> chain;
    if (!data.path.empty())
        chain.insert(UpperKey(data.path));   // no drawing is its own xref
    // `resolved` is shared by the caller across the top-level xrefs of one pass, so a nested xref
    // reached from two of them is read once, by the first.
    ResolveXrefChain(data, xref.id, parentFolder, chain, resolved);
}

} // namespace

void ResolveXref(DatabaseData& data, BlockData& xref, const std::wstring& parentFolder)
{
    // The files of every xref that attaches this one, at any depth, belong to
    // its chain: read again on its own, a nested xref of a cycle must not
    // attach one of them (the edge left out is then the same as when the
    // drawing was opened, and the rest of the cycle stays in the graph).
    std::set<std::wstring> chain;
    if (!data.path.empty())
        chain.insert(UpperKey(data.path));
    // The walk follows edges backwards: each pass finds the blocks whose child lists hold the
    // current id. `seen` stops it when the ancestors form a cycle.
    std::set<unsigned long long> seen{xref.id.asULongLong()};
    std::vector<AcDbObjectId> pending{xref.id};
    while (!pending.empty()) {
        const AcDbObjectId id = pending.back();
        pending.pop_back();
        for (const BlockData& parent : data.blocks) {
            if (!parent.isXref || parent.erased ||
                std::find(parent.xrefChildren.begin(), parent.xrefChildren.end(), id) == parent.xrefChildren.end() ||
                !seen.insert(parent.id.asULongLong()).second)
                continue;
            // An ancestor whose file was not found adds nothing to the chain but is still walked
            // for its own parents.
            if (!parent.xrefResolvedPath.empty())
                chain.insert(UpperKey(parent.xrefResolvedPath));
            pending.push_back(parent.id);
        }
    }
    // A fresh `resolved` set means this xref and every nested xref below it are read again from
    // their files.
    std::set<unsigned long long> resolved;
    ResolveXrefChain(data, xref.id, parentFolder, chain, resolved);
}

bool KeepsXrefCycles(const DatabaseData& data)
{
    // Either the drawing's own record or the host-wide setting is enough to keep cycles.
    return data.keepXrefCycles || State().keepXrefCycles;
}

void ResolveXrefs(DatabaseData& data)
{
    // The ids are collected first because resolving appends nested xref blocks, and appending to a
    // deque invalidates iterators over it, though not references.
    std::vector<AcDbObjectId> topLevel;
    for (const BlockData& block : data.blocks)
        if (block.isXref && !block.xrefNested)
            topLevel.push_back(block.id);
    // One pass: an xref attached along two paths is read once.
    std::set<unsigned long long> resolved;
    // Every top-level xref resolves against the drawing's folder, which is "" for a drawing never
    // saved, so ResolvePath then leaves relative paths as stored.
    for (AcDbObjectId id : topLevel)
        if (BlockData* xref = FindBlock(data, id))
            ResolveXrefOnce(data, *xref, data.folder, resolved);
}

} // namespace acadhost::detail
