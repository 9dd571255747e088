// Bodies of the commands whose work is not built yet. Each does nothing; a
// body moves out of this file when its real definition is written.
#include "framework/QuarvelAcadApp.h"

void QuarvelAcadApp::LockXrefs(bool lock) {}
void QuarvelAcadApp::CheckOutCurrentDrawing(bool silent) {}
void QuarvelAcadApp::CheckInCurrentDrawing() {}
void QuarvelAcadApp::ChooseXrefVersion() {}
void QuarvelAcadApp::GetXrefVersionByNumber() {}
void QuarvelAcadApp::EditXref() {}
XrefCheckResult QuarvelAcadApp::CheckLatestXrefs(bool getLatest) { return XrefCheckResult{}; }
void QuarvelAcadApp::TellLockedElsewhere(AcApDocument* document) {}
void QuarvelAcadApp::AskLock(AcApDocument* document) {}
