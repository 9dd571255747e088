// The body of "editxref": unloads one xref, checks its file out when needed
// and opens the file as a drawing of its own; the drawing that attached it
// reloads it when the edited drawing is closed.
#include <windows.h>

#include "framework/QuarvelAcadApp.h"
#include "framework/TranslatedTexts.h"
#include "workflows/XrefCommands.h"
#include "workflows/XrefPaths.h"

void QuarvelAcadApp::EditXref()
{
    PickedXref xref;
    if (!PickXref(xref, false))
        return;
    if (!MakeAbsolutePath(xref.xrefPath))
        return;
    if (FindDocumentByFileName(CString(xref.xrefPath))) {
        acedPrompt(TranslateText(Txt::XrefAlreadyInEdit));
        return;
    }

    {
        IVaultSession2Ptr session;
        IVaultFolderPtr folder;
        IVaultDocumentPtr document;
        bool inVault = false;
        try {
            inVault = GetVaultDocument(xref.xrefPath, session, folder, document, false);
        } catch (const _com_error& error) {
            ReportVaultError2(session, error, TranslateText(Txt::CheckOutError));
            return;
        }

        // A file in no vault is edited as a plain file, without a check-out.
        bool checkOut = false;
        if (inVault) {
            try {
                if (!document->IsCheckedOut(0, 0, 0)) {
                    checkOut = true;
                } else if (!document->IsCheckedOutIn(folder->GetFolderId())) {
                    acedPrompt(TranslateText(Txt::XrefCheckedOutElsewhere));
                    return;
                }
            } catch (const _com_error& error) {
                ReportVaultError2(session, error, TranslateText(Txt::CheckOutDataError));
                return;
            }
        }

        acedXrefUnload(xref.blockName, true, nullptr);
        if (checkOut) {
            // A failed check-out still opens the drawing, without the check-out.
            try {
                document->CheckOut(folder, HandleToLong(m_mainWnd));
            } catch (const _com_error& error) {
                ReportVaultError2(session, error, TranslateText(Txt::CheckOutError));
            }
        }
    }

    wchar_t* buffer = xref.xrefPath.GetBuffer();
    CharUpperW(buffer);
    xref.xrefPath.ReleaseBuffer();

    // The drawing in which the xref was unloaded reloads it when the edited
    // drawing is closed.
    m_xrefList.AddEntry(xref.xrefPath, xref.blockName,
                        reinterpret_cast<unsigned long long>(acDocManagerPtr()->curDocument()));
    acDocManagerPtr()->executeInApplicationContext(OpenDrawingCallback,
                                                   const_cast<wchar_t*>(xref.xrefPath.GetString()));
}
