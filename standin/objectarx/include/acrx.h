// Runtime-extension layer of the stand-in AutoCAD host: class descriptors,
// the system registry, the dynamic linker and services.
#pragma once
#include <windows.h>
#include "acadstandin_api.h"

namespace Acad {
enum ErrorStatus {
    eOk = 0,
    eNotImplementedYet = 1,
    eInvalidInput = 3,
    eDuplicateKey = 5,
    eKeyNotFound = 7,
    eNullObjectId = 8,
    eNullObjectPointer = 9,
    eWrongObjectType = 10,
    eInvalidOpenState = 11,
    eWasErased = 12,
    eFileNotFound = 13,
    eFileAccessErr = 14,
    eNoDocument = 15,
    eWasOpenForWrite = 80,
    eWasOpenForRead = 81,
    eNotApplicable = 130,
    eLockViolation = 135,
    eNotThatKindOfClass = 136,
    eNotOpenForWrite = 137,
    eAlreadyUnloaded = 138,
    eXrefNotFound = 139,
    eSelectFileCancelled = 140,
    // Answer of a select-file callback that leaves the selection to the host.
    eSelectFileDeclined = 431,
};
}

// Fixed-size integer names the host API uses.
namespace Adesk {
typedef short Int16;
typedef int Int32;
typedef unsigned int UInt32;
typedef long long Int64;
}

// Application messages the host sends to a module's acrxEntryPoint, and the
// codes the module answers with.
namespace AcRx {
enum AppMsgCode {
    kNullMsg = 0,
    kInitAppMsg = 1,
    kUnloadAppMsg = 2,
    kLoadDwgMsg = 3,
    kUnloadDwgMsg = 4,
    kInvkSubrMsg = 5,
    kCfgMsg = 6,
    kEndMsg = 7,
    kQuitMsg = 8,
    kSaveMsg = 9,
};
enum AppRetCode {
    kRetOK = 0,
    kRetError = 3,
};
}

class AcRxClass;

// Base of every host object that carries a run-time class.
class ACADSTANDIN_API AcRxObject {
public:
    virtual ~AcRxObject();
    virtual AcRxClass* isA() const;
    virtual AcRxObject* clone() const;
    virtual Acad::ErrorStatus copyFrom(const AcRxObject* other);
    virtual bool isEqualTo(const AcRxObject* other) const;
    virtual int comparedTo(const AcRxObject* other) const;
    virtual AcRxObject* subQueryX(const AcRxClass* protocolClass) const;

    static AcRxClass* desc();
    bool isKindOf(const AcRxClass* cls) const;
};

// Run-time class descriptor: a name and a parent.
class ACADSTANDIN_API AcRxClass {
public:
    AcRxClass(const wchar_t* name, AcRxClass* parent);
    const wchar_t* name() const;
    AcRxClass* myParent() const;
    // True for this class itself and for every class derived from `other`.
    bool isDerivedFrom(const AcRxClass* other) const;

private:
    const wchar_t* m_name;
    AcRxClass* m_parent;
};

// A dictionary of named host objects (the system registry is one).
class ACADSTANDIN_API AcRxDictionary : public AcRxObject {
public:
    static AcRxClass* desc();
    AcRxClass* isA() const override;
    // The object stored under the key (exact match), or null.
    virtual AcRxObject* at(const wchar_t* key) const = 0;
    // Removes the entry and hands its object to the caller, who deletes it.
    // Null when there is no such entry.
    virtual AcRxObject* remove(const wchar_t* key) = 0;
};

class ACADSTANDIN_API AcRxDynamicLinker : public AcRxObject {
public:
    static AcRxClass* desc();
    AcRxClass* isA() const override;
    virtual bool registerAppMDIAware(void* appId) = 0;
    virtual bool registerAppNotMDIAware(void* appId) = 0;
    virtual bool unlockApplication(void* appId) const = 0;
};

// A service registered with acrxRegisterService (kept in "ServiceDictionary").
class ACADSTANDIN_API AcRxService : public AcRxObject {
public:
    static AcRxClass* desc();
    AcRxClass* isA() const override;
};

// Handle of the resource module a command's texts come from.
class ACADSTANDIN_API AcRxResourceInstance {
public:
    static const AcRxResourceInstance& empty();
    bool isEmpty() const { return m_module == nullptr; }
    HMODULE m_module = nullptr;
};

// How AcEdCommandStack::addCommand takes the resource module: an
// AcRxResourceInstance from acdb22 on, a plain module handle (null: none) before.
#if ACADSTANDIN_RELEASE >= 22
typedef const AcRxResourceInstance& AcEdCommandResource;
#else
typedef HINSTANCE AcEdCommandResource;
#endif

extern "C" {
ACADSTANDIN_API AcRxDictionary* acrxSysRegistry();
// Registers a service under the name in "ServiceDictionary" and returns it
// (the one already registered under that name, when there is one).
ACADSTANDIN_API AcRxObject* acrxRegisterService(const wchar_t* serviceName);
}
