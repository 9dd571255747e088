/*
 * Keeps entries in a doubly linked list owned through m_head. The search methods and the plain
 * cursor moves share one cursor, so First, Next or Previous during a search also move the point
 * FindNext resumes from.
 */
#include "workflows/XrefList.h"

XrefList::XrefList() : m_searchMode(kNoSearch), m_searchValue(0), m_head(nullptr), m_cursor(nullptr) {}

XrefList::~XrefList()
{
    // Saves each successor before freeing its entry, since the entries are reachable only through
    // this chain.
    while (m_head != nullptr) {
        XrefListEntry* next = m_head->next;
        delete m_head;
        m_head = next;
    }
}

void XrefList::AddEntry(CString name, CString path, unsigned long long value)
{
    // The new entry has no previous and the old head as next; the cursor, left unchanged, still
    // points at a live entry.
    XrefListEntry* entry = new XrefListEntry{nullptr, m_head, name, path, value};
    if (m_head != nullptr)
        m_head->previous = entry;
    m_head = entry;
}

bool XrefList::FindFirstByName(CString name)
{
    m_searchMode = kByName;
    m_searchName = name;
    m_cursor = m_head;
    return SearchStep();
}

bool XrefList::FindFirstByValue(unsigned long long value)
{
    m_searchMode = kByValue;
    m_searchValue = value;
    m_cursor = m_head;
    return SearchStep();
}

bool XrefList::FindNext()
{
    if (m_searchMode == kNoSearch)
        return false;
    // A null cursor means before the first entry, so the search restarts at the head instead of
    // stopping.
    m_cursor = m_cursor != nullptr ? m_cursor->next : m_head;
    return SearchStep();
}

bool XrefList::SearchStep()
{
    for (; m_cursor != nullptr; m_cursor = m_cursor->next) {
        const bool match = m_searchMode == kByValue ? m_cursor->value == m_searchValue
                                                    : lstrcmpiW(m_searchName, m_cursor->name) == 0;
        if (match)
            return true;
    }
    // Passing the end leaves the cursor null and clears the mode, so FindNext stays false until a
    // new FindFirst call.
    m_searchMode = kNoSearch;
    return false;
}

bool XrefList::First()
{
    m_cursor = m_head;
    return m_cursor != nullptr;
}

bool XrefList::Next()
{
    if (m_cursor == nullptr)
        return false;
    m_cursor = m_cursor->next;
    return m_cursor != nullptr;
}

bool XrefList::Previous()
{
    if (m_cursor == nullptr)
        return false;
    m_cursor = m_cursor->previous;
    return m_cursor != nullptr;
}

bool XrefList::RemoveCurrent()
{
    if (m_cursor == nullptr)
        return false;
    XrefListEntry* removed = m_cursor;
    // Removing the head moves m_head to its successor, which is null when it was the only entry.
    if (removed->previous != nullptr)
        removed->previous->next = removed->next;
    else
        m_head = removed->next;
    if (removed->next != nullptr)
        removed->next->previous = removed->previous;
    m_cursor = removed->previous;
    delete removed;
    return true;
}

CString XrefList::CurrentName() const
{
    return m_cursor != nullptr ? m_cursor->name : CString();
}

CString XrefList::CurrentPath() const
{
    return m_cursor != nullptr ? m_cursor->path : CString();
}

unsigned long long XrefList::CurrentValue() const
{
    return m_cursor != nullptr ? m_cursor->value : 0;
}
