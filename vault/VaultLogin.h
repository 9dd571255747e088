// The login at the login step of a vault lookup, as this build's host release
// does it: acdb22 logs in as this add-in's client (QuarvelAcadApp::
// LoginVaultClient); acdb17 to acdb21 call the session's own Login with the
// vault name and the host's main window. A failure raises _com_error.
#pragma once
#include "framework/HostRelease.h"
#include "framework/QuarvelAcadApp.h"

template <class SessionPtr>
void LoginAtLoginStep(QuarvelAcadApp& app, SessionPtr& session, const _bstr_t& vaultName)
{
    if constexpr (kLogsInAsClient) {
        app.LoginVaultClient(session, vaultName);
    } else {
        if (!session)
            _com_issue_error(E_POINTER);
        session->Login(vaultName, HandleToLong(app.m_mainWnd));
    }
}
