// The shell verb runner: a dialog that never shows anything of its own. Once
// initialised it posts itself a command; on that command it runs the verb
// through the file's shell context menu, with its own window as owner of
// whatever the vault client shows, and ends with 1.
#include "ui/RunMenuCmd.h"

#include <new>
#include <memory>

#include "framework/AppMessageBox.h"
#include "framework/ExceptionBarrier.h"
#include "framework/TranslatedTexts.h"
#include "vault/VaultErrorMessages.h"

namespace {

// Verbs this long or longer are not converted (their byte count would not fit).
constexpr size_t kLongestVerb = 0x3FFFFFFF;

// The verb in the thread's ANSI code page, or null when there is no verb, it
// is too long, the buffer cannot be had or the conversion fails.
std::unique_ptr<char[]> AnsiVerb(const wchar_t* verb)
{
    if (verb == nullptr)
        return nullptr;
    const size_t characters = wcslen(verb) + 1;
    if (characters - 1 >= kLongestVerb)
        return nullptr;
    const int bytes = static_cast<int>(characters * 2);
    std::unique_ptr<char[]> ansi(new (std::nothrow) char[bytes]);
    if (!ansi)
        return nullptr;
    if (WideCharToMultiByte(CP_THREAD_ACP, 0, verb, static_cast<int>(characters), ansi.get(), bytes, nullptr,
                            nullptr) == 0)
        return nullptr;
    return ansi;
}

// "Error checking in file." and, on the next line, the text of `hr`.
void ShowCheckInError(HRESULT hr)
{
    _bstr_t detail;
    GetErrorMessage(hr, detail);
    const _bstr_t text = TranslateText(Txt::CheckInError) + L"\n" + detail;
    AppMessageBox(text, MB_OK | MB_ICONINFORMATION);
}

bool IsCancelled(HRESULT hr) { return hr == HRESULT_FROM_WIN32(ERROR_CANCELLED); }

} // namespace

RunMenuCmd::RunMenuCmd(IShellFolder* folder, const wchar_t* fileName, const wchar_t* verb)
    : m_folder(folder), m_fileName(fileName), m_verb(verb)
{
}

LRESULT RunMenuCmd::OnInitDialog(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled)
{
    CSimpleDialog::OnInitDialog(message, wParam, lParam, handled);
    ::PostMessageW(m_hWnd, WM_COMMAND, kRunVerbCommand, 0);
    return TRUE;
}

LRESULT RunMenuCmd::OnRunVerb(WORD code, WORD id, HWND control, BOOL& handled)
{
    // Nothing may leave a dialog procedure; the dialog ends in every case.
    RunBehindBarrier([&] {
        const wchar_t* name = m_fileName.length() != 0 ? static_cast<const wchar_t*>(m_fileName) : nullptr;
        InvokeVerb(m_hWnd, m_folder, name, m_verb);
    });
    EndDialog(1);
    return 1;
}

bool RunMenuCmd::InvokeVerb(HWND owner, IShellFolder* folder, const wchar_t* fileName, const wchar_t* verb)
{
    if (folder == nullptr) {
        ShowCheckInError(E_POINTER);
        return false;
    }
    // A shell folder need not survive a null or empty name: none is passed.
    if (fileName == nullptr || fileName[0] == L'\0') {
        ShowCheckInError(E_INVALIDARG);
        return false;
    }
    LPITEMIDLIST item = nullptr;
    IContextMenu* menu = nullptr;
    bool invoking = false;
    try {
        ULONG eaten = 0;
        HRESULT hr = folder->ParseDisplayName(nullptr, nullptr, const_cast<LPWSTR>(fileName), &eaten, &item, nullptr);
        if (FAILED(hr))
            _com_issue_error(hr);
        LPCITEMIDLIST items[1] = {item};
        hr = folder->GetUIObjectOf(nullptr, 1, items, IID_IContextMenu, nullptr, reinterpret_cast<void**>(&menu));
        if (FAILED(hr))
            _com_issue_error(hr);

        // A string verb, sent without building the menu first.
        std::unique_ptr<char[]> ansiVerb = AnsiVerb(verb);
        CMINVOKECOMMANDINFO info{};
        info.cbSize = sizeof(info);
        info.hwnd = owner;
        info.lpVerb = ansiVerb.get();
        invoking = true;
        hr = menu->InvokeCommand(&info);
        if (FAILED(hr))
            _com_issue_error(hr);

        CoTaskMemFree(item);
        menu->Release();
        return true;
    } catch (const _com_error& error) {
        CoTaskMemFree(item);
        if (menu != nullptr)
            menu->Release();
        // A check-in the user cancelled in the vault client's own window
        // needs no further word.
        if (!(invoking && IsCancelled(error.Error())))
            ShowCheckInError(error.Error());
        return false;
    }
}
