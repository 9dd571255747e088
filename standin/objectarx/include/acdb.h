// Database layer of the stand-in AutoCAD host: object ids, databases (one per
// drawing) and the host application services.
#pragma once
#include "acrx.h"

namespace acadhost::detail {
struct DatabaseData;
}

namespace AcDb {
enum OpenMode {
    kForRead = 0,
    kForWrite = 1,
    kForNotify = 2,
};
}

// Identifies a database object for the life of the host process; null is 0.
// Ids are never reused, so an id of a closed drawing opens nothing.
class AcDbObjectId {
public:
    AcDbObjectId() = default;
    explicit AcDbObjectId(unsigned long long value) : m_value(value) {}
    bool isNull() const { return m_value == 0; }
    void setNull() { m_value = 0; }
    unsigned long long asULongLong() const { return m_value; }
    bool operator==(const AcDbObjectId& other) const { return m_value == other.m_value; }
    bool operator!=(const AcDbObjectId& other) const { return m_value != other.m_value; }
    bool operator<(const AcDbObjectId& other) const { return m_value < other.m_value; }
    bool operator>(const AcDbObjectId& other) const { return m_value > other.m_value; }
    bool operator<=(const AcDbObjectId& other) const { return m_value <= other.m_value; }
    bool operator>=(const AcDbObjectId& other) const { return m_value >= other.m_value; }
    static const AcDbObjectId kNull;

private:
    unsigned long long m_value = 0;
};
inline const AcDbObjectId AcDbObjectId::kNull;

// The content of one drawing. Databases are made and destroyed by the host
// (one per open document, plus the drawings of xrefs while they are read).
class ACADSTANDIN_API AcDbDatabase : public AcRxObject {
public:
    static AcRxClass* desc();
    AcRxClass* isA() const override;
    // An empty drawing: model space and the layouts Layout1 and Layout2.
    explicit AcDbDatabase(bool buildDefaultDrawing = true, bool noDocument = false);
    ~AcDbDatabase() override;
    AcDbDatabase(const AcDbDatabase&) = delete;
    AcDbDatabase& operator=(const AcDbDatabase&) = delete;

    // The system variable DBMOD (0 = not modified since opened or saved).
    short dbmod() const;

    // The stand-in host's own record of the drawing; not for add-ins.
    acadhost::detail::DatabaseData* standinData() const { return m_data; }

private:
    acadhost::detail::DatabaseData* m_data;
};

// Services of the host application to the database layer.
class ACADSTANDIN_API AcDbHostApplicationServices : public AcRxObject {
public:
    static AcRxClass* desc();
    AcRxClass* isA() const override;
    // The database commands work on: the current document's. Null when no
    // document is open.
    virtual AcDbDatabase* workingDatabase() const;
    virtual void setWorkingDatabase(AcDbDatabase* database);
    // Major release number of the running host (configurable, default 24).
    virtual int releaseMajorVersion() const;
};

extern "C" {
ACADSTANDIN_API AcDbHostApplicationServices* acdbHostApplicationServices();
}

// Sets DBMOD of the database and returns the value it had. Setting 0 marks the
// drawing as not modified (closing it then asks nothing).
ACADSTANDIN_API short acdbSetDbmod(AcDbDatabase* database, short value);
