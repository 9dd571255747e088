// Selection: the pickfirst selection of each document, selection sets and
// entity picks.
#include "host_internal.h"
#include "host_drawing.h"

using namespace acadhost::detail;

int acedSSGet(const wchar_t*, const void*, const void*, const resbuf*, ads_name selectionSet)
{
    if (selectionSet)
        selectionSet[0] = selectionSet[1] = 0;
    return RTERROR;
}
int acedSSLength(const ads_name, Adesk::Int32* length)
{
    if (length)
        *length = 0;
    return RTERROR;
}
int acedSSName(const ads_name, Adesk::Int32, ads_name entity)
{
    if (entity)
        entity[0] = entity[1] = 0;
    return RTERROR;
}
int acedSSFree(const ads_name) { return RTERROR; }
int acedEntSel(const wchar_t*, ads_name entity, ads_point)
{
    if (entity)
        entity[0] = entity[1] = 0;
    return RTERROR;
}
Acad::ErrorStatus acdbGetObjectId(AcDbObjectId& id, const ads_name)
{
    id.setNull();
    return Acad::eNotImplementedYet;
}

namespace acadhost {

bool SetPickfirst(AcApDocument*, const std::vector<std::wstring>&) { return false; }
std::vector<std::wstring> Pickfirst(AcApDocument*) { return {}; }
int OpenSelectionSetCount() { return -1; }

} // namespace acadhost
