// Command strings that run the add-in's own commands.
#pragma once
#include <atlstr.h>

#include "acrx.h"

class AcApDocument;

// "_" + application name + "_" + word + " ": the global name of one of the
// add-in's commands, ended as Enter would end it. With cancelRunning the
// string begins with ESC, which cancels a command still running in the
// document first. Input the command reads follows the string, each item
// ended by a blank (OwnCommandString(L"getxrefver2") + L"3 ").
CString OwnCommandString(const wchar_t* word, bool cancelRunning = false);

// Queues the string for the document; AutoCAD runs it later as a command of
// its own, after making the document active, and echoes it. Answers the
// host's status (most callers leave it to the host to report a refusal).
Acad::ErrorStatus SendCommandString(AcApDocument* document, const CString& commandString);
