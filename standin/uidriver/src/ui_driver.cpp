/*
 * Records and answers the modal windows of the current thread through one thread-local WH_CBT
 * hook, which the first ModalDriver on the thread installs and the last one removes. The hook
 * hands each first activation of a modal #32770 window to the active driver's Impl. The Impl
 * records the window and starts thread timers, kept in ThreadState::timers. OnTimer finds its
 * timer and calls Impl::Fire from the window's own modal loop. The hook's destroy notice kills
 * that window's timers and marks a box closed. All of this must run on the thread that made the
 * driver, and the timers fire only while that thread pumps messages; the free helpers read
 * controls, list views and dialog resources for use inside actions.
 */
#include "ui_driver.h"
#include <commctrl.h>
#include <cstring>
#include <deque>
#include <map>
#include <set>

namespace uidriver {

// Sizes the buffer from the reported length plus the terminator, then trims to the count actually
// copied, so a failed read (0) gives an empty string rather than a string of nulls.
std::wstring WindowText(HWND wnd)
{
    int length = GetWindowTextLengthW(wnd);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    int copied = GetWindowTextW(wnd, &text[0], length + 1);
    text.resize(copied > 0 ? static_cast<size_t>(copied) : 0);
    return text;
}

namespace {

// Delay before a queued answer or action runs: the timer fires from the modal loop's message
// dispatch after activation has returned, not from inside the hook.
const UINT kActionDelayMs = 10;

// AnswerBox clicks a queued answer, TimeoutBox clicks the safe button after timeoutMs, RunAction
// calls a queued dialog action, TimeoutDialog ends a dialog with IDCANCEL.
enum class TimerKind { AnswerBox, TimeoutBox, RunAction, TimeoutDialog };

// Copied into ThreadState::timers under the SetTimer id; record is an index rather than a pointer
// because boxes and dialogs are growing vectors, and since they are only appended to, the index
// stays valid for the driver's lifetime.
struct PendingTimer {
    ModalDriver::Impl* driver;
    HWND window;
    TimerKind kind;
    size_t record;   // index into the driver's boxes or dialogs
    int answer;      // for AnswerBox
};

// Per-thread state: one hook, the active driver, the windows already taken
// care of, and the timers started for them.
struct ThreadState {
    HHOOK hook = nullptr;
    // Live ModalDriver objects on this thread: the first installs the hook, the last removes it.
    int drivers = 0;
    // Head of the driver chain, linked through Impl::previous; only this driver gets newly seen
    // windows.
    ModalDriver::Impl* active = nullptr;
    // Windows already given to a driver, so a later activation of the same window (for example
    // after a nested dialog closes) is not recorded again; a window leaves the set when it is
    // destroyed.
    std::set<HWND> handled;
    std::map<UINT_PTR, PendingTimer> timers;
};

ThreadState& State()
{
    // thread_local: each thread has its own hook, chain and timers, matching a hook set for the
    // current thread id only.
    static thread_local ThreadState state;
    return state;
}

bool HasClass(HWND wnd, const wchar_t* name)
{
    // Class names longer than the buffer are cut and so match none of the short names compared
    // here.
    wchar_t cls[64] = {};
    GetClassNameW(wnd, cls, 64);
    return lstrcmpiW(cls, name) == 0;
}

// Returns the module containing an address without adding a reference, so nothing has to be freed;
// nullptr when the address lies in no loaded module.
HMODULE ModuleOf(const void* address)
{
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       static_cast<LPCWSTR>(address), &module);
    return module;
}

bool IsModal(HWND wnd)
{
    HWND owner = GetWindow(wnd, GW_OWNER);
    return owner == nullptr || !IsWindowEnabled(owner);
}

// The system's message box: a text static 0xFFFF, and the dialog comes from
// the system (no instance of ours, its procedure in user32).
bool IsMessageBox(HWND wnd)
{
    // The 0xFFFF static alone is not enough: a box also has a null or user32 instance, or, failing
    // that, a dialog procedure whose code lies in user32.
    HWND text = GetDlgItem(wnd, 0xFFFF);
    if (text == nullptr || !HasClass(text, L"Static"))
        return false;
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(wnd, GWLP_HINSTANCE));
    if (instance == nullptr || instance == user32)
        return true;
    LONG_PTR proc = GetWindowLongPtrW(wnd, DWLP_DLGPROC);
    return proc != 0 && ModuleOf(reinterpret_cast<const void*>(proc)) == user32;
}

// Only Button children with ids IDOK through IDCONTINUE count; IDHELP lies in that range, so
// ButtonsStyle removes it before matching.
std::set<int> ButtonIds(HWND box)
{
    std::set<int> ids;
    for (HWND child = GetWindow(box, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        int id = GetDlgCtrlID(child);
        if (HasClass(child, L"Button") && id >= IDOK && id <= IDCONTINUE)
            ids.insert(id);
    }
    return ids;
}

UINT ButtonsStyle(const std::set<int>& ids)
{
    static const struct {
        UINT style;
        std::set<int> ids;
    } kinds[] = {
        {MB_OK, {IDOK}},
        {MB_OKCANCEL, {IDOK, IDCANCEL}},
        {MB_ABORTRETRYIGNORE, {IDABORT, IDRETRY, IDIGNORE}},
        {MB_YESNOCANCEL, {IDYES, IDNO, IDCANCEL}},
        {MB_YESNO, {IDYES, IDNO}},
        {MB_RETRYCANCEL, {IDRETRY, IDCANCEL}},
        {MB_CANCELTRYCONTINUE, {IDCANCEL, IDTRYAGAIN, IDCONTINUE}},
    };
    // Sets are compared whole: {IDYES, IDNO, IDHELP} becomes {IDYES, IDNO} and gives MB_YESNO,
    // while a set matching no row, such as a lone IDCANCEL, gives 0xFFFFFFFF.
    std::set<int> withoutHelp(ids);
    withoutHelp.erase(IDHELP);
    for (const auto& kind : kinds)
        if (kind.ids == withoutHelp)
            return kind.style;
    return 0xFFFFFFFFu;
}

// Looks at icon statics only and compares their handle with the shared handle LoadIconW returns
// for each system icon, so any other icon handle, or no icon at all, gives 0.
UINT IconStyle(HWND box)
{
    for (HWND child = GetWindow(box, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        if (!HasClass(child, L"Static") || (GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) != SS_ICON)
            continue;
        HICON icon = reinterpret_cast<HICON>(SendMessageW(child, STM_GETICON, 0, 0));
        if (icon == nullptr)
            continue;
        static const struct {
            LPCWSTR id;
            UINT style;
        } icons[] = {
            {IDI_ASTERISK, MB_ICONINFORMATION},
            {IDI_QUESTION, MB_ICONQUESTION},
            {IDI_EXCLAMATION, MB_ICONWARNING},
            {IDI_HAND, MB_ICONERROR},
        };
        for (const auto& known : icons)
            if (LoadIconW(nullptr, known.id) == icon)
                return known.style;
    }
    return 0;
}

// Preference order is IDCANCEL, IDNO, IDOK; otherwise the lowest id wins, e.g. {IDABORT, IDRETRY,
// IDIGNORE} gives IDABORT. An empty set gives IDCANCEL.
int SafeButton(const std::set<int>& ids)
{
    for (int id : {IDCANCEL, IDNO, IDOK})
        if (ids.count(id))
            return id;
    return ids.empty() ? IDCANCEL : *ids.begin();
}

void CALLBACK OnTimer(HWND, UINT, UINT_PTR id, DWORD);

UINT_PTR StartTimer(const PendingTimer& timer, UINT delayMs)
{
    // With no window, SetTimer ignores the requested id and returns a new one, which becomes the
    // key; a zero id means no timer was made and nothing is kept.
    UINT_PTR id = SetTimer(nullptr, 0, delayMs, OnTimer);
    if (id != 0)
        State().timers[id] = timer;
    return id;
}

// Erasing through the returned iterator keeps the loop valid while entries are removed.
void KillTimersOf(HWND wnd)
{
    auto& timers = State().timers;
    for (auto it = timers.begin(); it != timers.end();) {
        if (it->second.window == wnd) {
            KillTimer(nullptr, it->first);
            it = timers.erase(it);
        } else {
            ++it;
        }
    }
}

LRESULT CALLBACK CbtProc(int code, WPARAM wParam, LPARAM lParam);

} // namespace

// State of one driver: the queues filled by the public methods, the records handed out by
// reference, and the link to the driver that was active before it.
struct ModalDriver::Impl {
    DWORD timeoutMs = 5000;
    std::deque<int> answers;
    std::deque<std::function<void(HWND)>> actions;
    std::vector<MessageBoxSeen> boxes;
    std::vector<DialogSeen> dialogs;
    Impl* previous = nullptr;

    std::function<void()> seenListener;

    // Runs the listener before anything is recorded, then tells a system message box from any
    // other dialog.
    void OnModalActivated(HWND wnd)
    {
        if (seenListener)
            seenListener();
        if (IsMessageBox(wnd))
            OnMessageBox(wnd);
        else
            OnDialog(wnd);
    }

    void OnMessageBox(HWND box)
    {
        MessageBoxSeen seen;
        seen.caption = WindowText(box);
        seen.text = WindowText(GetDlgItem(box, 0xFFFF));
        seen.owner = GetWindow(box, GW_OWNER);
        std::set<int> ids = ButtonIds(box);
        seen.buttons = ButtonsStyle(ids);
        seen.icon = IconStyle(box);
        // One counter serves boxes and dialogs, so sequence orders both kinds together.
        seen.sequence = sequence++;
        boxes.push_back(seen);
        size_t record = boxes.size() - 1;
        // Kept until HCBT_DESTROYWND, so OnDestroyed can mark this record closed.
        openBoxes[box] = record;
        if (!answers.empty()) {
            int answer = answers.front();
            answers.pop_front();
            // A queued answer the box has no button for is replaced, not kept: queuing IDYES for
            // an OK/Cancel box clicks IDCANCEL, and the record is not marked as a timeout.
            if (!ids.count(answer))
                answer = SafeButton(ids);
            StartTimer({this, box, TimerKind::AnswerBox, record, answer}, kActionDelayMs);
        } else {
            StartTimer({this, box, TimerKind::TimeoutBox, record, SafeButton(ids)}, timeoutMs);
        }
    }

    void OnDialog(HWND dialog)
    {
        DialogSeen seen;
        seen.caption = WindowText(dialog);
        seen.templateId = DialogTemplateId(dialog, &seen.templateModule);
        seen.owner = GetWindow(dialog, GW_OWNER);
        seen.sequence = sequence++;
        dialogs.push_back(seen);
        size_t record = dialogs.size() - 1;
        if (!actions.empty()) {
            // The action is taken off the queue now, so that a dialog that it
            // opens gets the next one.
            pendingRuns[dialog].push_back(std::move(actions.front()));
            actions.pop_front();
            StartTimer({this, dialog, TimerKind::RunAction, record, 0}, kActionDelayMs);
        }
        // Started even when an action is queued, so an action that leaves the dialog open is still
        // cut off after timeoutMs; destroying the dialog kills both timers.
        StartTimer({this, dialog, TimerKind::TimeoutDialog, record, IDCANCEL}, timeoutMs);
    }

    void Fire(const PendingTimer& timer)
    {
        // A handle that is no longer a window does nothing, and its record is left as it was.
        if (!IsWindow(timer.window))
            return;
        switch (timer.kind) {
        case TimerKind::AnswerBox:
        case TimerKind::TimeoutBox:
            if (timer.record < boxes.size()) {
                // The answer is recorded before the click, so the record holds it even when the
                // click ends the box.
                boxes[timer.record].answer = timer.answer;
                boxes[timer.record].answeredByTimeout = timer.kind == TimerKind::TimeoutBox;
            }
            ClickButton(timer.window, timer.answer);
            break;
        case TimerKind::RunAction: {
            auto found = pendingRuns.find(timer.window);
            if (found == pendingRuns.end() || found->second.empty())
                break;
            // The action is moved out and its entry removed before the call. The action can open
            // another modal window, re-entering the hook and this driver and changing pendingRuns
            // while it runs.
            std::function<void(HWND)> action = std::move(found->second.front());
            found->second.pop_front();
            if (found->second.empty())
                pendingRuns.erase(found);
            action(timer.window);
            break;
        }
        case TimerKind::TimeoutDialog:
            if (timer.record < dialogs.size())
                dialogs[timer.record].answeredByTimeout = true;
            EndDialog(timer.window, IDCANCEL);
            break;
        }
    }

    // Actions already taken off the queue for a dialog, waiting for that dialog's RunAction timer.
    std::map<HWND, std::deque<std::function<void(HWND)>>> pendingRuns;
    std::map<HWND, size_t> openBoxes;   // box window -> its record, until it is destroyed
    size_t sequence = 0;

    // Called on every driver in the chain, since the window may belong to one that is no longer
    // active; a driver that never saw the window finds nothing to drop.
    void OnDestroyed(HWND wnd)
    {
        pendingRuns.erase(wnd);
        auto box = openBoxes.find(wnd);
        if (box != openBoxes.end()) {
            if (box->second < boxes.size())
                boxes[box->second].closed = true;
            openBoxes.erase(box);
        }
    }
};

namespace {

// SetTimer timers repeat, so each is killed at its first firing. The entry is copied and erased
// before Fire, because Fire may run an action with its own modal loop that reaches KillTimersOf or
// adds timers.
void CALLBACK OnTimer(HWND, UINT, UINT_PTR id, DWORD)
{
    KillTimer(nullptr, id);
    auto& timers = State().timers;
    auto found = timers.find(id);
    if (found == timers.end())
        return;
    PendingTimer timer = found->second;
    timers.erase(found);
    timer.driver->Fire(timer);
}

// Windows are handed on only while a driver is active, and the handled check makes each window
// count once. On HCBT_DESTROYWND only handled windows are acted on, and every notice goes on to
// the next hook.
LRESULT CALLBACK CbtProc(int code, WPARAM wParam, LPARAM lParam)
{
    ThreadState& state = State();
    if (code == HCBT_ACTIVATE && state.active != nullptr) {
        HWND wnd = reinterpret_cast<HWND>(wParam);
        if (wnd != nullptr && !state.handled.count(wnd) && HasClass(wnd, L"#32770") && IsModal(wnd)) {
            state.handled.insert(wnd);
            state.active->OnModalActivated(wnd);
        }
    } else if (code == HCBT_DESTROYWND) {
        HWND wnd = reinterpret_cast<HWND>(wParam);
        if (state.handled.erase(wnd)) {
            KillTimersOf(wnd);
            for (ModalDriver::Impl* driver = state.active; driver != nullptr; driver = driver->previous)
                driver->OnDestroyed(wnd);
        }
    }
    return CallNextHookEx(state.hook, code, wParam, lParam);
}

} // namespace

// The first driver on the thread installs the hook; each new driver becomes the head of the chain
// and keeps the former head in previous.
ModalDriver::ModalDriver(DWORD timeoutMs) : m_impl(std::make_unique<Impl>())
{
    m_impl->timeoutMs = timeoutMs;
    ThreadState& state = State();
    if (state.drivers++ == 0)
        state.hook = SetWindowsHookExW(WH_CBT, CbtProc, nullptr, GetCurrentThreadId());
    m_impl->previous = state.active;
    state.active = m_impl.get();
}

// Kills this driver's timers first so OnTimer never calls Fire on a freed Impl, then unlinks it
// from wherever it stands, so drivers may end in any order; the last one removes the hook and
// forgets the handled windows.
ModalDriver::~ModalDriver()
{
    ThreadState& state = State();
    for (auto it = state.timers.begin(); it != state.timers.end();) {
        if (it->second.driver == m_impl.get()) {
            KillTimer(nullptr, it->first);
            it = state.timers.erase(it);
        } else {
            ++it;
        }
    }
    // Unlink this driver wherever it stands in the chain.
    for (Impl** link = &state.active; *link != nullptr; link = &(*link)->previous) {
        if (*link == m_impl.get()) {
            *link = m_impl->previous;
            break;
        }
    }
    if (--state.drivers == 0) {
        UnhookWindowsHookEx(state.hook);
        state.hook = nullptr;
        state.handled.clear();
    }
}

// Answers are used first in, first out, one per message box, whichever box comes next.
void ModalDriver::AnswerMessageBox(int buttonId)
{
    m_impl->answers.push_back(buttonId);
}

void ModalDriver::HandleDialog(std::function<void(HWND dialog)> action)
{
    m_impl->actions.push_back(std::move(action));
}

void ModalDriver::OnWindowSeen(std::function<void()> listener)
{
    m_impl->seenListener = std::move(listener);
}

const std::vector<MessageBoxSeen>& ModalDriver::MessageBoxes() const
{
    return m_impl->boxes;
}

const std::vector<DialogSeen>& ModalDriver::Dialogs() const
{
    return m_impl->dialogs;
}

size_t ModalDriver::PendingAnswers() const
{
    return m_impl->answers.size() + m_impl->actions.size();
}

// SendMessageW returns only after the dialog procedure has handled the command; lParam is the
// button's handle, or nullptr when the dialog has no such control.
void ClickButton(HWND dialog, int controlId)
{
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(controlId, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, controlId)));
}

// Index -1 applies a state to every row, so all rows are first cleared of selection and focus;
// then the one row gets both, becomes the selection mark and is scrolled into view.
bool SelectListRow(HWND dialog, int controlId, int row)
{
    HWND list = GetDlgItem(dialog, controlId);
    if (list == nullptr || !HasClass(list, L"SysListView32") || row < 0 ||
        row >= static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)))
        return false;
    LVITEMW none{};
    none.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&none));
    LVITEMW item{};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    SendMessageW(list, LVM_SETSELECTIONMARK, 0, row);
    SendMessageW(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
    return true;
}

// The column count comes from the header; with no header or zero columns, each row gets one text.
// Texts longer than 511 characters are cut by the fixed buffer.
std::vector<std::vector<std::wstring>> ListRows(HWND list, std::vector<bool>* selected)
{
    std::vector<std::vector<std::wstring>> rows;
    if (selected)
        selected->clear();
    HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
    int columns = header ? static_cast<int>(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) : 1;
    if (columns < 1)
        columns = 1;
    int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < count; ++row) {
        std::vector<std::wstring> texts;
        for (int column = 0; column < columns; ++column) {
            wchar_t text[512] = {};
            LVITEMW item{};
            item.iSubItem = column;
            item.pszText = text;
            item.cchTextMax = 512;
            SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
            texts.emplace_back(text);
        }
        rows.push_back(texts);
        if (selected)
            selected->push_back(SendMessageW(list, LVM_GETITEMSTATE, static_cast<WPARAM>(row), LVIS_SELECTED) != 0);
    }
    return rows;
}

namespace {

// Reads a dialog template: the control ids of its items, as WORDs.
class TemplateReader {
public:
    TemplateReader(const BYTE* data, DWORD size) : m_data(data), m_size(size) {}

    // Every read is checked against the resource size, so a short or damaged template gives false
    // instead of being read past its end.
    bool ItemIds(std::multiset<WORD>& ids)
    {
        WORD first = 0, second = 0;
        if (!Word(first) || !Word(second))
            return false;
        // A DLGTEMPLATEEX starts with version 1 and signature 0xFFFF; otherwise the first words
        // are a DLGTEMPLATE's style, so the reader goes back to the start.
        bool extended = first == 1 && second == 0xFFFF;
        DWORD style = 0;
        WORD items = 0;
        if (extended) {
            DWORD helpId, exStyle;
            if (!Dword(helpId) || !Dword(exStyle) || !Dword(style))
                return false;
        } else {
            m_at = 0;
            DWORD exStyle;
            if (!Dword(style) || !Dword(exStyle))
                return false;
        }
        // Skips x, y, cx and cy (four WORDs), then the menu, class and title.
        if (!Word(items) || !Skip(8) || !SkipNameOrOrdinal() || !SkipNameOrOrdinal() || !SkipString())
            return false;
        if (style & DS_SETFONT) {
            // With DS_SETFONT, the point size is followed, in the extended form only, by weight,
            // italic and charset (four bytes), then the face name.
            if (!Skip(2) || (extended && !Skip(4)) || !SkipString())
                return false;
        }
        for (WORD i = 0; i < items; ++i) {
            // Each item starts on a DWORD boundary of the resource.
            m_at = (m_at + 3) & ~static_cast<size_t>(3);
            DWORD id = 0;
            WORD shortId = 0;
            if (extended) {
                // Extended items hold helpID, exStyle and style, then the four coordinates, then a
                // DWORD id; classic items hold style, exStyle and the coordinates, then a WORD id.
                if (!Skip(12 + 8) || !Dword(id))
                    return false;
            } else {
                if (!Skip(8 + 8) || !Word(shortId))
                    return false;
                id = shortId;
            }
            WORD extra = 0;
            if (!SkipNameOrOrdinal() || !SkipNameOrOrdinal() || !Word(extra) || !Skip(extra))
                return false;
            // Kept as a WORD, as DialogTemplateId does with GetDlgCtrlID, so an id of -1 appears
            // as 0xFFFF on both sides.
            ids.insert(static_cast<WORD>(id));
        }
        return true;
    }

private:
    bool Skip(size_t bytes)
    {
        if (m_at + bytes > m_size)
            return false;
        m_at += bytes;
        return true;
    }
    bool Word(WORD& value)
    {
        if (m_at + 2 > m_size)
            return false;
        memcpy(&value, m_data + m_at, 2);
        m_at += 2;
        return true;
    }
    bool Dword(DWORD& value)
    {
        if (m_at + 4 > m_size)
            return false;
        memcpy(&value, m_data + m_at, 4);
        m_at += 4;
        return true;
    }
    bool SkipString()
    {
        WORD c = 0;
        do {
            if (!Word(c))
                return false;
        } while (c != 0);
        return true;
    }
    // A menu, class or title field: 0x0000 (none), 0xFFFF and an ordinal, or a string.
    bool SkipNameOrOrdinal()
    {
        WORD c = 0;
        if (!Word(c))
            return false;
        if (c == 0)
            return true;
        if (c == 0xFFFF)
            return Skip(2);
        // This is not a marker: the word is the first character of a string, so the reader steps
        // back and reads the whole string.
        m_at -= 2;
        return SkipString();
    }

    const BYTE* m_data;
    size_t m_size;
    size_t m_at = 0;
};

struct TemplateSearch {
    // A multiset, so repeated ids, such as several statics with id 0xFFFF, must also match in
    // number.
    std::multiset<WORD> ids;   // the dialog's child windows
    std::vector<int> matches;
};

// Always returns TRUE, so the enumeration goes on and every matching template is collected; this
// lets DialogTemplateId tell a single match from several.
BOOL CALLBACK MatchTemplate(HMODULE module, LPCWSTR, LPWSTR name, LONG_PTR context)
{
    if (!IS_INTRESOURCE(name))
        return TRUE;   // a named template: a script cannot name it by a number
    auto* search = reinterpret_cast<TemplateSearch*>(context);
    HRSRC found = FindResourceW(module, name, RT_DIALOG);
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const void* data = loaded ? LockResource(loaded) : nullptr;
    std::multiset<WORD> ids;
    if (data && TemplateReader(static_cast<const BYTE*>(data), SizeofResource(module, found)).ItemIds(ids) &&
        ids == search->ids)
        search->matches.push_back(static_cast<int>(reinterpret_cast<ULONG_PTR>(name)));
    return TRUE;
}

} // namespace

int DialogTemplateId(HWND dialog, std::wstring* module)
{
    HMODULE instance = reinterpret_cast<HMODULE>(GetWindowLongPtrW(dialog, GWLP_HINSTANCE));
    // A message box, or a window with no instance, has no templates to search.
    if (instance == nullptr || instance == GetModuleHandleW(L"user32.dll"))
        return 0;
    TemplateSearch search;
    // Only the current children count, so a dialog that adds or removes controls after creation
    // matches no template.
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
        search.ids.insert(static_cast<WORD>(GetDlgCtrlID(child)));
    EnumResourceNamesW(instance, RT_DIALOG, MatchTemplate, reinterpret_cast<LONG_PTR>(&search));
    if (search.matches.size() != 1)
        return 0;
    if (module) {
        wchar_t path[MAX_PATH] = {};
        // Only the part after the last slash or backslash is kept; a path longer than MAX_PATH is
        // cut.
        GetModuleFileNameW(instance, path, MAX_PATH);
        std::wstring file = path;
        size_t slash = file.find_last_of(L"\\/");
        *module = slash == std::wstring::npos ? file : file.substr(slash + 1);
    }
    return search.matches[0];
}

std::wstring ControlText(HWND dialog, int controlId)
{
    HWND control = GetDlgItem(dialog, controlId);
    return control != nullptr ? WindowText(control) : std::wstring();
}

} // namespace uidriver
