#include "dialog_watcher.h"

namespace runner {
namespace {

DialogWatcher* g_watcher = nullptr;   // one per runner (its main thread)

std::wstring WindowText(HWND window)
{
    wchar_t text[512] = {};
    GetWindowTextW(window, text, 512);
    return text;
}

} // namespace

DialogWatcher::DialogWatcher()
{
    g_watcher = this;
    m_hook = SetWindowsHookExW(WH_CBT, Hook, nullptr, GetCurrentThreadId());
}

DialogWatcher::~DialogWatcher()
{
    if (m_hook)
        UnhookWindowsHookEx(m_hook);
    g_watcher = nullptr;
}

LRESULT CALLBACK DialogWatcher::Hook(int code, WPARAM wParam, LPARAM lParam)
{
    HWND window = reinterpret_cast<HWND>(wParam);
    if (g_watcher && code == HCBT_CREATEWND) {
        const CREATESTRUCTW* create = reinterpret_cast<CBT_CREATEWNDW*>(lParam)->lpcs;
        wchar_t className[16] = {};
        GetClassNameW(window, className, 16);
        // A modal dialog: a top-level dialog-class window whose owner is
        // missing or already disabled by the modal loop that creates it.
        bool topLevel = (create->style & WS_CHILD) == 0;
        bool modal = create->hwndParent == nullptr || !IsWindowEnabled(create->hwndParent);
        if (lstrcmpW(className, L"#32770") == 0 && topLevel && modal)
            g_watcher->m_unseen[window] =
                create->lpszName && !IS_INTRESOURCE(create->lpszName) ? create->lpszName : L"";
    } else if (g_watcher && code == HCBT_ACTIVATE) {
        // Activated as a modal window: the modal-window driver records it.
        HWND owner = GetWindow(window, GW_OWNER);
        if (owner == nullptr || !IsWindowEnabled(owner))
            g_watcher->m_unseen.erase(window);
    } else if (g_watcher && code == HCBT_DESTROYWND) {
        auto found = g_watcher->m_unseen.find(window);
        if (found != g_watcher->m_unseen.end()) {
            std::wstring caption = WindowText(window);
            g_watcher->m_endedUnseen.push_back(caption.empty() ? found->second : caption);
            g_watcher->m_unseen.erase(found);
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

} // namespace runner
