// The body of the "properties" command: the vault properties of the
// pre-selected xref's file, or else of the current drawing, in the properties
// dialog.
#include "arxheaders.h"
#include "framework/AppMessageBox.h"
#include "framework/QuarvelAcadApp.h"
#include "framework/TranslatedTexts.h"
#include "ui/PropertiesDialog.h"
#include "workflows/XrefPaths.h"

void QuarvelAcadApp::ShowProperties()
{
    CString path;
    PickedXref xref;
    if (PickXref(xref, true)) {
        path = xref.xrefPath;
        if (!MakeAbsolutePath(path))
            return;
    } else {
        AcDbDatabase* database = acdbHostApplicationServices()->workingDatabase();
        AcApDocument* document = database ? acDocManagerPtr()->document(database) : nullptr;
        // A working database of no document counts as no drawing open.
        if (!document) {
            AppMessageBox(TranslateText(Txt::NoDrawingOpen), MB_OK | MB_ICONINFORMATION);
            return;
        }
        path = document->fileName();
    }

    CString name;
    CString state;
    long localVersion = -1;
    long latestVersion = -1;
    bool checkedOut = false;
    CString checkedOutBy;
    CString computer;
    CString checkedOutPath;
    if (!GetFileStatus(path, &name, &state, &localVersion, &latestVersion, &checkedOut, nullptr, &checkedOutBy,
                       &computer, &checkedOutPath))
        return;

    CString checkedOutIn;
    if (checkedOut)
        checkedOutIn.Format(L"<%s> %s", static_cast<const wchar_t*>(computer),
                            static_cast<const wchar_t*>(checkedOutPath));

    PropertiesDialog dialog(name, path, static_cast<int>(localVersion), static_cast<int>(latestVersion), checkedOutBy,
                            checkedOutIn, state);
    dialog.DoModal(m_mainWnd);
}
