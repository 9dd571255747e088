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
    eWasOpenForWrite = 80,
    eNotApplicable = 130,
    eLockViolation = 135,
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
    virtual AcRxObject* at(const wchar_t* key) const = 0;
    // Removes the entry and hands its object to the caller, who deletes it.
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

// Handle of the resource module a command's texts come from.
class ACADSTANDIN_API AcRxResourceInstance {
public:
    static const AcRxResourceInstance& empty();
    bool isEmpty() const { return m_module == nullptr; }
    HMODULE m_module = nullptr;
};

extern "C" {
ACADSTANDIN_API AcRxDictionary* acrxSysRegistry();
ACADSTANDIN_API AcRxObject* acrxRegisterService(const wchar_t* serviceName);
}
