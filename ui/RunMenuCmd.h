// Runs one shell verb of a vault file through the file's context menu, inside
// a modal dialog of its own that the vault client's windows are owned by.
#pragma once
#include <windows.h>
#include <comsupport.h>
#include <atlwin.h>

#include "ui/resource.h"

class RunMenuCmd : public CSimpleDialog<IDD_RUNMENUCMD, TRUE> {
public:
    // Command that the dialog posts to itself once it is initialised.
    enum { kRunVerbCommand = 1000 };

    // Keeps a reference to `folder` (may be null), a new copy of `fileName`
    // (null stays null) and the verb. A failed copy raises _com_error with
    // E_OUTOFMEMORY before any window exists.
    RunMenuCmd(IShellFolder* folder, const wchar_t* fileName, const wchar_t* verb);
    ~RunMenuCmd() override = default;

    RunMenuCmd(const RunMenuCmd&) = delete;
    RunMenuCmd& operator=(const RunMenuCmd&) = delete;

    // Run modally with DoModal(parent): the verb runs once, the result is 1.

    BEGIN_MSG_MAP(RunMenuCmd)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        COMMAND_ID_HANDLER(kRunVerbCommand, OnRunVerb)
    END_MSG_MAP()

    LRESULT OnInitDialog(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);
    LRESULT OnRunVerb(WORD code, WORD id, HWND control, BOOL& handled);

    // Runs `verb` on the item `fileName` of `folder` with `owner` as the owner
    // of whatever the verb shows. True when the context menu accepted the
    // command. A failure is shown as "Error checking in file." with the
    // error's text, except a command the user cancelled; then false.
    static bool InvokeVerb(HWND owner, IShellFolder* folder, const wchar_t* fileName, const wchar_t* verb);

    IShellFolderPtr m_folder;
    _bstr_t m_fileName;
    CString m_verb;
};
