// Editor layer of the stand-in AutoCAD host: commands, ADS functions, prompts,
// the editor object and its reactors.
#pragma once
#include "acrx.h"

// Results of the ADS-style calls.
#define RTNORM 5100
#define RTERROR (-5001)
#define RTCAN (-5002)
#define RTREJ (-5003)
#define RTNONE 5000
// Result-buffer type codes.
#define RTSHORT 5003
#define RTSTR 5005

// Command flags (AcEdCommandStack::addCommand).
#define ACRX_CMD_MODAL 0x00000000
#define ACRX_CMD_USEPICKSET 0x00000004
#define ACRX_CMD_SESSION 0x00200000

typedef void (*AcRxFunctionPtr)();

class AcEdUIContext;
class AcEdCommand;
class AcDbDatabase;

class ACADSTANDIN_API AcEdCommandStack : public AcRxObject {
public:
    static AcRxClass* desc();
    AcRxClass* isA() const override;
    // Registers a command of a group under its global and local name. Names
    // are matched ignoring case. A name already registered in the group is
    // refused with eDuplicateKey; an empty group or global name with
    // eInvalidInput. A null local name means the global name.
    virtual Acad::ErrorStatus addCommand(const wchar_t* groupName, const wchar_t* globalName,
                                         const wchar_t* localName, int commandFlags,
                                         AcRxFunctionPtr function, AcEdUIContext* uiContext,
                                         int functionCode, AcEdCommandResource resourceInstance,
                                         AcEdCommand** returnedCommand) = 0;
    // Removes every command of the group; eKeyNotFound when the group has none.
    virtual Acad::ErrorStatus removeGroup(const wchar_t* groupName) = 0;
};

// Base of reactors that the host notifies of editor events.
class ACADSTANDIN_API AcRxEventReactor : public AcRxObject {
public:
    static AcRxClass* desc();
    AcRxClass* isA() const override;
};

// Editor notifications. The base versions do nothing.
class ACADSTANDIN_API AcEditorReactor : public AcRxEventReactor {
public:
    static AcRxClass* desc();
    AcRxClass* isA() const override;
    // A database was saved under the file name (after the save completed).
    virtual void saveComplete(AcDbDatabase* database, const wchar_t* fileName);
    // A command is about to run (its document is already the current one), and
    // it has ended: the global name as registered ("CLOSE", "Quarvel_lock").
    // Sent for every command that runs, nested ones (acedCommandS) included;
    // commandEnded comes also when an exception left the command. Whether it
    // comes before or after a close the command asked for has happened is not
    // promised: after it by default, before it once
    // acadhost::SetCommandEndedBeforeClose(true) asked for that.
    virtual void commandWillStart(const wchar_t* globalName);
    virtual void commandEnded(const wchar_t* globalName);
};

// The host's editor object, registered as "AcEditor" in the system registry.
// The reactors stay the caller's: the host never deletes them.
class ACADSTANDIN_API AcEditor : public AcRxObject {
public:
    static AcRxClass* desc();
    AcRxClass* isA() const override;
    virtual void addReactor(AcEditorReactor* reactor) = 0;
    virtual void removeReactor(AcEditorReactor* reactor) = 0;
};

// Entity and selection-set names of the ADS-style calls.
typedef long long ads_name[2];
typedef double ads_point[3];

// A result buffer: a typed value (restype RTSHORT: resval.rint, RTSTR: resval.rstring, ...).
struct resbuf {
    resbuf* rbnext;
    short restype;
    union {
        double rreal;
        double rpoint[3];
        short rint;
        wchar_t* rstring;
        int rlong;
        ads_name rlname;
    } resval;
};

extern "C" {
ACADSTANDIN_API HWND adsw_acadMainWnd();
// Prints on the command line as given (no newline is added). Returns RTNORM.
ACADSTANDIN_API int acedPrompt(const wchar_t* text);
ACADSTANDIN_API int acedDefun(const wchar_t* name, int functionIndex);
ACADSTANDIN_API int acedRegFunc(int (*function)(), int functionIndex);
// Reads a system variable of the current document into the buffer. The host
// knows DBMOD (RTSHORT). RTNORM, or RTERROR for an unknown variable or no document.
ACADSTANDIN_API int acedGetVar(const wchar_t* name, resbuf* result);
// Prints the prompt and reads an integer from the running command's input
// (the items after its name, then acadhost::QueueInput). RTNORM, or RTCAN when
// no input is left. An item that is no integer is refused and the next one read.
ACADSTANDIN_API int acedGetInt(const wchar_t* prompt, int* value);
}

// Runs a host command inside the running command, synchronously: the
// arguments are pairs of a type code (RTSTR) and a value, ended by 0 (RTNONE
// also ends). The first string is the command name, the rest answer its
// prompts. The host's own commands are _QSAVE (saves the current drawing) and
// _CLOSE (closes it after the running command). RTNORM, or RTERROR.
ACADSTANDIN_API int acedCommandS(int type, ...);
// The older form of acedCommandS, kept beside it: the same arguments, the
// same behaviour (the add-in's builds up to acdb19 call this one).
ACADSTANDIN_API int acedCommand(int type, ...);

// ---------------------------------------------------------------- selection
//
// Each document has a pickfirst selection (the objects selected before a
// command starts). Commands registered with ACRX_CMD_USEPICKSET keep it;
// other commands clear it when they start. Entity names (ads_name) name an
// entity of an open drawing; selection sets are host objects freed with
// acedSSFree.

class AcDbObjectId;

extern "C" {
// mode "I": the pickfirst selection of the current document (RTNORM), or
// RTERROR when it is empty. mode null: in a command registered with
// ACRX_CMD_USEPICKSET the pickfirst selection when there is one, else the
// host prompts "Select objects: " and reads entity handles from the command's
// input items until an empty item or the input ends (RTCAN when nothing was
// picked; an item naming no entity is refused with "*Invalid selection*").
// The points and the filter are not supported: they must be null.
ACADSTANDIN_API int acedSSGet(const wchar_t* mode, const void* point1, const void* point2, const resbuf* filter,
                              ads_name selectionSet);
ACADSTANDIN_API int acedSSLength(const ads_name selectionSet, Adesk::Int32* length);
// The entity at the index (0 .. length-1, selection order).
ACADSTANDIN_API int acedSSName(const ads_name selectionSet, Adesk::Int32 index, ads_name entity);
ACADSTANDIN_API int acedSSFree(const ads_name selectionSet);
// Prints the prompt and reads one entity handle from the command's input
// items: RTNORM, RTCAN when no input is left, RTNONE for an empty item; an
// item naming no entity is refused ("*Invalid selection*") and the next one
// read. The point is set to the origin.
ACADSTANDIN_API int acedEntSel(const wchar_t* prompt, ads_name entity, ads_point point);
}
// The object id of an entity name (eInvalidInput for a name of no entity).
ACADSTANDIN_API Acad::ErrorStatus acdbGetObjectId(AcDbObjectId& id, const ads_name entity);

// ---------------------------------------------------------------- object context menu

class AcDbObjectIdArray;
// Sub-entity paths of a context-menu request; the stand-in never has any.
class AcDbFullSubentPathArray {
public:
    int length() const { return 0; }
};

// An object context menu an add-in registers for a class of objects. On a
// right-click with a pickfirst selection whose objects are all of that class
// (or derived from it) the host calls getMenuContext, whose base version asks
// BuildMenu; BuildMenu answers a pointer to a popup HMENU (or null for no
// menu). The host lists the menu and calls OnMenuCommand with the chosen
// item's id. The context stays the add-in's: the host never deletes it.
class ACADSTANDIN_API AcEdUIContext : public AcRxObject {
public:
    static AcRxClass* desc();
    AcRxClass* isA() const override;
    virtual void* getMenuContext(const AcRxClass* cls, const AcDbObjectIdArray& ids,
                                 const AcDbFullSubentPathArray& subentityPaths);
    // The menu request: a pointer to the HMENU to show, or null.
    virtual void* BuildMenu(const AcRxClass* cls, const AcDbObjectIdArray& ids) = 0;
    // The user chose the item with this id.
    virtual void OnMenuCommand(Adesk::UInt32 itemId) = 0;
    // Called before the menu shows; the base does nothing.
    virtual void OnUpdateMenu();
};

// Registers the context for objects of the class (the application id is the
// module's, from the initialise message); false for a null class or context.
ACADSTANDIN_API bool acedAddObjectContextMenu(AcRxClass* cls, AcEdUIContext* context, const void* appId);
// Removes it; false when it was not registered for that class.
ACADSTANDIN_API bool acedRemoveObjectContextMenu(AcRxClass* cls, AcEdUIContext* context);
