// Runner actions on drawing content (docs/runner.md).
#include "drawing_actions.h"
#include <cwchar>
#include "arxheaders.h"
#include "standin/host_control.h"

namespace runner {
namespace {

// select [DRAWING] HANDLE... : the pickfirst selection. A first word that
// names an open drawing (title or path) is taken as the drawing; "select" or
// "select DRAWING" alone clears the selection.
void Select(const std::vector<std::wstring>& args, DrawingActionContext& context)
{
    std::vector<std::wstring> handles = args;
    AcApDocument* document = nullptr;
    if (!handles.empty() && acadhost::FindDrawing(handles[0].c_str())) {
        document = context.documentArg(handles[0]);
        handles.erase(handles.begin());
    } else {
        document = context.documentArg(std::wstring());
    }
    if (!document)
        return;
    if (!acadhost::SetPickfirst(document, handles))
        context.transcript.Error(L"no such entity among the handles");
}

// pick HANDLE... : answers for the next entity prompts (acedEntSel, acedSSGet).
void Pick(const std::vector<std::wstring>& args, DrawingActionContext& context)
{
    if (args.empty()) {
        context.transcript.Error(L"usage: pick HANDLE...");
        return;
    }
    for (const std::wstring& handle : args)
        acadhost::QueueInput(handle.c_str());
}

// rightclick [ITEM-TEXT|ID] : the object context menu of the selection; the
// item's text may hold blanks.
void RightClick(const std::vector<std::wstring>& args, DrawingActionContext& context)
{
    std::wstring choice;
    for (const std::wstring& word : args)
        choice += (choice.empty() ? L"" : L" ") + word;
    acadhost::RightClickResult result = acadhost::RightClick(choice.c_str());
    if (!choice.empty() && !result.invoked)
        context.transcript.Error(L"no menu item chosen: " + choice);
    acadhost::PumpMessages();   // the command string the item queued runs now
}

// openfile PATH|cancel [FLAGS] : the next host file dialog. Without FLAGS the
// host's OPEN runs (flags 0x41102, the chosen drawing is opened); with FLAGS
// a host file dialog with those flags runs and its answer is shown.
void OpenFile(const std::vector<std::wstring>& args, DrawingActionContext& context)
{
    if (args.empty() || args.size() > 2) {
        context.transcript.Error(L"usage: openfile PATH|cancel [FLAGS]");
        return;
    }
    int flags = ACADSTANDIN_OPEN_DIALOG_FLAGS;
    if (args.size() == 2) {
        wchar_t* end = nullptr;
        unsigned long value = wcstoul(args[1].c_str(), &end, 0);
        if (args[1].empty() || !end || *end || value == 0 || value > 0x7FFFFFFFul) {
            context.transcript.Error(L"FLAGS must be a number such as 0x41102: " + args[1]);
            return;
        }
        flags = static_cast<int>(value);
    }
    if (args[0] == L"cancel")
        acadhost::CancelNextFileDialog();
    else
        acadhost::ChooseFileInNextDialog(context.scriptPath(args[0]).c_str());
    if (flags == ACADSTANDIN_OPEN_DIALOG_FLAGS) {
        acadhost::FileDialogResult result;
        if (!acadhost::OpenWithFileDialog(&result) && result.status == 0 && !result.cancelled)
            context.transcript.Error(L"the drawing was not opened");
    } else {
        acadhost::RunFileDialog(flags);
    }
    acadhost::PumpMessages();
}

// xrefs [DRAWING] : the xref blocks with their state and children.
void ListXrefs(const std::vector<std::wstring>& args, DrawingActionContext& context)
{
    if (args.size() > 1) {
        context.transcript.Error(L"usage: xrefs [DRAWING]");
        return;
    }
    AcApDocument* document = context.documentArg(args.empty() ? std::wstring() : args[0]);
    if (!document)
        return;
    for (const acadhost::XrefInfo& xref : acadhost::Xrefs(document)) {
        std::wstring line = xref.blockName + L"  " + xref.storedPath + (xref.loaded ? L"  loaded" : L"  unloaded") +
                            (xref.nested ? L"  nested" : L"");
        if (!xref.children.empty()) {
            line += L"  ->";
            for (const std::wstring& child : xref.children)
                line += L" " + child;
        }
        context.transcript.Line(L"list", line);
    }
}

} // namespace

bool RunDrawingAction(const std::wstring& action, const std::vector<std::wstring>& args,
                      DrawingActionContext& context)
{
    if (action == L"select")
        Select(args, context);
    else if (action == L"pick")
        Pick(args, context);
    else if (action == L"rightclick")
        RightClick(args, context);
    else if (action == L"openfile")
        OpenFile(args, context);
    else if (action == L"xrefs")
        ListXrefs(args, context);
    else
        return false;
    return true;
}

} // namespace runner
