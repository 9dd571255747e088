// Database layer of the stand-in AutoCAD host: object ids, databases (one per
// drawing) and the host application services.
#pragma once
#include <vector>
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

// An ordered list of object ids (the selected objects of a context-menu request).
class AcDbObjectIdArray {
public:
    AcDbObjectIdArray() = default;
    int length() const { return static_cast<int>(m_ids.size()); }
    bool isEmpty() const { return m_ids.empty(); }
    const AcDbObjectId& at(int index) const { return m_ids.at(static_cast<size_t>(index)); }
    const AcDbObjectId& operator[](int index) const { return at(index); }
    AcDbObjectIdArray& append(const AcDbObjectId& id) { m_ids.push_back(id); return *this; }
    bool contains(const AcDbObjectId& id) const
    {
        for (const AcDbObjectId& each : m_ids)
            if (each == id)
                return true;
        return false;
    }

private:
    std::vector<AcDbObjectId> m_ids;
};

class AcDbBlockTable;
class AcDbLayoutManager;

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

    // Opens the drawing's block table (close it with close()), with the open
    // rules of every object (see acdbOpenObject).
    Acad::ErrorStatus getSymbolTable(AcDbBlockTable*& table, AcDb::OpenMode mode);
    Acad::ErrorStatus getBlockTable(AcDbBlockTable*& table, AcDb::OpenMode mode);

    // The stand-in host's own record of the drawing; not for add-ins.
    acadhost::detail::DatabaseData* standinData() const { return m_data; }

private:
    acadhost::detail::DatabaseData* m_data;
};

// A select-file callback and the host's own file selection take the same
// twelve arguments, in this order:
//   cancelled    the host sets *cancelled to 1 when the user cancels (0 otherwise)
//   chosenPath   filled with the chosen file's full path, a host buffer (acutDelBuffer)
//   owner        the owner window of the dialog
//   flags        what the dialog is for; the host's OPEN uses 0x41102
//   prompt, folder, fileName, fileTypes   texts of the dialog (may be null)
//   choice       the chosen file type's index (may be null)
//   readOnly     set when the user asked to open read-only (may be null)
//   tags, reserved   not used by the stand-in (may be null)
// Result: eOk when done (the path is valid unless cancelled), another status
// on failure. A callback answers eSelectFileDeclined (431) to leave the
// selection to the host.
typedef Acad::ErrorStatus (*SelectFileCallback)(short* cancelled, wchar_t*& chosenPath, HWND owner, int flags,
                                                const wchar_t* prompt, const wchar_t* folder,
                                                const wchar_t* fileName, const wchar_t* fileTypes, int* choice,
                                                bool* readOnly, const wchar_t* tags, void* reserved);

// The host's file dialog flags of its OPEN command.
#define ACADSTANDIN_OPEN_DIALOG_FLAGS 0x41102

// Services of the host application to the database layer.
class ACADSTANDIN_API AcDbHostApplicationServices : public AcRxObject {
public:
    static AcRxClass* desc();
    AcRxClass* isA() const override;
    // The database commands work on: the current document's. Null when no
    // document is open.
    virtual AcDbDatabase* workingDatabase() const;
    virtual void setWorkingDatabase(AcDbDatabase* database);
    // Major release number of the running host (configurable, default 22).
    virtual int releaseMajorVersion() const;
    // The layout manager (active layout of the working drawing).
    virtual AcDbLayoutManager* layoutManager() const;

    // Registers (unregister false) or removes (true) a named select-file
    // callback. Every host file dialog asks the registered callbacks first,
    // in registration order; the first answer other than eSelectFileDeclined
    // is taken. primary is recorded only. eInvalidInput for an empty name or
    // a null callback, eKeyNotFound when removing a name not registered.
    virtual Acad::ErrorStatus registerSelectFileCallback(const wchar_t* appName, SelectFileCallback callback,
                                                         bool unregister = false, bool primary = false);
    // The host's own file selection (the dialog without the callbacks): takes
    // the file or the cancel scripted for the next host file dialog
    // (acadhost::ChooseFileInNextDialog / CancelNextFileDialog). With nothing
    // scripted it answers eSelectFileCancelled and sets *cancelled.
    virtual Acad::ErrorStatus selectFile(short* cancelled, wchar_t*& chosenPath, HWND owner, int flags,
                                         const wchar_t* prompt, const wchar_t* folder, const wchar_t* fileName,
                                         const wchar_t* fileTypes, int* choice, bool* readOnly,
                                         const wchar_t* tags, void* reserved);
};

extern "C" {
ACADSTANDIN_API AcDbHostApplicationServices* acdbHostApplicationServices();
}

// Sets DBMOD of the database and returns the value it had. Setting 0 marks the
// drawing as not modified (closing it then asks nothing).
ACADSTANDIN_API short acdbSetDbmod(AcDbDatabase* database, short value);

// ---------------------------------------------------------------- object model
//
// Objects of a drawing are opened by id (acdbOpenObject and the open calls of
// tables, iterators and references) and closed with close(), which ends the
// open and frees the host's view of the object (deleting it instead ends the
// open too). Several read opens of one object at once are allowed; a write
// open of an object open for read (or for write) is refused with
// eWasOpenForRead (eWasOpenForWrite), and a read open of one open for write
// with eWasOpenForWrite. Erased objects are not opened unless asked
// (eWasErased). acadhost::OpenObjectCount() counts the opens not closed.

class AcDbEntity;
class AcDbBlockReference;
class AcDbAttribute;
class AcDbBlockTableRecord;
class AcDbBlockReferenceIdIterator;
class AcDbObjectIterator;

class ACADSTANDIN_API AcDbObject : public AcRxObject {
public:
    static AcRxClass* desc();
    AcRxClass* isA() const override;
    ~AcDbObject() override;
    AcDbObject(const AcDbObject&) = delete;
    AcDbObject& operator=(const AcDbObject&) = delete;

    AcDbObjectId objectId() const;
    // The owner: a block table record for an entity, the block table for a
    // record, the reference for an attribute; null for the block table.
    AcDbObjectId ownerId() const;
    AcDbDatabase* database() const;
    bool isErased() const;
    bool isReadEnabled() const;
    bool isWriteEnabled() const;
    // Ends the open; the object must not be used afterwards.
    Acad::ErrorStatus close();

protected:
    AcDbObject(AcDbDatabase* database, AcDbObjectId id, AcDb::OpenMode mode);

private:
    AcDbDatabase* m_database;
    AcDbObjectId m_id;
    AcDb::OpenMode m_mode;
    bool m_closed = false;
};

class ACADSTANDIN_API AcDbEntity : public AcDbObject {
public:
    static AcRxClass* desc();
    AcRxClass* isA() const override;
    // The block table record that owns the entity.
    AcDbObjectId blockId() const;

protected:
    using AcDbObject::AcDbObject;
};

// An entity that is not a block reference ("line" in a drawing file).
class ACADSTANDIN_API AcDbLine : public AcDbEntity {
public:
    static AcRxClass* desc();
    AcRxClass* isA() const override;

protected:
    using AcDbEntity::AcDbEntity;
    friend struct AcDbObjectFactory;
};

class ACADSTANDIN_API AcDbBlockReference : public AcDbEntity {
public:
    static AcRxClass* desc();
    AcRxClass* isA() const override;
    // The referenced block's record.
    AcDbObjectId blockTableRecord() const;
    // A new iterator over the reference's attributes in attribute order; the
    // caller deletes it.
    AcDbObjectIterator* attributeIterator() const;
    // Opens one of this reference's attributes.
    Acad::ErrorStatus openAttribute(AcDbAttribute*& attribute, AcDbObjectId id, AcDb::OpenMode mode,
                                    bool openErasedOne = false);

protected:
    using AcDbEntity::AcDbEntity;
    friend struct AcDbObjectFactory;
};

class ACADSTANDIN_API AcDbText : public AcDbEntity {
public:
    static AcRxClass* desc();
    AcRxClass* isA() const override;
    // A copy of the text, a host buffer the caller frees with acutDelBuffer.
    wchar_t* textString() const;
    // Sets the text (null counts as empty); the object must be open for write.
    // The drawing is marked changed.
    Acad::ErrorStatus setTextString(const wchar_t* text);
    // Recomputes the text's placement for the database (the working one when
    // null). The stand-in keeps no geometry: it only checks the open.
    Acad::ErrorStatus adjustAlignment(const AcDbDatabase* database = nullptr);

protected:
    using AcDbEntity::AcDbEntity;
};

class ACADSTANDIN_API AcDbAttribute : public AcDbText {
public:
    static AcRxClass* desc();
    AcRxClass* isA() const override;
    // A copy of the tag, a host buffer the caller frees with acutDelBuffer.
    wchar_t* tag() const;

protected:
    using AcDbText::AcDbText;
    friend struct AcDbObjectFactory;
};

class ACADSTANDIN_API AcDbSymbolTable : public AcDbObject {
public:
    static AcRxClass* desc();
    AcRxClass* isA() const override;
    // The record of that name (ignoring case). An erased record is found only
    // with getErasedRecord true. eKeyNotFound when there is none.
    Acad::ErrorStatus getIdAt(const wchar_t* name, AcDbObjectId& id, bool getErasedRecord = false) const;
    bool has(const wchar_t* name) const;

protected:
    using AcDbObject::AcDbObject;
};

class ACADSTANDIN_API AcDbBlockTable : public AcDbSymbolTable {
public:
    static AcRxClass* desc();
    AcRxClass* isA() const override;

protected:
    using AcDbSymbolTable::AcDbSymbolTable;
    friend struct AcDbObjectFactory;
};

class ACADSTANDIN_API AcDbSymbolTableRecord : public AcDbObject {
public:
    static AcRxClass* desc();
    AcRxClass* isA() const override;
    // The name: as a pointer valid while the record stays open, or as a copy
    // in a host buffer (acutDelBuffer).
    Acad::ErrorStatus getName(const wchar_t*& name) const;
    Acad::ErrorStatus getName(wchar_t*& name) const;

protected:
    using AcDbObject::AcDbObject;
};

class ACADSTANDIN_API AcDbBlockTableRecord : public AcDbSymbolTableRecord {
public:
    static AcRxClass* desc();
    AcRxClass* isA() const override;
    // An xref's path as the attaching drawing stores it (absolute, or relative
    // to that drawing's folder); empty for other blocks. Pointer form valid
    // while the record stays open; the other is a host buffer (acutDelBuffer).
    Acad::ErrorStatus pathName(const wchar_t*& path) const;
    Acad::ErrorStatus pathName(wchar_t*& path) const;
    bool isFromExternalReference() const;
    // True for an xref that is unloaded (or whose file was not found).
    bool isUnloaded() const;
    bool isLayout() const;
    bool hasAttributeDefinitions() const;
    // The layout of a layout's block (model space, paper spaces); null for others.
    AcDbObjectId getLayoutId() const;
    // A new iterator over every reference to this block, wherever it stands;
    // the caller deletes it.
    Acad::ErrorStatus newBlockReferenceIdIterator(AcDbBlockReferenceIdIterator*& iterator) const;

protected:
    using AcDbSymbolTableRecord::AcDbSymbolTableRecord;
    friend struct AcDbObjectFactory;
};

// A layout (model space "Model", paper spaces "Layout1", ...).
class ACADSTANDIN_API AcDbLayout : public AcDbObject {
public:
    static AcRxClass* desc();
    AcRxClass* isA() const override;
    // A copy of the name in a host buffer (acutDelBuffer).
    Acad::ErrorStatus getLayoutName(wchar_t*& name) const;
    AcDbObjectId getBlockTableRecordId() const;

protected:
    using AcDbObject::AcDbObject;
    friend struct AcDbObjectFactory;
};

// The references to one block. Host object; the caller deletes it.
class ACADSTANDIN_API AcDbBlockReferenceIdIterator {
public:
    virtual ~AcDbBlockReferenceIdIterator();
    virtual void start() = 0;
    virtual bool done() const = 0;
    virtual void step() = 0;
    virtual Acad::ErrorStatus getBlockReferenceId(AcDbObjectId& id) const = 0;
    // Opens the current reference (erased ones only with openErasedEntity).
    virtual Acad::ErrorStatus getBlockReference(AcDbBlockReference*& reference, AcDb::OpenMode mode,
                                                bool openErasedEntity = false) const = 0;
};

// Ids of owned objects (a reference's attributes). Host object; the caller deletes it.
class ACADSTANDIN_API AcDbObjectIterator {
public:
    virtual ~AcDbObjectIterator();
    // To the first (or last) object that is not erased.
    virtual void start(bool atEnd = false) = 0;
    virtual bool done() const = 0;
    // To the next (or previous) object, skipping erased ones unless told not to.
    virtual void step(bool backwards = false, bool skipErased = true) = 0;
    virtual AcDbObjectId objectId() const = 0;
};

// Layouts of the working drawing.
class ACADSTANDIN_API AcDbLayoutManager : public AcRxObject {
public:
    static AcRxClass* desc();
    AcRxClass* isA() const override;
    // The active layout's name ("Model" for model space) of the database (the
    // working one when null). With allowModel false, model space being active
    // gives null. Valid until the next call. Null when there is no drawing.
    virtual const wchar_t* findActiveLayout(bool allowModel, const AcDbDatabase* database = nullptr);
};

// Opens an object of any class.
ACADSTANDIN_API Acad::ErrorStatus acdbOpenObject(AcDbObject*& object, AcDbObjectId id, AcDb::OpenMode mode,
                                                 bool openErased = false);
// Opens an object only when it is of the class or derived from it
// (eNotThatKindOfClass otherwise, and nothing is opened).
ACADSTANDIN_API Acad::ErrorStatus acdbOpenObjectOfClass(AcDbObject*& object, AcDbObjectId id,
                                                        AcDb::OpenMode mode, bool openErased,
                                                        const AcRxClass* cls);
template <class T>
inline Acad::ErrorStatus acdbOpenObject(T*& object, AcDbObjectId id, AcDb::OpenMode mode, bool openErased = false)
{
    AcDbObject* opened = nullptr;
    Acad::ErrorStatus status = acdbOpenObjectOfClass(opened, id, mode, openErased, T::desc());
    object = status == Acad::eOk ? static_cast<T*>(opened) : nullptr;
    return status;
}

// Frees a buffer the host allocated (tag, textString, getLayoutName, the
// host-buffer forms of getName and pathName, a chosen path) and sets it to null.
ACADSTANDIN_API void acutDelBuffer(wchar_t*& buffer);
