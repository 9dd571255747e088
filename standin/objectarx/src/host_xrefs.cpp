// Xrefs: the xref graph of the working drawing, unloading and reloading, and
// the document lock.
#include "host_internal.h"
#include "host_drawing.h"
#include <set>
#include <unordered_map>

using namespace acadhost::detail;
using acadhost::EventKind;

// The node keeps its own copy of the name. Its edges are raw pointers to nodes that the graph
// owns.
AcDbXrefGraphNode::AcDbXrefGraphNode(const wchar_t* name, AcDbObjectId blockId, AcDbDatabase* database)
    : m_name(Str(name)), m_blockId(blockId), m_database(database)
{
}
AcDbXrefGraphNode::~AcDbXrefGraphNode() = default;
const wchar_t* AcDbXrefGraphNode::name() const { return m_name.c_str(); }
AcDbObjectId AcDbXrefGraphNode::btrId() const { return m_blockId; }
AcDbDatabase* AcDbXrefGraphNode::database() const { return m_database; }
// The root is built with a null block id, so a node is nested exactly when its first incoming edge
// comes from another xref rather than from the drawing. Example: root→A→B makes B nested and A
// not.
bool AcDbXrefGraphNode::isNested() const { return !m_in.empty() && !m_in.front()->m_blockId.isNull(); }
int AcDbXrefGraphNode::numOut() const { return static_cast<int>(m_out.size()); }
AcDbXrefGraphNode* AcDbXrefGraphNode::out(int index) const
{
    return index >= 0 && index < numOut() ? m_out[static_cast<size_t>(index)] : nullptr;
}
int AcDbXrefGraphNode::numIn() const { return static_cast<int>(m_in.size()); }
AcDbXrefGraphNode* AcDbXrefGraphNode::in(int index) const
{
    return index >= 0 && index < numIn() ? m_in[static_cast<size_t>(index)] : nullptr;
}
// Each edge is recorded on both ends so that out() and in() mirror each other. A null node is
// ignored, and a repeated edge is stored again.
void AcDbXrefGraphNode::addOut(AcDbXrefGraphNode* node)
{
    if (!node)
        return;
    m_out.push_back(node);
    node->m_in.push_back(this);
}

AcDbXrefGraph::AcDbXrefGraph() = default;
// The graph deletes every node it was given, so nodes passed to addNode must not be deleted
// elsewhere.
AcDbXrefGraph::~AcDbXrefGraph() { reset(); }
int AcDbXrefGraph::numNodes() const { return static_cast<int>(m_nodes.size()); }
AcDbXrefGraphNode* AcDbXrefGraph::xrefNode(int index) const
{
    return index >= 0 && index < numNodes() ? m_nodes[static_cast<size_t>(index)] : nullptr;
}
AcDbXrefGraphNode* AcDbXrefGraph::xrefNode(const wchar_t* name) const
{
    // The name match ignores case, and the first match in node order wins.
    for (AcDbXrefGraphNode* node : m_nodes)
        if (EqualNoCase(node->name(), Str(name)))
            return node;
    return nullptr;
}
AcDbXrefGraphNode* AcDbXrefGraph::xrefNode(AcDbObjectId blockId) const
{
    for (AcDbXrefGraphNode* node : m_nodes)
        if (node->btrId() == blockId)
            return node;
    return nullptr;
}
// The first node added; acedGetCurDwgXrefGraph always adds the drawing itself first.
AcDbXrefGraphNode* AcDbXrefGraph::rootNode() const { return m_nodes.empty() ? nullptr : m_nodes.front(); }
bool AcDbXrefGraph::isEmpty() const { return m_nodes.empty(); }
void AcDbXrefGraph::reset()
{
    InsideHost inside;
    for (AcDbXrefGraphNode* node : m_nodes)
        delete node;
    m_nodes.clear();
}
void AcDbXrefGraph::addNode(AcDbXrefGraphNode* node)
{
    if (node)
        m_nodes.push_back(node);
}

namespace {

DatabaseData* TargetDrawing(AcDbDatabase* hostDatabase)
{
    // A null database means the working drawing. Callers turn a null result into eNoDocument.
    AcDbDatabase* database = hostDatabase ? hostDatabase : State().workingDatabase;
    return database ? database->standinData() : nullptr;
}

BlockData* XrefBlock(DatabaseData& data, const std::wstring& name)
{
    // Only xref blocks that are not erased count. A plain block of the same name gives null, which
    // callers report as eXrefNotFound.
    BlockData* block = FindBlock(data, name);
    return block && block->isXref && !block->erased ? block : nullptr;
}

// True when `to` can be reached from `from` along the graph's edges.
bool Reaches(AcDbXrefGraphNode* from, AcDbXrefGraphNode* to, std::set<AcDbXrefGraphNode*>& seen)
{
    // The target is checked before the visited set, so it is found even when reached through a
    // node already seen. The visited set stops the walk going round a loop forever.
    if (from == to)
        return true;
    if (!seen.insert(from).second)
        return false;
    for (int i = 0; i < from->numOut(); ++i)
        if (Reaches(from->out(i), to, seen))
            return true;
    return false;
}

} // namespace

Acad::ErrorStatus acedGetCurDwgXrefGraph(AcDbXrefGraph& graph, bool includeGhosts)
{
    InsideHost inside;
    const int failure = RecordFallible(L"acedGetCurDwgXrefGraph(" + BoolArg(includeGhosts) + L")");
    // Cleared before the failure check, so a failed call leaves an empty graph rather than an old
    // one.
    graph.reset();
    if (failure != 0)
        return static_cast<Acad::ErrorStatus>(failure);
    AcDbDatabase* database = State().workingDatabase;
    if (!database)
        return Acad::eNoDocument;
    DatabaseData& data = *database->standinData();
    const bool keepCycles = KeepsXrefCycles(data);
    AcApDocument* document = acDocManagerPtr()->document(database);
    // The root is named after the document's title, or after the file name of the drawing's path
    // when no document holds it.
    std::wstring rootName = document ? std::wstring(document->docTitle()) : FileNameOf(data.path);
    auto* root = new AcDbXrefGraphNode(rootName.c_str(), AcDbObjectId(), database);
    graph.addNode(root);
    // Breadth first from the drawing: its own xrefs in block table order, then
    // what their files attach. One node per xref block.
    std::vector<std::pair<AcDbXrefGraphNode*, AcDbObjectId>> queue;
    std::unordered_map<unsigned long long, AcDbXrefGraphNode*> nodes;   // by block id
    for (const BlockData& block : data.blocks)
        if (block.isXref && !block.xrefNested && !block.erased)
            queue.emplace_back(root, block.id);
    for (size_t next = 0; next < queue.size(); ++next) {
        AcDbXrefGraphNode* parent = queue[next].first;
        BlockData* block = FindBlock(data, queue[next].second);
        if (!block || block->erased)
            continue;
        // A reference into the map by block id: a block queued again through another parent reuses
        // its node and only gains an edge.
        AcDbXrefGraphNode*& node = nodes[block->id.asULongLong()];
        bool added = false;
        if (!node) {
            node = new AcDbXrefGraphNode(block->name.c_str(), block->id, database);
            graph.addNode(node);
            added = true;
        }
        // An edge back up the chain closes a cycle: left out unless the
        // drawing keeps cycles. Each node is expanded once, so the walk ends.
        std::set<AcDbXrefGraphNode*> seen;
        // Example: A attaches B and B attaches A. The queue holds root→A, then A→B, then B→A. At
        // B→A, node A already exists and Reaches(A, B) is true through A→B, so the edge is left
        // out unless cycles are kept. A is not expanded again.
        if (keepCycles || !Reaches(node, parent, seen))
            parent->addOut(node);
        // Children are queued only on a block's first visit and only while it is loaded, so an
        // unloaded xref shows up as a leaf.
        if (added && block->xrefLoaded)
            for (AcDbObjectId child : block->xrefChildren)
                queue.emplace_back(node, child);
    }
    return Acad::eOk;
}

namespace {

// The journal entry and the look-up that unload and reload share: the xref
// block of that name in the target drawing, or the status to answer.
Acad::ErrorStatus FindXrefToChange(const wchar_t* call, const wchar_t* blockName, bool quiet,
                                   AcDbDatabase* hostDatabase, DatabaseData*& data, BlockData*& xref)
{
    // The journal entry comes first, so failed look-ups appear too. The checks run in this order:
    // a thrown fault, then no drawing (eNoDocument), then no such xref (eXrefNotFound).
    const int failure = RecordFallible(std::wstring(call) + L"(" + Escaped(Str(blockName)) + L", " + BoolArg(quiet) +
                                       L", " + DbArg(hostDatabase) + L")");
    if (failure != 0)
        return static_cast<Acad::ErrorStatus>(failure);
    data = TargetDrawing(hostDatabase);
    if (!data)
        return Acad::eNoDocument;
    xref = XrefBlock(*data, Str(blockName));
    return xref ? Acad::eOk : Acad::eXrefNotFound;
}

} // namespace

Acad::ErrorStatus acedXrefUnload(const wchar_t* blockName, bool quiet, AcDbDatabase* hostDatabase)
{
    InsideHost inside;
    DatabaseData* data = nullptr;
    BlockData* xref = nullptr;
    const Acad::ErrorStatus found = FindXrefToChange(L"acedXrefUnload", blockName, quiet, hostDatabase, data, xref);
    if (found != Acad::eOk)
        return found;
    // The notice appears only on a real change; unloading an unloaded xref again succeeds
    // silently.
    if (xref->xrefLoaded)
        Notify(EventKind::Info, L"xref unloaded: " + xref->name);
    xref->xrefLoaded = false;
    xref->xrefChildren.clear();   // its nested xrefs go with its content
    return Acad::eOk;
}

Acad::ErrorStatus acedXrefReload(const wchar_t* blockName, bool quiet, AcDbDatabase* hostDatabase)
{
    InsideHost inside;
    DatabaseData* data = nullptr;
    BlockData* xref = nullptr;
    const Acad::ErrorStatus found = FindXrefToChange(L"acedXrefReload", blockName, quiet, hostDatabase, data, xref);
    if (found != Acad::eOk)
        return found;
    // Marked loaded before the file is resolved, so an xref whose file is missing stays loaded
    // with an empty resolved path; Xrefs reports that as not loaded.
    xref->xrefLoaded = true;
    // A nested xref resolves against the folder of the drawing that attaches it when that folder
    // is known, and otherwise against this drawing's folder.
    std::wstring folder = xref->xrefNested && !xref->xrefParentFolder.empty() ? xref->xrefParentFolder
                                                                               : data->folder;
    AcDbObjectId id = xref->id;
    ResolveXref(*data, *xref, folder);
    // The block is looked up again by its id after ResolveXref instead of reusing the earlier
    // pointer.
    xref = FindBlock(*data, id);
    if (xref->xrefResolvedPath.empty()) {
        Notify(EventKind::Info, L"xref not found: " + xref->name + L" (" + xref->xrefPath + L")");
        return Acad::eFileNotFound;
    }
    Notify(EventKind::Info, L"xref reloaded: " + xref->name);
    return Acad::eOk;
}

// ------------------------------------------------------------ document lock

AcAxDocLock::AcAxDocLock() { Lock(nullptr, kNormal); }
AcAxDocLock::AcAxDocLock(AcDbDatabase* database, DocLockType type) { Lock(database, type); }

// A null database means the working drawing. The per-document count goes up only when the lock
// succeeds, so locks on one document add up: two live locks give a count of 2. lockStatus reports
// eNoDocument or the failure otherwise.
void AcAxDocLock::Lock(AcDbDatabase* database, DocLockType type)
{
    InsideHost inside;
    AcDbDatabase* target = database ? database : State().workingDatabase;
    AcApDocument* document = target ? acDocManagerPtr()->document(target) : nullptr;
    const int failure =
        RecordFallible(L"AcAxDocLock(" + DbArg(target) + L", " + std::to_wstring(static_cast<int>(type)) + L")");
    if (failure != 0) {
        m_status = static_cast<Acad::ErrorStatus>(failure);
        return;
    }
    if (!document) {
        m_status = Acad::eNoDocument;
        return;
    }
    m_document = document;
    m_status = Acad::eOk;
    ++State().documentLocks[document];
}

AcAxDocLock::~AcAxDocLock()
{
    InsideHost inside;
    if (!m_document)
        return;
    auto& locks = State().documentLocks;
    auto found = locks.find(m_document);
    // The entry is removed when the count reaches zero, so DocumentLockCount reports 0 for a fully
    // released document.
    if (found != locks.end() && --found->second <= 0)
        locks.erase(found);
    // Journaled without the chance of a thrown fault: a destructor must not throw.
    RecordQuietly(L"~AcAxDocLock(" + DocArg(m_document) + L")");
}

Acad::ErrorStatus AcAxDocLock::lockStatus() const { return m_status; }

namespace acadhost {

// Empty for a document that is not open. An xref counts as loaded only when its file was resolved.
// Children whose blocks can no longer be found are left out of the name list.
std::vector<XrefInfo> Xrefs(AcApDocument* document)
{
    std::vector<XrefInfo> infos;
    bool open = false;
    for (AcApDocument* each : Drawings())
        open = open || each == document;
    if (!open)
        return infos;
    DatabaseData& data = *document->database()->standinData();
    for (const BlockData& block : data.blocks) {
        if (!block.isXref || block.erased)
            continue;
        XrefInfo info;
        info.blockName = block.name;
        info.storedPath = block.xrefPath;
        info.resolvedPath = block.xrefResolvedPath;
        info.loaded = block.xrefLoaded && !block.xrefResolvedPath.empty();
        info.nested = block.xrefNested;
        for (AcDbObjectId child : block.xrefChildren)
            if (const BlockData* found = FindBlock(data, child))
                info.children.push_back(found->name);
        infos.push_back(info);
    }
    return infos;
}

void SetXrefCyclesKept(bool kept)
{
    State().keepXrefCycles = kept;
}

void FailXrefGraph(int status)
{
    // The name is the same one that acedGetCurDwgXrefGraph journals with RecordFallible.
    FailHostCall(L"acedGetCurDwgXrefGraph", status);
}

void FailDocLock(int status)
{
    // The name is the same one that AcAxDocLock::Lock journals with RecordFallible.
    FailHostCall(L"AcAxDocLock", status);
}

int DocumentLockCount(AcApDocument* document)
{
    // 0 for a document never locked or whose locks have all been released.
    auto found = State().documentLocks.find(document);
    return found == State().documentLocks.end() ? 0 : found->second;
}

} // namespace acadhost
