// The xref commands: check an xref's file out or in, get a version of it,
// open it for editing; and the record of one chosen xref.
#pragma once
#include <windows.h>
#include <atlstr.h>

#include <cstddef>
#include <set>
#include <string>
#include <vector>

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

// Unloads xrefs of the current drawing and sees that each is reloaded: the
// normal path reloads them with Reload(); whatever is thrown between an unload
// and its reload, the guard reloads what is still unloaded when it goes. The
// names must outlive the guard.
class XrefReloadGuard {
public:
    // Room for `count` unloads, so that recording one cannot fail.
    explicit XrefReloadGuard(std::size_t count) { m_names.reserve(count); }
    ~XrefReloadGuard();
    XrefReloadGuard(const XrefReloadGuard&) = delete;
    XrefReloadGuard& operator=(const XrefReloadGuard&) = delete;

    // acedXrefUnload of the xref (quietly, in the current drawing).
    void Unload(const wchar_t* blockName);
    // acedXrefReload of every xref unloaded through the guard and not yet
    // reloaded, in the order of their unloads.
    void Reload();

private:
    std::vector<const wchar_t*> m_names;
    std::size_t m_reloaded = 0;
};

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
