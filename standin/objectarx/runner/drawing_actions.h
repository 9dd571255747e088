// Runner actions on drawing content: selection, picks, right-click menus,
// the host's file dialogs and the xref list (docs/runner.md).
#pragma once
#include <functional>
#include <string>
#include <vector>
#include "transcript.h"

class AcApDocument;

namespace runner {

struct DrawingActionContext {
    Transcript& transcript;
    std::function<AcApDocument*(const std::wstring& name)> documentArg;   // "" = the current drawing
    std::function<std::wstring(const std::wstring& path)> scriptPath;
};

// Runs `select`, `pick`, `rightclick`, `openfile` or `xrefs`; false when the
// action is none of these (nothing done).
bool RunDrawingAction(const std::wstring& action, const std::vector<std::wstring>& args,
                      DrawingActionContext& context);

} // namespace runner
