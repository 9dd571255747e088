// Xrefs of the stand-in AutoCAD host: the xref graph of the working drawing
// and unloading and reloading xrefs.
#pragma once
#include <string>
#include <vector>
#include "acdb.h"

// One drawing of an xref graph: the root (the drawing itself) or an xref.
// Nodes belong to their graph.
class ACADSTANDIN_API AcDbXrefGraphNode {
public:
    AcDbXrefGraphNode(const wchar_t* name, AcDbObjectId blockId, AcDbDatabase* database);
    virtual ~AcDbXrefGraphNode();
    AcDbXrefGraphNode(const AcDbXrefGraphNode&) = delete;
    AcDbXrefGraphNode& operator=(const AcDbXrefGraphNode&) = delete;

    // The xref's block name (the root: the drawing's title).
    const wchar_t* name() const;
    // The xref's block table record in the graph's drawing (null for the root).
    AcDbObjectId btrId() const;
    // The graph's drawing (the one whose records the ids are).
    AcDbDatabase* database() const;
    bool isNested() const;
    // The xrefs this drawing attaches, in attachment order.
    int numOut() const;
    AcDbXrefGraphNode* out(int index) const;
    // The drawings that attach this one.
    int numIn() const;
    AcDbXrefGraphNode* in(int index) const;

    // Filled by the host.
    void addOut(AcDbXrefGraphNode* node);

private:
    std::wstring m_name;
    AcDbObjectId m_blockId;
    AcDbDatabase* m_database;
    std::vector<AcDbXrefGraphNode*> m_out;
    std::vector<AcDbXrefGraphNode*> m_in;
};

// The xref graph of a drawing; the caller makes it, the host fills it. The
// first node is the root. Every xref block is one node (a child attached by
// two xrefs has two parents); an edge that would close a cycle is left out,
// unless the host keeps cycles (acadhost::SetXrefCyclesKept, or the drawing's
// record "xrefcycles kept"): then a graph may hold one.
class ACADSTANDIN_API AcDbXrefGraph {
public:
    AcDbXrefGraph();
    virtual ~AcDbXrefGraph();
    AcDbXrefGraph(const AcDbXrefGraph&) = delete;
    AcDbXrefGraph& operator=(const AcDbXrefGraph&) = delete;

    int numNodes() const;
    AcDbXrefGraphNode* xrefNode(int index) const;
    // By block name (ignoring case) or record id; null when absent.
    AcDbXrefGraphNode* xrefNode(const wchar_t* name) const;
    AcDbXrefGraphNode* xrefNode(AcDbObjectId blockId) const;
    AcDbXrefGraphNode* rootNode() const;
    bool isEmpty() const;
    // Deletes every node.
    void reset();

    // Filled by the host.
    void addNode(AcDbXrefGraphNode* node);

private:
    std::vector<AcDbXrefGraphNode*> m_nodes;
};

// Fills the graph (reset first) with the working drawing's xrefs. eOk, or
// eNoDocument without a working drawing, or the status a test asked for
// (acadhost::FailXrefGraph). includeGhosts is recorded only.
ACADSTANDIN_API Acad::ErrorStatus acedGetCurDwgXrefGraph(AcDbXrefGraph& graph, bool includeGhosts = false);
// Unloads the xref of that block name in the drawing (the working one when
// null): its nested xrefs go with its content. Unloading one already unloaded,
// or a nested xref's name, is harmless (eOk). eXrefNotFound for a name that is
// no xref block of the drawing.
ACADSTANDIN_API Acad::ErrorStatus acedXrefUnload(const wchar_t* blockName, bool quiet = true,
                                                 AcDbDatabase* hostDatabase = nullptr);
// Reloads it: reads its file again (stored path resolved against the folder
// of the drawing that attaches it), so the nested xrefs of the file as it is
// now appear as records and graph nodes. A missing file leaves it unloaded
// (eFileNotFound).
ACADSTANDIN_API Acad::ErrorStatus acedXrefReload(const wchar_t* blockName, bool quiet = true,
                                                 AcDbDatabase* hostDatabase = nullptr);
