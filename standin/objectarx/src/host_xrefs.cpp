// Xrefs: the xref graph of the working drawing, unloading and reloading, and
// the document lock.
#include "host_internal.h"
#include "host_drawing.h"

using namespace acadhost::detail;

AcDbXrefGraphNode::AcDbXrefGraphNode(const wchar_t* name, AcDbObjectId blockId, AcDbDatabase* database)
    : m_name(Str(name)), m_blockId(blockId), m_database(database)
{
}
AcDbXrefGraphNode::~AcDbXrefGraphNode() = default;
const wchar_t* AcDbXrefGraphNode::name() const { return m_name.c_str(); }
AcDbObjectId AcDbXrefGraphNode::btrId() const { return m_blockId; }
AcDbDatabase* AcDbXrefGraphNode::database() const { return m_database; }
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
void AcDbXrefGraphNode::addOut(AcDbXrefGraphNode* node)
{
    if (!node)
        return;
    m_out.push_back(node);
    node->m_in.push_back(this);
}

AcDbXrefGraph::AcDbXrefGraph() = default;
AcDbXrefGraph::~AcDbXrefGraph() { reset(); }
int AcDbXrefGraph::numNodes() const { return static_cast<int>(m_nodes.size()); }
AcDbXrefGraphNode* AcDbXrefGraph::xrefNode(int index) const
{
    return index >= 0 && index < numNodes() ? m_nodes[static_cast<size_t>(index)] : nullptr;
}
AcDbXrefGraphNode* AcDbXrefGraph::xrefNode(const wchar_t* name) const
{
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
AcDbXrefGraphNode* AcDbXrefGraph::rootNode() const { return m_nodes.empty() ? nullptr : m_nodes.front(); }
bool AcDbXrefGraph::isEmpty() const { return m_nodes.empty(); }
void AcDbXrefGraph::reset()
{
    for (AcDbXrefGraphNode* node : m_nodes)
        delete node;
    m_nodes.clear();
}
void AcDbXrefGraph::addNode(AcDbXrefGraphNode* node)
{
    if (node)
        m_nodes.push_back(node);
}

Acad::ErrorStatus acedGetCurDwgXrefGraph(AcDbXrefGraph& graph, bool)
{
    graph.reset();
    return Acad::eNotImplementedYet;
}
Acad::ErrorStatus acedXrefUnload(const wchar_t*, bool, AcDbDatabase*) { return Acad::eNotImplementedYet; }
Acad::ErrorStatus acedXrefReload(const wchar_t*, bool, AcDbDatabase*) { return Acad::eNotImplementedYet; }

AcAxDocLock::AcAxDocLock() { Lock(nullptr, kNormal); }
AcAxDocLock::AcAxDocLock(AcDbDatabase* database, DocLockType type) { Lock(database, type); }
AcAxDocLock::~AcAxDocLock() = default;
Acad::ErrorStatus AcAxDocLock::lockStatus() const { return m_status; }
void AcAxDocLock::Lock(AcDbDatabase*, DocLockType)
{
    m_document = nullptr;
    m_status = Acad::eNotImplementedYet;
}

namespace acadhost {

std::vector<XrefInfo> Xrefs(AcApDocument*) { return {}; }
void FailXrefGraph(int) {}
void FailDocLock(int) {}
int DocumentLockCount(AcApDocument*) { return -1; }

} // namespace acadhost
