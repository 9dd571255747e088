// Databases, the host application services and system variables.
#include "host_internal.h"
#include "host_drawing.h"
#include <algorithm>

using namespace acadhost::detail;

AcRxClass* AcDbDatabase::desc()
{
    static AcRxClass cls(L"AcDbDatabase", AcRxObject::desc());
    return &cls;
}
AcRxClass* AcDbDatabase::isA() const { return desc(); }

// The database owns a new DatabaseData, which points back to it and is listed in LiveDatabases.
// Only the first flag is looked at, and it decides whether the default drawing is built.
AcDbDatabase::AcDbDatabase(bool buildDefaultDrawing, bool) : m_data(new DatabaseData)
{
    m_data->database = this;
    LiveDatabases().push_back(m_data);
    if (buildDefaultDrawing)
        BuildDefaultDrawing(*m_data);
}

// A working-database pointer to this database is cleared first, so it never points at a deleted
// object. ForgetDatabase runs before the data is deleted.
AcDbDatabase::~AcDbDatabase()
{
    if (State().workingDatabase == this)
        State().workingDatabase = nullptr;
    ForgetDatabase(m_data);
    delete m_data;
}

short AcDbDatabase::dbmod() const
{
    return m_data->dbmod;
}

AcRxClass* AcDbHostApplicationServices::desc()
{
    static AcRxClass cls(L"AcDbHostApplicationServices", AcRxObject::desc());
    return &cls;
}
AcRxClass* AcDbHostApplicationServices::isA() const { return desc(); }

AcDbDatabase* AcDbHostApplicationServices::workingDatabase() const
{
    return State().workingDatabase;
}

void AcDbHostApplicationServices::setWorkingDatabase(AcDbDatabase* database)
{
    Record(L"setWorkingDatabase(" + DbArg(database) + L")");
    State().workingDatabase = database;
}

int AcDbHostApplicationServices::releaseMajorVersion() const
{
    return State().releaseMajorVersion;
}

AcDbHostApplicationServices* acdbHostApplicationServices()
{
    static AcDbHostApplicationServices services;
    return &services;
}

// The previous value is returned. A null database gives 0 and changes nothing.
short acdbSetDbmod(AcDbDatabase* database, short value)
{
    Record(L"acdbSetDbmod(" + DbArg(database) + L", " + std::to_wstring(value) + L")");
    if (!database)
        return 0;
    short old = database->standinData()->dbmod;
    database->standinData()->dbmod = value;
    return old;
}

// A null buffer gives RTERROR before any injected failure is looked at. Only DBMOD, in any case,
// is answered, and only when a current document exists. The value comes from the current
// document's database, not from the working database. Every other name gives RTERROR.
int acedGetVar(const wchar_t* name, resbuf* result)
{
    const int failure = RecordFallible(L"acedGetVar(" + Escaped(Str(name)) + L")");
    if (!result)
        return RTERROR;
    if (failure != 0)
        return failure;   // the buffer is left as it was
    AcApDocument* document = CurrentDocument();
    if (EqualNoCase(Str(name), L"DBMOD") && document) {
        result->rbnext = nullptr;
        result->restype = RTSHORT;
        result->resval.rint = document->database()->standinData()->dbmod;
        return RTNORM;
    }
    return RTERROR;
}

namespace acadhost {

// AfterHostStarted resets this value to kHostRelease, so a value set before Start is lost.
void SetReleaseMajorVersion(int version)
{
    State().releaseMajorVersion = version;
}

} // namespace acadhost
