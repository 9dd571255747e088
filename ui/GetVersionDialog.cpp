// The get-version dialog. At WM_INITDIALOG it translates its texts, asks the
// vault once for the file's versions and lists them, one row per version
// (the version number as the row's item data). Whichever button closes it,
// the row last selected is kept in m_version; an activated row closes it as
// OK.
#include "ui/GetVersionDialog.h"

#include <list>

#include "framework/ExceptionBarrier.h"
#include "framework/QuarvelAcadApp.h"
#include "framework/TranslatedTexts.h"

namespace {

constexpr int kVersionColumnWidth = 55;
constexpr int kCommentColumnWidth = 250;

void InsertColumn(HWND list, int column, const _bstr_t& text, int width)
{
    LVCOLUMNW info{};
    info.mask = LVCF_WIDTH | LVCF_TEXT;
    info.cx = width;
    info.pszText = const_cast<wchar_t*>(static_cast<const wchar_t*>(text));
    ::SendMessageW(list, LVM_INSERTCOLUMNW, column, reinterpret_cast<LPARAM>(&info));
}

// The part of `path` after its last backslash; the whole path when it has none.
CString FileNameOf(const CString& path)
{
    const int slash = path.ReverseFind(L'\\');
    return slash < 0 ? path : path.Mid(slash + 1);
}

// Keeps the list view from redrawing while it lives and lets it redraw
// afterwards, on every path: a list view that lays itself out anew after each
// inserted row takes seconds for a few thousand versions.
struct RedrawHeld {
    HWND list;
    explicit RedrawHeld(HWND window) : list(window) { ::SendMessageW(list, WM_SETREDRAW, FALSE, 0); }
    ~RedrawHeld()
    {
        ::SendMessageW(list, WM_SETREDRAW, TRUE, 0);
        ::InvalidateRect(list, nullptr, TRUE);
    }
    RedrawHeld(const RedrawHeld&) = delete;
    RedrawHeld& operator=(const RedrawHeld&) = delete;
};

// Deletes whatever records are left in the list when it goes.
struct VersionList {
    std::list<VersionInfo*> records;
    ~VersionList()
    {
        for (VersionInfo* record : records)
            delete record;
    }
};

} // namespace

GetVersionDialog::GetVersionDialog(const wchar_t* fileName) : m_fileName(fileName)
{
    // The list view's window class must exist before the template is loaded.
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_LISTVIEW_CLASSES};
    ::InitCommonControlsEx(&controls);
}

LRESULT GetVersionDialog::OnInitDialog(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled)
{
    CSimpleDialog::OnInitDialog(message, wParam, lParam, handled);
    // A message box shown from here (a vault error while the versions are
    // read) enables its owner, the host's main window, again when it closes,
    // although this dialog is still modal over it: keep it disabled.
    const HWND owner = ::GetWindow(m_hWnd, GW_OWNER);
    const bool ownerDisabled = owner != nullptr && !::IsWindowEnabled(owner);
    struct OwnerKeptDisabled {
        HWND owner;
        bool disabled;
        ~OwnerKeptDisabled()
        {
            if (disabled && ::IsWindowEnabled(owner))
                ::EnableWindow(owner, FALSE);
        }
    } keepOwnerDisabled{owner, ownerDisabled};
    // Nothing may leave a dialog procedure: a failure leaves the dialog as far
    // as it got. A COM error is shown with the text of its HRESULT.
    try {
        SetWindowText(TranslateText(Txt::GetVersionTitle));

        CString label;
        label.Format(static_cast<const wchar_t*>(TranslateFormat(Txt::GetVersionPrompt)),
                     static_cast<const wchar_t*>(FileNameOf(m_fileName)));
        ::SetDlgItemTextW(m_hWnd, IDC_GETVERSION_LABEL, label);
        ::SetDlgItemTextW(m_hWnd, IDOK, TranslateText(Txt::ButtonOk));
        ::SetDlgItemTextW(m_hWnd, IDCANCEL, TranslateText(Txt::ButtonCancel));

        HWND list = ::GetDlgItem(m_hWnd, IDC_GETVERSION_LIST);
        ::SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
        InsertColumn(list, 0, TranslateText(Txt::GetVersionColumnVersion), kVersionColumnWidth);
        InsertColumn(list, 1, TranslateText(Txt::GetVersionColumnComment), kCommentColumnWidth);
        FillVersions(list);
    } catch (const _com_error& error) {
        ShowComError(error);
    } catch (...) {
    }
    return TRUE;
}

void GetVersionDialog::FillVersions(HWND list)
{
    VersionList versions;
    auto* app = static_cast<QuarvelAcadApp*>(ArxMfcApp::s_pApp);
    if (app == nullptr)
        return;
    // The state is not needed: the rows are whatever the list holds, also
    // the versions read before a vault error (which the call has shown).
    app->GetCheckOutState(m_fileName, &versions.records);

    const _bstr_t created = TranslateText(Txt::GetVersionCreated);
    const _bstr_t noComment = TranslateText(Txt::GetVersionNoComment);
    const RedrawHeld redrawHeld(list);
    int row = 0;
    while (!versions.records.empty()) {
        VersionInfo* record = versions.records.front();
        versions.records.pop_front();
        const int number = static_cast<int>(record->version);
        CString comment;
        if (number == 1)
            comment = static_cast<const wchar_t*>(created);
        else if (record->comment.IsEmpty())
            comment = static_cast<const wchar_t*>(noComment);
        else
            comment = record->comment;
        delete record;

        CString text;
        text.Format(L"%d", number);
        LVITEMW item{};
        item.mask = LVIF_TEXT | LVIF_PARAM;
        item.iItem = row;
        item.pszText = const_cast<wchar_t*>(static_cast<const wchar_t*>(text));
        item.lParam = number;
        const int inserted =
            static_cast<int>(::SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
        if (inserted >= 0) {
            LVITEMW sub{};
            sub.iSubItem = 1;
            sub.pszText = const_cast<wchar_t*>(static_cast<const wchar_t*>(comment));
            ::SendMessageW(list, LVM_SETITEMTEXTW, inserted, reinterpret_cast<LPARAM>(&sub));
        }
        ++row;
    }
}

void GetVersionDialog::StoreSelectedVersion()
{
    HWND list = ::GetDlgItem(m_hWnd, IDC_GETVERSION_LIST);
    const int mark = static_cast<int>(::SendMessageW(list, LVM_GETSELECTIONMARK, 0, 0));
    if (mark == -1)
        return;
    LVITEMW item{};
    item.mask = LVIF_PARAM;
    item.iItem = mark;
    if (::SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)))
        m_version = static_cast<int>(item.lParam);
}

LRESULT GetVersionDialog::OnCloseCmd(WORD, WORD id, HWND, BOOL&)
{
    StoreSelectedVersion();
    ::EndDialog(m_hWnd, id);
    return 0;
}

LRESULT GetVersionDialog::OnItemActivate(int, LPNMHDR, BOOL&)
{
    // The row comes from the selection mark, not from the notification: an
    // activation by the keyboard may carry no usable row.
    StoreSelectedVersion();
    ::EndDialog(m_hWnd, IDOK);
    return 0;
}
