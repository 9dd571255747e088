// The host reactors: each override hands its notification to the
// application object's handler. The host calls them from its own code, so
// nothing a handler lets out may leave them: a COM error is shown with the
// text of its HRESULT, anything else is dropped.
#include "framework/Reactors.h"

#include <comdef.h>

#include "framework/AppMessageBox.h"
#include "framework/QuarvelAcadApp.h"
#include "vault/VaultErrorMessages.h"

namespace {

template <class Handler>
void Forward(Handler handler)
{
    try {
        handler();
    } catch (const _com_error& error) {
        try {
            _bstr_t text;
            AppMessageBox(GetErrorMessage(error.Error(), text), MB_OK | MB_ICONINFORMATION);
        } catch (...) {
        }
    } catch (...) {
    }
}

} // namespace

void DocManagerReactor::OnDocumentClosing(AcApDocument* document)
{
    Forward([&] { m_app->ForgetDocument(document); });
}

void DocManagerReactor::OnDocumentClosed(const wchar_t* fileName)
{
    Forward([&] { m_app->BeginDeferredCheckIn(fileName); });
}

void DocManagerReactor::OnDocumentSwitchedTo(AcApDocument* document)
{
    Forward([&] { m_app->ReloadEditedXrefs(document); });
}

void DocManagerReactor::OnDocumentEvent(AcApDocument* document)
{
    Forward([&] { m_app->CheckEditWarning(document); });
}

void EditorReactor::saveComplete(AcDbDatabase* database, const wchar_t* fileName)
{
    Forward([&] { m_app->OnDrawingSaved(database, fileName); });
}

void EditorReactor::commandWillStart(const wchar_t* globalName)
{
    Forward([&] { m_app->OnCommandWillStart(globalName); });
}

void EditorReactor::commandEnded(const wchar_t* globalName)
{
    Forward([&] { m_app->OnCommandEnded(globalName); });
}

void EditorReactor::OnEditorNotification()
{
    Forward([&] { m_app->OnEditorNotification(); });
}

AcEditor* HostEditor()
{
    AcRxDictionary* registry = acrxSysRegistry();
    AcRxObject* object = registry != nullptr ? registry->at(L"AcEditor") : nullptr;
    if (object == nullptr)
        return nullptr;
    AcRxClass* cls = object->isA();
    if (cls == nullptr || !cls->isDerivedFrom(AcEditor::desc()))
        return nullptr;
    return static_cast<AcEditor*>(object);
}
