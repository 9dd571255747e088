// The xref commands: check an xref's file out or in, get a version of it,
// open it for editing; and the record of one chosen xref.
#pragma once
#include <windows.h>
#include <atlstr.h>

#include <set>
#include <string>

#include "arxheaders.h"

// One xref of the current drawing: its block name, the id of its block table
// record and the path of its drawing file as the record stores it (possibly
// relative; the commands make it absolute in place).
struct PickedXref {
    CString blockName;
    AcDbObjectId blockId;
    CString xrefPath;
};

// Block names of an xref and of the xrefs nested in it, in ordinal order.
using XrefNameSet = std::set<std::wstring>;

// True when the current drawing attaches an xref of that block name directly
// (ignoring case); `names` then holds its name and the names of every xref
// nested in it, each once. False without a working database, without an xref
// graph, or when no top-level xref has that name.
bool CollectXrefNames(CString blockName, XrefNameSet& names);

// Reads the xref whose block table record is `recordId`: true, with `out`
// filled, when the record opens and is an xref's. Closes what it opens.
bool ReadXrefRecord(AcDbObjectId recordId, PickedXref& out);

// Asks the host document manager to open `data` (a zero-terminated full path)
// as a new document; called in the host's application context.
void OpenDrawingCallback(void* data);
