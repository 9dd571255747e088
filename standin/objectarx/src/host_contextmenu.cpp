// Object context menus: registration and the right-click.
#include "host_internal.h"

using namespace acadhost::detail;

AcRxClass* AcEdUIContext::desc()
{
    static AcRxClass cls(L"AcEdUIContext", AcRxObject::desc());
    return &cls;
}
AcRxClass* AcEdUIContext::isA() const { return desc(); }
void* AcEdUIContext::getMenuContext(const AcRxClass* cls, const AcDbObjectIdArray& ids,
                                    const AcDbFullSubentPathArray&)
{
    return BuildMenu(cls, ids);
}
void AcEdUIContext::OnUpdateMenu() {}

bool acedAddObjectContextMenu(AcRxClass*, AcEdUIContext*, const void*) { return false; }
bool acedRemoveObjectContextMenu(AcRxClass*, AcEdUIContext*) { return false; }

namespace acadhost {

RightClickResult RightClick(const wchar_t*) { return RightClickResult(); }
std::vector<std::wstring> MenuLines(const std::vector<MenuItemInfo>&) { return {}; }

} // namespace acadhost
