/*
 * Records the modal dialogs that the modal-window driver never handled, using a CBT hook on the
 * constructing thread for as long as the DialogWatcher lives. Creating a top-level #32770 window
 * whose parent is missing or disabled puts it in m_unseen with its creation caption. Activating it
 * while its owner is missing or disabled takes it out again, because the driver handles that case.
 * Destroying a window still in the map appends its transcript name to m_endedUnseen. The static
 * hook reaches the object through g_watcher, which always points at the watcher constructed last.
 */
#include "dialog_watcher.h"
#include "ui_driver.h"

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

// "Dialog" counts as no caption. For example, "Dialog" with template 119 in module m.arx gives
// "template 119 of m.arx", while "Dialog" with template 0 stays "Dialog" and an empty caption with
// template 0 gives "(no caption)".
std::wstring DialogName(const std::wstring& caption, int templateId, const std::wstring& module)
{
    bool captionless = caption.empty() || caption == L"Dialog";
    if (!captionless || templateId == 0)
        return caption.empty() ? std::wstring(L"(no caption)") : caption;
    return L"template " + std::to_wstring(templateId) + (module.empty() ? L"" : L" of " + module);
}

DialogWatcher::DialogWatcher()
{
    g_watcher = this;
    // Passing a null module is allowed because a thread id is given, so the hook sees only windows
    // made on this thread.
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
        // At creation the modal loop has already disabled the owner. A dialog with an enabled
        // parent is treated as modeless and never tracked.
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
            std::wstring module;
            // During HCBT_DESTROYWND the window still exists, so its current caption and template
            // can still be read. The caption saved at creation is used only when the current one
            // is empty.
            int templateId = uidriver::DialogTemplateId(window, &module);
            g_watcher->m_endedUnseen.push_back(
                DialogName(caption.empty() ? found->second : caption, templateId, module));
            g_watcher->m_unseen.erase(found);
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

} // namespace runner
