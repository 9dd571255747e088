// The xrefs opened for editing: for each, the file opened, the xref's block
// name and the drawing that attaches it. A doubly linked list, newest entry
// first, with a built-in cursor and a built-in search; callers never see the
// entries themselves.
#pragma once
#include <windows.h>
#include <atlstr.h>

struct XrefListEntry {
    XrefListEntry* previous;
    XrefListEntry* next;
    CString name;               // compared ignoring case
    CString path;               // never compared
    unsigned long long value;   // compared for equality
};

class XrefList {
public:
    XrefList();
    virtual ~XrefList();
    XrefList(const XrefList&) = delete;
    XrefList& operator=(const XrefList&) = delete;

    // Puts a new entry in front of the list; the cursor and any running
    // search stay as they were.
    void AddEntry(CString name, CString path, unsigned long long value);

    // Start a search at the head: the cursor goes to the first entry that
    // matches (true), or the search ends (false). Names match ignoring case
    // in the user's locale, values by equality.
    bool FindFirstByName(CString name);
    bool FindFirstByValue(unsigned long long value);
    // Goes on with the running search after the cursor (from the head when
    // the cursor is before the first entry); false at once when no search
    // runs. A search that passes the end ends, and the cursor goes before
    // the first entry.
    bool FindNext();

    // Plain cursor moves; each is true when the cursor lands on an entry.
    // Next and Previous are false, and move nothing, without a cursor.
    bool First();
    bool Next();
    bool Previous();

    // Frees the entry under the cursor and puts the cursor on the entry
    // before it (before the first entry when it was the head), so that
    // FindNext goes on with the entry that followed the removed one. False
    // without a cursor.
    bool RemoveCurrent();

    // The entry under the cursor; empty strings and 0 without a cursor.
    CString CurrentName() const;
    CString CurrentPath() const;
    unsigned long long CurrentValue() const;

private:
    enum SearchMode : int { kNoSearch = 0, kByName = 1, kByValue = 2 };

    // Tests the cursor's entry and those after it; stops on the first match.
    bool SearchStep();

    int m_searchMode;
    CString m_searchName;
    unsigned long long m_searchValue;
    XrefListEntry* m_head;
    XrefListEntry* m_cursor;   // null: before the first entry
};
