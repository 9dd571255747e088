// Reporting a failed vault call: one message box with the caller's context
// line and an explanation of the error.
#include "framework/QuarvelAcadApp.h"

#include "framework/AppMessageBox.h"
#include "framework/TranslatedTexts.h"

namespace {

// The session's own text for `hr`, or an empty text.
template <class Session>
_bstr_t SessionErrorText(Session* session, HRESULT hr)
{
    BSTR text = nullptr;
    session->raw_GetErrorText(hr, 0, &text);   // only the text counts, not the call's result
    return _bstr_t(text, false);
}

// The explanation of `error`, in this order of preference: the add-in's own
// advice for files held open elsewhere, the session's text, the system's text.
template <class SessionPtr>
_bstr_t Explain(SessionPtr& session, const _com_error& error)
{
    const HRESULT hr = error.Error();
    _bstr_t explanation;
    try {
        if (hr == E_KIV_RCE_ERROR || hr == E_KIV_FILE_SHARE_ERROR)
            return TranslateText(Txt::FileOpenElsewhere);
        if (session)
            explanation = SessionErrorText(session.GetInterfacePtr(), hr);
        if (explanation.length() == 0)
            explanation = error.ErrorMessage();
    } catch (const _com_error&) {
        // Show whatever was obtained before the failure.
    }
    return explanation;
}

template <class SessionPtr>
HRESULT Report(SessionPtr& session, const _com_error& error, const wchar_t* context)
{
    const _bstr_t explanation = Explain(session, error);
    const _bstr_t message = _bstr_t(context ? context : L"") + L"\n" + explanation;
    AppMessageBox(message, MB_OK | MB_ICONINFORMATION);
    return error.Error();
}

} // namespace

HRESULT QuarvelAcadApp::ReportVaultError(IVaultSessionPtr& session, const _com_error& error, const wchar_t* context)
{
    return Report(session, error, context);
}

HRESULT QuarvelAcadApp::ReportVaultError2(IVaultSession2Ptr& session, const _com_error& error,
                                          const wchar_t* context)
{
    return Report(session, error, context);
}
