// File dialogs of the host: select-file callbacks, the host's own selection
// (answered by a script or test), the host's OPEN, and the application frame.
#include "host_internal.h"
#include "host_drawing.h"
#include <algorithm>

using namespace acadhost::detail;
using acadhost::EventKind;
using acadhost::FileDialogResult;

namespace {

// Builds what a file dialog returns: the status, the cancel flag and the path.
FileDialogResult AskCallbacksThenHost(int flags);

// Answers a file dialog from the script's queues. It serves at most one pending nested request
// first, then takes one queued choice. The cancel flag is cleared and chosenPath is nulled before
// anything else, so the caller sees defined outputs on every return. An empty queue is reported as
// a cancel with eOk, not as an error.
Acad::ErrorStatus HostSelection(short* cancelled, wchar_t*& chosenPath, int flags)
{
    HostState& state = State();
    if (cancelled)
        *cancelled = 0;
    chosenPath = nullptr;
    // A host dialog opened from inside this one (as a nested request).
    if (!state.nestedFileDialogs.empty()) {
        // The request is popped before the nested dialog runs, so that dialog does not serve it
        // again. Any further requests wait for later dialogs. If the host answers the nested
        // dialog, it takes the front choice first. Example: with choices A then B queued and one
        // nested request, the nested dialog gets A and this one gets B. The nested result is only
        // reported and never returned.
        int nestedFlags = state.nestedFileDialogs.front();
        state.nestedFileDialogs.pop_front();
        Notify(EventKind::Info, Format(L"nested file dialog, flags 0x%x", nestedFlags));
        FileDialogResult nested = AskCallbacksThenHost(nestedFlags);
        Notify(EventKind::Info, Format(L"nested file dialog answered %d", nested.status) +
                                    (nested.answeredBy.empty() ? L" by the host" : L" by " + nested.answeredBy));
    }
    if (state.fileChoices.empty()) {
        Notify(EventKind::Info, Format(L"file dialog (flags 0x%x): nothing chosen; cancelled", flags));
        if (cancelled)
            *cancelled = 1;
        return Acad::eOk;
    }
    acadhost::detail::FileChoice choice = state.fileChoices.front();
    state.fileChoices.pop_front();
    // A failing choice wins over its cancel flag and path. Only the status comes back, with
    // cancelled left at 0 and no path.
    if (choice.failStatus != 0) {
        Notify(EventKind::Info, Format(L"file dialog (flags 0x%x) fails with %d", flags, choice.failStatus));
        return static_cast<Acad::ErrorStatus>(choice.failStatus);
    }
    if (choice.cancel) {
        Notify(EventKind::Info, Format(L"file dialog (flags 0x%x): cancelled", flags));
        if (cancelled)
            *cancelled = 1;
        return Acad::eOk;
    }
    Notify(EventKind::Info, Format(L"file dialog (flags 0x%x): chose ", flags) + choice.path);
    // The path goes out in a buffer that AskCallbacksThenHost later releases with acutDelBuffer.
    chosenPath = HostBuffer(choice.path);
    return Acad::eOk;
}

// Offers the dialog to each registered callback in registration order. The first callback that
// answers anything other than eSelectFileDeclined decides, and its name goes into answeredBy. If
// every callback declines, or none is registered, the host selection answers and answeredBy stays
// empty; callers print that as "by the host". A path is kept only for an eOk answer that is not
// cancelled and has a buffer.
FileDialogResult AskCallbacksThenHost(int flags)
{
    FileDialogResult result;
    short cancelled = 0;
    wchar_t* chosen = nullptr;
    int choiceIndex = 0;
    bool readOnly = false;
    // A copy: a callback may unregister itself.
    std::vector<SelectFileEntry> callbacks = State().selectFileCallbacks;
    bool answered = false;
    for (const SelectFileEntry& entry : callbacks) {
        // These are reset before each callback so that a declined attempt leaves no cancel flag or
        // buffer for the next callback to inherit.
        cancelled = 0;
        chosen = nullptr;
        Acad::ErrorStatus status = entry.callback(&cancelled, chosen, State().mainWindow, flags, L"Select File",
                                                  nullptr, nullptr, L"dwg", &choiceIndex, &readOnly, nullptr,
                                                  nullptr);
        if (status == Acad::eSelectFileDeclined) {
            // A declining callback may still have filled the buffer, so it is released before the
            // next callback is asked.
            acutDelBuffer(chosen);
            continue;
        }
        result.status = status;
        result.answeredBy = entry.name;
        answered = true;
        break;
    }
    if (!answered)
        result.status = HostSelection(&cancelled, chosen, flags);
    result.cancelled = cancelled != 0;
    if (result.status == Acad::eOk && !result.cancelled && chosen)
        result.path = chosen;
    // Released whether or not the path was kept, including failed and cancelled answers.
    acutDelBuffer(chosen);
    return result;
}

} // namespace

// Names match without regard to case, so "MyApp" and "MYAPP" are one entry. The call is journaled
// before it is checked, so rejected calls appear too. Unregistering an unknown name gives
// eKeyNotFound. Registering with an empty name or a null callback gives eInvalidInput. Registering
// a known name again keeps that entry's place in the call order.
Acad::ErrorStatus AcDbHostApplicationServices::registerSelectFileCallback(const wchar_t* appName,
                                                                          SelectFileCallback callback,
                                                                          bool unregister, bool primary)
{
    Record(L"registerSelectFileCallback(" + Escaped(Str(appName)) + L", " +
           FnArg(reinterpret_cast<const void*>(callback)) + L", " + BoolArg(unregister) + L", " + BoolArg(primary) +
           L")");
    std::wstring name = Str(appName);
    auto& callbacks = State().selectFileCallbacks;
    auto found = std::find_if(callbacks.begin(), callbacks.end(),
                              [&](const SelectFileEntry& entry) { return EqualNoCase(entry.name, name); });
    if (unregister) {
        if (found == callbacks.end())
            return Acad::eKeyNotFound;
        callbacks.erase(found);
        return Acad::eOk;
    }
    if (name.empty() || !callback)
        return Acad::eInvalidInput;
    if (found != callbacks.end()) {
        found->callback = callback;   // registered again: the later callback wins
        found->primary = primary;
        return Acad::eOk;
    }
    callbacks.push_back({name, callback, primary});
    return Acad::eOk;
}

// Goes straight to the host selection without asking the registered callbacks. Only the flags and
// whether an owner was given are journaled.
Acad::ErrorStatus AcDbHostApplicationServices::selectFile(short* cancelled, wchar_t*& chosenPath, HWND owner,
                                                          int flags, const wchar_t*, const wchar_t*, const wchar_t*,
                                                          const wchar_t*, int*, bool*, const wchar_t*, void*)
{
    Record(L"selectFile(" + HexArg(flags) + L", " + PtrArg(owner) + L")");
    return HostSelection(cancelled, chosenPath, flags);
}

namespace acadhost::detail {

// Runs the host's OPEN through the full callbacks-then-host chain without keeping the dialog
// result.
void BuiltinOpen()
{
    acadhost::OpenWithFileDialog(nullptr);
}

} // namespace acadhost::detail

// ------------------------------------------------------------ application frame

#if ACADSTANDIN_RELEASE >= 19
struct AdApplicationFrameAccess {
    static AdApplicationFrame* Frame()
    {
        // A single function-local frame, so every successful CreateInstance returns the same
        // pointer.
        static AdApplicationFrame frame;
        return &frame;
    }
};

AdApplicationFrame* AdApplicationFrame::CreateInstance(HWND mainWindow)
{
    // The frame is given out only after SetApplicationFrameAvailable(true), and only for the
    // host's own main window. A null window never qualifies, even if the main window is null too.
    bool available = State().frameAvailable && mainWindow && mainWindow == State().mainWindow;
    Record(L"AdApplicationFrame.CreateInstance(" + PtrArg(mainWindow) + L") -> " + (available ? L"ptr" : L"null"));
    return available ? AdApplicationFrameAccess::Frame() : nullptr;
}

bool AdApplicationFrame::IsQuickAccessToolBarVisible() const
{
    // This flag is the same state that QuickAccessToolBarVisible reads. The frame methods journal
    // the access; the acadhost functions do not.
    bool visible = State().quickAccessToolBarVisible;
    Record(L"AdApplicationFrame.IsQuickAccessToolBarVisible() -> " + BoolArg(visible));
    return visible;
}

void AdApplicationFrame::ShowQuickAccessToolBar(bool show)
{
    Record(L"AdApplicationFrame.ShowQuickAccessToolBar(" + BoolArg(show) + L")");
    State().quickAccessToolBarVisible = show;
}
#endif

namespace acadhost {

void SetApplicationFrameAvailable(bool available)
{
    State().frameAvailable = available;
}

bool QuickAccessToolBarVisible()
{
    return State().quickAccessToolBarVisible;
}

void SetQuickAccessToolBarVisible(bool visible)
{
    State().quickAccessToolBarVisible = visible;
}

// Queues one answer for a later host selection; a null or empty path queues a cancel instead.
// Answers are used first in, first out, one per dialog that reaches the host. A dialog answered by
// a callback leaves the queue untouched.
void ChooseFileInNextDialog(const wchar_t* path)
{
    FileChoice choice;
    choice.path = Str(path);
    choice.cancel = choice.path.empty();
    State().fileChoices.push_back(choice);
}

void CancelNextFileDialog()
{
    FileChoice choice;
    choice.cancel = true;
    State().fileChoices.push_back(choice);
}

void FailNextFileDialog(int status)
{
    FileChoice choice;
    // A status of 0 would read as "no failure" in HostSelection, so it becomes eFileAccessErr.
    // Example: FailNextFileDialog(0) makes the next host-answered dialog return eFileAccessErr.
    choice.failStatus = status != 0 ? status : Acad::eFileAccessErr;
    State().fileChoices.push_back(choice);
}

void RequestNestedFileDialog(int flags)
{
    // Served at the start of the next host selection, before that dialog's own choice is taken.
    State().nestedFileDialogs.push_back(flags);
}

std::vector<std::wstring> SelectFileCallbacks()
{
    std::vector<std::wstring> names;
    for (const SelectFileEntry& entry : State().selectFileCallbacks)
        names.push_back(entry.name);
    return names;
}

FileDialogResult RunFileDialog(int flags)
{
    Notify(EventKind::Info, Format(L"file dialog, flags 0x%x", flags));
    FileDialogResult result = AskCallbacksThenHost(flags);
    Notify(EventKind::Info, Format(L"file dialog answered %d", result.status) +
                                (result.answeredBy.empty() ? L" by the host" : L" by " + result.answeredBy) +
                                (result.cancelled ? L", cancelled" : L"") +
                                (result.path.empty() ? L"" : L": " + result.path));
    return result;
}

AcApDocument* OpenWithFileDialog(FileDialogResult* result)
{
    // The result is copied out even when nothing is opened. A failed status, a cancel or an empty
    // path gives null; otherwise the chosen file goes to OpenDrawing.
    FileDialogResult dialog = RunFileDialog(ACADSTANDIN_OPEN_DIALOG_FLAGS);
    if (result)
        *result = dialog;
    if (dialog.status != Acad::eOk || dialog.cancelled || dialog.path.empty())
        return nullptr;
    return OpenDrawing(dialog.path.c_str(), false);
}

} // namespace acadhost
