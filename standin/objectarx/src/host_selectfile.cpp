// File dialogs of the host: select-file callbacks, the host's own selection,
// and the application frame.
#include "host_internal.h"

using namespace acadhost::detail;

Acad::ErrorStatus AcDbHostApplicationServices::registerSelectFileCallback(const wchar_t*, SelectFileCallback, bool,
                                                                          bool)
{
    return Acad::eNotImplementedYet;
}

Acad::ErrorStatus AcDbHostApplicationServices::selectFile(short* cancelled, wchar_t*& chosenPath, HWND, int,
                                                          const wchar_t*, const wchar_t*, const wchar_t*,
                                                          const wchar_t*, int*, bool*, const wchar_t*, void*)
{
    if (cancelled)
        *cancelled = 0;
    chosenPath = nullptr;
    return Acad::eNotImplementedYet;
}

AdApplicationFrame* AdApplicationFrame::CreateInstance(HWND) { return nullptr; }
bool AdApplicationFrame::IsQuickAccessToolBarVisible() const { return false; }
void AdApplicationFrame::ShowQuickAccessToolBar(bool) {}

namespace acadhost {

void SetApplicationFrameAvailable(bool) {}
bool QuickAccessToolBarVisible() { return false; }
void SetQuickAccessToolBarVisible(bool) {}
void ChooseFileInNextDialog(const wchar_t*) {}
void CancelNextFileDialog() {}
void RequestNestedFileDialog(int) {}
std::vector<std::wstring> SelectFileCallbacks() { return {}; }
FileDialogResult RunFileDialog(int)
{
    FileDialogResult result;
    result.status = Acad::eNotImplementedYet;
    return result;
}
AcApDocument* OpenWithFileDialog(FileDialogResult* result)
{
    if (result)
        *result = RunFileDialog(ACADSTANDIN_OPEN_DIALOG_FLAGS);
    return nullptr;
}

} // namespace acadhost
