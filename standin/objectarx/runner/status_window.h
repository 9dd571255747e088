// Runner actions on the add-in's status window: a small modeless dialog owned
// by the host main window with the boxes 1005 and 1006, the version text 1007
// and the refresh button 1021. The runner finds it by those controls.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace runner {

// The status window of a loaded module on this thread; null when none exists.
HWND FindStatusWindow();

// The window as transcript lines: its caption and whether it is shown, then
// each control with its text, its mark and whether it is disabled:
//   "window Quarvel Status  shown"
//   "1005 Has latest xrefs  unchecked  disabled"
//   "1006 Is checked out here  checked"
//   "1007 Version: 2/3"
//   "1021 refresh button"
std::vector<std::wstring> StatusWindowLines(HWND window);

// What a user's click on one of the window's controls sends it. False, with
// `why` set, for an id that is not one of its controls or a disabled control.
bool ClickStatusControl(HWND window, int controlId, std::wstring& why);

// A tick of the window's monitoring timer (timer id 1), delivered at once.
void TickStatusWindow(HWND window);

} // namespace runner
