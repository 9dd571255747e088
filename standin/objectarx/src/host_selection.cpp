// Selection: the pickfirst selection of each document, selection sets and
// entity picks from the running command's input.
#include "host_internal.h"
#include "host_drawing.h"
#include <algorithm>

using namespace acadhost::detail;
using acadhost::EventKind;

namespace {

// Second word of an entity name and of a selection-set name, so that one
// is not taken for the other.
const long long kEntityTag = 0x454E54;   // "ENT"
const long long kSetTag = 0x5353;        // "SS"

// Live selection sets, keyed by the first word of their ads_name. next counts up from 1 and only
// ResetSelectionSets rewinds it, so a freed name is not handed out again. Example: two acedSSGet
// calls make sets 1 and 2; after freeing 1, the next set is 3.
struct SelectionSets {
    std::map<long long, std::vector<AcDbObjectId>> sets;
    long long next = 1;
};

SelectionSets& Sets()
{
    // One store for the whole host, not per drawing. A set keeps its ids after the current
    // document changes.
    static SelectionSets sets;
    return sets;
}

DatabaseData* CurrentDrawing()
{
    AcApDocument* document = CurrentDocument();
    return document ? document->database()->standinData() : nullptr;
}

// Stored pickfirst ids can outlive their entities. This keeps, in stored order, only the ids whose
// entity still exists and is not erased, and leaves the stored list unpruned.
std::vector<AcDbObjectId> LivePickfirst(DatabaseData& data)
{
    std::vector<AcDbObjectId> ids;
    for (AcDbObjectId id : data.pickfirst) {
        EntityData* entity = FindEntity(data, id);
        if (entity && !entity->erased)
            ids.push_back(id);
    }
    return ids;
}

bool RunningUsesPickfirst()
{
    const auto& running = State().running;
    if (running.empty())
        return false;
    // Only the command at the front of the running list decides; nothing running means the
    // pickfirst is not used.
    return (running.front().flags & ACRX_CMD_USEPICKSET) != 0;
}

// Stores the ids under the next name and writes {name, kSetTag} into the caller's ads_name. It
// always returns RTNORM, so callers can return its result directly.
int MakeSet(std::vector<AcDbObjectId> ids, ads_name selectionSet)
{
    long long name = Sets().next++;
    Sets().sets[name] = std::move(ids);
    selectionSet[0] = name;
    selectionSet[1] = kSetTag;
    return RTNORM;
}

std::vector<AcDbObjectId>* FindSet(const ads_name selectionSet)
{
    // Rejects null, names whose second word is not the set tag (an entity name, for example), and
    // names of freed or never-made sets.
    if (!selectionSet || selectionSet[1] != kSetTag)
        return nullptr;
    auto found = Sets().sets.find(selectionSet[0]);
    return found == Sets().sets.end() ? nullptr : &found->second;
}

std::wstring SetArg(const ads_name selectionSet)
{
    return FindSet(selectionSet) ? Format(L"ss%lld", selectionSet[0]) : std::wstring(L"invalid");
}

// Reads input items naming entities of the drawing until an empty item or
// the end of the input; `single` stops after the first entity.
std::vector<AcDbObjectId> ReadPicks(DatabaseData& data, const std::wstring& prompt, bool single, bool& cancelled)
{
    std::vector<AcDbObjectId> picked;
    cancelled = false;
    Output(prompt);
    std::wstring item;
    while (true) {
        // When input ends, that counts as a cancel only if nothing was picked yet; picks already
        // made are returned as a normal end.
        if (!NextInputItem(item)) {
            cancelled = picked.empty();
            break;
        }
        if (item.empty())
            break;
        EntityData* entity = FindEntityByHandle(data, item);
        // An unknown or erased handle is echoed with an error and the prompt is shown again;
        // reading goes on.
        if (!entity || entity->erased) {
            Output(item + L"\n*Invalid selection*\n" + prompt);
            continue;
        }
        Output(item + L"\n");
        // Picking the same entity twice adds it once, so a set never repeats an id.
        if (std::find(picked.begin(), picked.end(), entity->id) == picked.end())
            picked.push_back(entity->id);
        if (single)
            break;
    }
    return picked;
}

} // namespace

namespace acadhost::detail {

void ResetSelectionSets()
{
    Sets() = SelectionSets();
}

void ClearPickfirstOnCommand(int flags, AcApDocument* document)
{
    // Only a command started from the command line counts, not one that a
    // running command calls (acedCommandS).
    if (!State().running.empty() || (flags & ACRX_CMD_USEPICKSET) || !document)
        return;
    // Example: a plain command typed with an empty running list, without ACRX_CMD_USEPICKSET,
    // empties the document's stored pickfirst.
    document->database()->standinData()->pickfirst.clear();
}

} // namespace acadhost::detail

// Only the default mode and "I" (any case) are served, and points or filters fail. "I" builds a
// set from the live pickfirst, or gives RTERROR if it is empty. The default mode uses the
// pickfirst only when the running command has ACRX_CMD_USEPICKSET; otherwise it reads picks. With
// nothing picked, the end of input gives RTCAN and an empty item gives RTERROR.
int acedSSGet(const wchar_t* mode, const void* point1, const void* point2, const resbuf* filter,
              ads_name selectionSet)
{
    const int failure = RecordFallible(L"acedSSGet(" + (mode ? Escaped(mode) : std::wstring(L"null")) + L", " +
                                       PtrArg(point1) + L", " + PtrArg(point2) + L", " + PtrArg(filter) + L")");
    if (!selectionSet)
        return RTERROR;
    // Zeroed before the failure check, so every failure after this point leaves the caller holding
    // a name that no set matches.
    selectionSet[0] = selectionSet[1] = 0;
    if (failure != 0)
        return failure;
    if (point1 || point2 || filter)
        return RTERROR;   // not supported by the stand-in
    DatabaseData* data = CurrentDrawing();
    if (!data)
        return RTERROR;
    std::vector<AcDbObjectId> pickfirst = LivePickfirst(*data);
    if (mode && EqualNoCase(mode, L"I"))
        return pickfirst.empty() ? RTERROR : MakeSet(pickfirst, selectionSet);
    if (mode && *mode)
        return RTERROR;   // other modes are not supported
    if (!pickfirst.empty() && RunningUsesPickfirst())
        return MakeSet(pickfirst, selectionSet);
    bool cancelled = false;
    std::vector<AcDbObjectId> picked = ReadPicks(*data, L"Select objects: ", false, cancelled);
    if (picked.empty()) {
        if (cancelled)
            Output(L"*Cancel*\n");
        return cancelled ? RTCAN : RTERROR;
    }
    return MakeSet(picked, selectionSet);
}

int acedSSLength(const ads_name selectionSet, Adesk::Int32* length)
{
    const int failure = RecordFallible(L"acedSSLength(" + SetArg(selectionSet) + L")");
    std::vector<AcDbObjectId>* set = FindSet(selectionSet);
    if (length)
        *length = set && failure == 0 ? static_cast<Adesk::Int32>(set->size()) : 0;
    if (failure != 0)
        return failure;
    return set && length ? RTNORM : RTERROR;
}

int acedSSName(const ads_name selectionSet, Adesk::Int32 index, ads_name entity)
{
    const int failure = RecordFallible(L"acedSSName(" + SetArg(selectionSet) + L", " + std::to_wstring(index) + L")");
    std::vector<AcDbObjectId>* set = FindSet(selectionSet);
    if (!entity)
        return RTERROR;
    entity[0] = entity[1] = 0;
    if (failure != 0)
        return failure;
    // The index is zero-based. Example: for a set of 2 ids, index 2 or -1 gives RTERROR.
    if (!set || index < 0 || static_cast<size_t>(index) >= set->size())
        return RTERROR;
    // An entity name is the object id's value plus kEntityTag, the same form that acedEntSel
    // writes and acdbGetObjectId accepts.
    entity[0] = static_cast<long long>((*set)[static_cast<size_t>(index)].asULongLong());
    entity[1] = kEntityTag;
    return RTNORM;
}

int acedSSFree(const ads_name selectionSet)
{
    // Journaled with Record rather than RecordFallible, so no failure status can come from the
    // journal here. Freeing the same name twice gives RTERROR the second time; other names stay
    // valid.
    Record(L"acedSSFree(" + SetArg(selectionSet) + L")");
    if (!FindSet(selectionSet))
        return RTERROR;
    Sets().sets.erase(selectionSet[0]);
    return RTNORM;
}

int acedEntSel(const wchar_t* prompt, ads_name entity, ads_point point)
{
    const int failure = RecordFallible(L"acedEntSel(" + Escaped(Str(prompt)) + L")");
    if (entity)
        entity[0] = entity[1] = 0;
    // The point is cleared and never set afterwards, so a successful pick still reports the
    // origin.
    if (point)
        point[0] = point[1] = point[2] = 0.0;
    if (failure != 0)
        return failure;
    DatabaseData* data = CurrentDrawing();
    if (!entity || !data)
        return RTERROR;
    bool cancelled = false;
    std::vector<AcDbObjectId> picked = ReadPicks(*data, Str(prompt), true, cancelled);
    // Unlike acedSSGet, an empty item with nothing picked gives RTNONE, not RTERROR.
    if (picked.empty()) {
        if (cancelled)
            Output(L"*Cancel*\n");
        return cancelled ? RTCAN : RTNONE;
    }
    entity[0] = static_cast<long long>(picked.front().asULongLong());
    entity[1] = kEntityTag;
    return RTNORM;
}

Acad::ErrorStatus acdbGetObjectId(AcDbObjectId& id, const ads_name entity)
{
    // The id stays null on every failure.
    id.setNull();
    AcDbObjectId candidate(entity && entity[1] == kEntityTag ? static_cast<unsigned long long>(entity[0]) : 0ULL);
    // The lookup runs before the failure check so that the journal can show the entity's handle. A
    // name without the entity tag is looked up as id 0 and journaled as "invalid".
    ObjectRef ref = FindObject(candidate);
    const int failure = RecordFallible(L"acdbGetObjectId(" +
                                       (ref.kind == ObjectKind::Entity ? Escaped(ref.entity->handle)
                                                                       : std::wstring(L"invalid")) +
                                       L")");
    if (failure != 0)
        return static_cast<Acad::ErrorStatus>(failure);
    if (!entity || entity[1] != kEntityTag)
        return Acad::eInvalidInput;
    if (ref.kind != ObjectKind::Entity)
        return Acad::eInvalidInput;
    id = candidate;
    return Acad::eOk;
}

namespace acadhost {

// Returns false, with the pickfirst left as it was, if the document is not open or any handle is
// unknown or erased. Duplicates collapse into one id, and an empty list clears the selection and
// returns true. The notice lists the handles as given, repeats included.
bool SetPickfirst(AcApDocument* document, const std::vector<std::wstring>& handles)
{
    bool open = false;
    for (AcApDocument* each : Drawings())
        open = open || each == document;
    if (!open)
        return false;
    DatabaseData& data = *document->database()->standinData();
    std::vector<AcDbObjectId> ids;
    for (const std::wstring& handle : handles) {
        EntityData* entity = FindEntityByHandle(data, handle);
        if (!entity || entity->erased)
            return false;
        if (std::find(ids.begin(), ids.end(), entity->id) == ids.end())
            ids.push_back(entity->id);
    }
    data.pickfirst = ids;
    std::wstring shown;
    for (const std::wstring& handle : handles)
        shown += L" " + handle;
    Notify(EventKind::Info, L"selected in " + std::wstring(document->docTitle()) + L":" +
                                (shown.empty() ? std::wstring(L" nothing") : shown));
    return true;
}

// Empty for a document that is not open. Otherwise the handles of the live pickfirst entries, in
// stored order.
std::vector<std::wstring> Pickfirst(AcApDocument* document)
{
    std::vector<std::wstring> handles;
    for (AcApDocument* each : Drawings()) {
        if (each != document)
            continue;
        DatabaseData& data = *document->database()->standinData();
        for (AcDbObjectId id : LivePickfirst(data))
            handles.push_back(FindEntity(data, id)->handle);
    }
    return handles;
}

int OpenSelectionSetCount()
{
    // Counts sets not yet freed, so a script can check that every acedSSGet was matched by
    // acedSSFree.
    return static_cast<int>(Sets().sets.size());
}

} // namespace acadhost
