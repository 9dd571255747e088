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
