// Reading a dialog's controls for the transcript ("dialog show").
#pragma once
#include <windows.h>
#include <string>
#include <vector>

namespace runner {

// One line per child control of the dialog, in their order: id (- for the
// unnamed 0xFFFF), kind, text and state; a list view's header and then one
// line per row ("1009 row 2: 2 | second one  selected").
std::vector<std::wstring> DialogControlLines(HWND dialog);

} // namespace runner
