// Editor layer of the stand-in AutoCAD host: commands, ADS functions, prompts.
#pragma once
#include "acrx.h"

#define RTNORM 5100
#define RTERROR (-5001)
#define RTCAN (-5002)
#define RTNONE 5000
#define RTSTR 5005

typedef void (*AcRxFunctionPtr)();

class AcEdUIContext;
class AcEdCommand;

class ACADSTANDIN_API AcEdCommandStack : public AcRxObject {
public:
    static AcRxClass* desc();
    AcRxClass* isA() const override;
    virtual Acad::ErrorStatus addCommand(const wchar_t* groupName, const wchar_t* globalName,
                                         const wchar_t* localName, int commandFlags,
                                         AcRxFunctionPtr function, AcEdUIContext* uiContext,
                                         int functionCode, const AcRxResourceInstance& resourceInstance,
                                         AcEdCommand** returnedCommand) = 0;
    virtual Acad::ErrorStatus removeGroup(const wchar_t* groupName) = 0;
};

extern "C" {
ACADSTANDIN_API HWND adsw_acadMainWnd();
ACADSTANDIN_API int acedPrompt(const wchar_t* text);
ACADSTANDIN_API int acedDefun(const wchar_t* name, int functionIndex);
ACADSTANDIN_API int acedRegFunc(int (*function)(), int functionIndex);
}
