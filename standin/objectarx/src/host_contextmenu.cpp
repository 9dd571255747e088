// Object context menus: registration and the right-click, which asks the
// registered context for its menu, lists it and invokes the chosen item.
#include "host_internal.h"
#include "host_drawing.h"
#include <algorithm>

using namespace acadhost::detail;
using acadhost::EventKind;
using acadhost::MenuItemInfo;

// The class object is a function-local static, built once on the first call with AcRxObject's
// class as its parent; isA returns the same object, so isDerivedFrom checks against it give the
// same answer for every instance.
AcRxClass* AcEdUIContext::desc()
{
    static AcRxClass cls(L"AcEdUIContext", AcRxObject::desc());
    return &cls;
}
AcRxClass* AcEdUIContext::isA() const { return desc(); }

// The default asks BuildMenu for a menu for the class and object ids and ignores the subentity
// paths; RightClick reads whatever comes back as a pointer to an HMENU.
void* AcEdUIContext::getMenuContext(const AcRxClass* cls, const AcDbObjectIdArray& ids,
                                    const AcDbFullSubentPathArray&)
{
    return BuildMenu(cls, ids);
}

// This does nothing by default. RightClick calls it after it has the menu handle and before it
// reads the items, so an override can change the menu in time.
void AcEdUIContext::OnUpdateMenu() {}

// The call is recorded before the arguments are checked, so rejected calls still show up in the
// journal. A class/context pair that is already registered returns true without adding a second
// entry, and the first appId is kept. Entries stay in registration order, and RightClick uses the
// first one that fits.
bool acedAddObjectContextMenu(AcRxClass* cls, AcEdUIContext* context, const void* appId)
{
    Record(L"acedAddObjectContextMenu(" + std::wstring(cls ? cls->name() : L"null") + L", " + PtrArg(context) +
           L", " + AppArg(appId) + L")");
    if (!cls || !context)
        return false;
    auto& menus = State().contextMenus;
    for (const ContextMenuEntry& entry : menus)
        if (entry.cls == cls && entry.context == context)
            return true;
    menus.push_back({cls, context, appId});
    return true;
}

// Because add never stores the same pair twice, at most one entry can match. The result is false
// for an unknown pair, including one with a null class or context.
bool acedRemoveObjectContextMenu(AcRxClass* cls, AcEdUIContext* context)
{
    Record(L"acedRemoveObjectContextMenu(" + std::wstring(cls ? cls->name() : L"null") + L", " +
           PtrArg(context) + L")");
    auto& menus = State().contextMenus;
    auto found = std::find_if(menus.begin(), menus.end(), [&](const ContextMenuEntry& entry) {
        return entry.cls == cls && entry.context == context;
    });
    if (found == menus.end())
        return false;
    menus.erase(found);
    return true;
}

namespace acadhost::detail {

// A context menu is dropped when the first pointer stored in its context object (the vtable
// pointer on the usual compilers) lies inside the module. A select-file callback is dropped when
// its function address lies inside the module. Both lists are compacted with erase-remove, and the
// order of the remaining entries is kept.
void RemoveUiHooksOfModule(HMODULE module)
{
    auto& menus = State().contextMenus;
    menus.erase(std::remove_if(menus.begin(), menus.end(),
                               [&](const ContextMenuEntry& entry) {
                                   return ModuleContains(module, *reinterpret_cast<void**>(entry.context));
                               }),
                menus.end());
    auto& callbacks = State().selectFileCallbacks;
    callbacks.erase(std::remove_if(callbacks.begin(), callbacks.end(),
                                   [&](const SelectFileEntry& entry) {
                                       return ModuleContains(module, reinterpret_cast<const void*>(entry.callback));
                                   }),
                    callbacks.end());
}

// The result has one label per hook, such as "context menu AcDbLine" or "select-file callback
// <name>", and is empty when the module left nothing registered.
std::vector<std::wstring> UiHooksOfModule(HMODULE module)
{
    std::vector<std::wstring> hooks;
    // A context is the module's when registered with its application id (the
    // object may be deleted already: its class is then not looked at).
    const void* appId = acadhost::AppId(module);
    for (const ContextMenuEntry& entry : State().contextMenus)
        if ((appId && entry.appId == appId) || ModuleContains(module, *reinterpret_cast<void**>(entry.context)))
            hooks.push_back(L"context menu " + std::wstring(entry.cls->name()));
    for (const SelectFileEntry& entry : State().selectFileCallbacks)
        if (ModuleContains(module, reinterpret_cast<const void*>(entry.callback)))
            hooks.push_back(L"select-file callback " + entry.name);
    return hooks;
}

} // namespace acadhost::detail

namespace {

// The depth check is inside the loop condition, so a submenu at depth 8 yields no items and deeper
// nesting is not read. Items are fetched by position (TRUE). An item the API cannot read is
// skipped. The label buffer holds 511 characters plus the terminator.
std::vector<MenuItemInfo> ReadMenu(HMENU menu, int depth)
{
    std::vector<MenuItemInfo> items;
    int count = GetMenuItemCount(menu);
    for (int i = 0; i < count && depth < 8; ++i) {
        wchar_t text[512] = {};
        MENUITEMINFOW info = {};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_ID | MIIM_STATE | MIIM_SUBMENU | MIIM_FTYPE | MIIM_STRING;
        info.dwTypeData = text;
        info.cch = static_cast<UINT>(std::size(text) - 1);
        if (!GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info))
            continue;
        MenuItemInfo item;
        item.id = info.wID;
        item.text = text;
        item.grayed = (info.fState & MFS_GRAYED) != 0;
        item.separator = (info.fType & MFT_SEPARATOR) != 0;
        if (info.hSubMenu)
            item.submenu = ReadMenu(info.hSubMenu, depth + 1);
        items.push_back(item);
    }
    return items;
}

// Every '&' is removed, so "E&xit" becomes "Exit" and "&&" loses both characters.
std::wstring Plain(const std::wstring& text)
{
    std::wstring plain;
    for (wchar_t c : text)
        if (c != L'&')
            plain += c;
    return plain;
}

// A choice made only of digits is matched against command ids. Any other choice is compared with
// the item text, ignoring case and '&'. Separators are skipped. An item with a submenu never
// matches itself; its children are searched instead, depth first, and the first match in menu
// order wins. For example, "12" finds id 12 and "exit" finds "E&xit".
const MenuItemInfo* FindItem(const std::vector<MenuItemInfo>& items, const std::wstring& choice)
{
    bool numeric = !choice.empty() && std::all_of(choice.begin(), choice.end(), iswdigit);
    for (const MenuItemInfo& item : items) {
        if (item.separator)
            continue;
        if (item.submenu.empty()) {
            if (numeric ? std::to_wstring(item.id) == choice : EqualNoCase(Plain(item.text), Plain(choice)))
                return &item;
        } else if (const MenuItemInfo* inner = FindItem(item.submenu, choice)) {
            return inner;
        }
    }
    return nullptr;
}

// A greyed leaf with id 5 and text "&Copy" becomes "5 Copy (grey)". A submenu, or an item with id
// 0, becomes "Text >", and its children follow indented two more spaces.
void AddLines(const std::vector<MenuItemInfo>& items, const std::wstring& indent, std::vector<std::wstring>& lines)
{
    for (const MenuItemInfo& item : items) {
        if (item.separator) {
            lines.push_back(indent + L"----");
        } else if (!item.submenu.empty() || item.id == 0) {
            lines.push_back(indent + Plain(item.text) + L" >" + (item.grayed ? L" (grey)" : L""));
            AddLines(item.submenu, indent + L"  ", lines);
        } else {
            lines.push_back(indent + std::to_wstring(item.id) + L" " + Plain(item.text) +
                            (item.grayed ? L" (grey)" : L""));
        }
    }
}

} // namespace

namespace acadhost {

// Names come out in registration order; a class appears once for each context registered for it.
std::vector<std::wstring> ObjectContextMenus()
{
    std::vector<std::wstring> menus;
    for (const ContextMenuEntry& entry : State().contextMenus)
        menus.push_back(entry.cls->name());
    return menus;
}

std::vector<std::wstring> UiHooksLeftAtLastUnload() { return State().uiHooksLeftAtUnload; }

std::vector<std::wstring> MenuLines(const std::vector<MenuItemInfo>& items)
{
    std::vector<std::wstring> lines;
    AddLines(items, L"", lines);
    return lines;
}

// The steps run in this order: collect the pickfirst selection, pick a context, ask it for a menu,
// list the menu, and invoke the chosen item only if a choice was given. Each early return hands
// back the result filled in so far.
RightClickResult RightClick(const wchar_t* choice)
{
    RightClickResult result;
    AcApDocument* document = CurrentDocument();
    if (!document) {
        Notify(EventKind::Info, L"right-click: no drawing open");
        return result;
    }
    DatabaseData& data = *document->database()->standinData();
    AcDbObjectIdArray ids;
    std::vector<const AcRxClass*> classes;
    std::wstring shown;
    // Each pickfirst handle adds its object id. The handle's class is the block reference class
    // for entities of kind "insert" and the line class for every other kind.
    for (const std::wstring& handle : Pickfirst(document)) {
        EntityData* entity = FindEntityByHandle(data, handle);
        ids.append(entity->id);
        classes.push_back(entity->kind == L"insert" ? AcDbBlockReference::desc() : AcDbLine::desc());
        shown += L" " + handle;
    }
    Notify(EventKind::Info, L"right-click in " + std::wstring(document->docTitle()) + L" on" +
                                (shown.empty() ? std::wstring(L" nothing") : shown));
    // With nothing selected, no context is asked and asked stays false.
    if (ids.isEmpty())
        return result;
    // The context registered for a class every selected object belongs to.
    const ContextMenuEntry* chosen = nullptr;
    // The first registration whose class is a base of every selected class wins. With a line and
    // an insert both selected, only a registration for a common base class fits.
    for (const ContextMenuEntry& entry : State().contextMenus) {
        bool all = std::all_of(classes.begin(), classes.end(),
                               [&](const AcRxClass* cls) { return cls->isDerivedFrom(entry.cls); });
        if (all) {
            chosen = &entry;
            break;
        }
    }
    if (!chosen) {
        Notify(EventKind::Info, L"context menu: none registered for the selection");
        return result;
    }
    AcEdUIContext* context = chosen->context;
    AcRxClass* cls = chosen->cls;
    // asked is set as soon as a context is found, even if that context then returns no menu.
    result.asked = true;
    void* answer = context->getMenuContext(cls, ids, AcDbFullSubentPathArray());
    // A null answer, or a handle that IsMenu rejects, ends the call before OnUpdateMenu is
    // reached.
    HMENU menu = answer ? *static_cast<HMENU*>(answer) : nullptr;
    if (!menu || !IsMenu(menu)) {
        Notify(EventKind::Info, L"context menu: none");
        return result;
    }
    context->OnUpdateMenu();
    result.items = ReadMenu(menu, 0);
    std::vector<std::wstring> lines = MenuLines(result.items);
    if (lines.empty())
        Notify(EventKind::Info, L"context menu: empty");
    else
        Notify(EventKind::Info, L"context menu:");
    for (const std::wstring& line : lines)
        Notify(EventKind::Info, L"  " + line);
    // An empty choice only lists the menu; nothing is invoked.
    std::wstring wanted = Str(choice);
    if (wanted.empty())
        return result;
    const MenuItemInfo* item = FindItem(result.items, wanted);
    if (!item) {
        Notify(EventKind::Info, L"context menu: no item " + wanted);
        return result;
    }
    // A grey item is reported but not invoked, so invoked stays false.
    if (item->grayed) {
        Notify(EventKind::Info, L"context menu: item " + Plain(item->text) + L" is grey");
        return result;
    }
    unsigned int id = item->id;
    Notify(EventKind::Info, L"context menu: chosen " + std::to_wstring(id) + L" " + Plain(item->text));
    // invoked and chosenId are set before OnMenuCommand runs, so they are already recorded when
    // the command starts.
    result.invoked = true;
    result.chosenId = id;
    context->OnMenuCommand(id);
    return result;
}

} // namespace acadhost
