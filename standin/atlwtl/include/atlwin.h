// Windows and dialogs of the class library: CWindow, message maps,
// CWindowImpl and CSimpleDialog.
#pragma once
#include "atlbase.h"
#include "atlstr.h"
#include <cwchar>

// ---------------------------------------------------------------- CWindow

// A window handle with the common window operations.
class CWindow {
public:
    // Default placement used when a Create call gets a null rect: CW_USEDEFAULT in left and top
    // lets the system choose the position. The zero right and bottom are never used as a size,
    // because both Create methods then pass CW_USEDEFAULT for width and height instead.
    static inline RECT rcDefault = {CW_USEDEFAULT, CW_USEDEFAULT, 0, 0};

    // Wraps a handle without owning it. Copies share the same handle, and nothing is destroyed
    // when the object goes away, since the class declares no destructor.
    CWindow(HWND wnd = nullptr) : m_hWnd(wnd) {}
    CWindow& operator=(HWND wnd) { m_hWnd = wnd; return *this; }
    operator HWND() const { return m_hWnd; }

    void Attach(HWND wnd) { m_hWnd = wnd; }
    // Hands back the handle and leaves this object null, so later calls act on no window.
    HWND Detach() { HWND old = m_hWnd; m_hWnd = nullptr; return old; }

    // A null rect means system-chosen position and size. Otherwise the size is derived from the
    // rect: {10, 20, 110, 70} gives x 10, y 20, width 100 and height 50. The id travels in the
    // HMENU argument, which is how a child window gets its control id.
    HWND Create(LPCWSTR className, HWND parent, const RECT* rect = nullptr, LPCWSTR name = nullptr,
                DWORD style = 0, DWORD exStyle = 0, UINT id = 0, void* param = nullptr)
    {
        const RECT& r = rect ? *rect : rcDefault;
        int width = rect ? r.right - r.left : CW_USEDEFAULT;
        int height = rect ? r.bottom - r.top : CW_USEDEFAULT;
        // The result is stored in m_hWnd even when creation fails, so a failed call leaves this
        // object null.
        m_hWnd = ::CreateWindowExW(exStyle, className, name, style, r.left, r.top, width, height, parent, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)),
                                   atlwtl::ThisModule(), param);
        return m_hWnd;
    }
    BOOL DestroyWindow()
    {
        // The handle is cleared only on success; after a failed destroy the object still refers to
        // the window.
        if (!::DestroyWindow(m_hWnd))
            return FALSE;
        m_hWnd = nullptr;
        return TRUE;
    }

    BOOL IsWindow() const { return ::IsWindow(m_hWnd); }
    BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
    BOOL ShowWindow(int command) { return ::ShowWindow(m_hWnd, command); }
    BOOL EnableWindow(BOOL enable = TRUE) { return ::EnableWindow(m_hWnd, enable); }
    HWND GetParent() const { return ::GetParent(m_hWnd); }
    HWND SetFocus() { return ::SetFocus(m_hWnd); }
    BOOL Invalidate(BOOL erase = TRUE) { return ::InvalidateRect(m_hWnd, nullptr, erase); }
    // The style is a 32-bit value read through the pointer-sized accessor, so the narrowing to
    // DWORD keeps all of its bits.
    DWORD GetStyle() const { return static_cast<DWORD>(::GetWindowLongPtrW(m_hWnd, GWL_STYLE)); }
    DWORD GetExStyle() const { return static_cast<DWORD>(::GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE)); }
    int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }

    BOOL SetWindowText(LPCWSTR text) { return ::SetWindowTextW(m_hWnd, text); }
    int GetWindowTextLength() const { return ::GetWindowTextLengthW(m_hWnd); }
    // Always returns TRUE; an empty text is the only sign that nothing was read.
    BOOL GetWindowText(CString& text) const
    {
        // The buffer gets room for `length` characters and GetWindowTextW is told length + 1 so
        // the terminator fits. ReleaseBuffer then settles the string's length after the text was
        // written into its buffer.
        int length = ::GetWindowTextLengthW(m_hWnd);
        ::GetWindowTextW(m_hWnd, text.GetBuffer(length), length + 1);
        text.ReleaseBuffer();
        return TRUE;
    }

    BOOL GetWindowRect(LPRECT rect) const { return ::GetWindowRect(m_hWnd, rect); }
    BOOL GetClientRect(LPRECT rect) const { return ::GetClientRect(m_hWnd, rect); }
    BOOL MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE)
    {
        return ::MoveWindow(m_hWnd, x, y, width, height, repaint);
    }
    BOOL SetWindowPos(HWND after, int x, int y, int cx, int cy, UINT flags)
    {
        return ::SetWindowPos(m_hWnd, after, x, y, cx, cy, flags);
    }

    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const
    {
        return ::SendMessageW(m_hWnd, message, wParam, lParam);
    }
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const
    {
        return ::PostMessageW(m_hWnd, message, wParam, lParam);
    }
    UINT_PTR SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc = nullptr) { return ::SetTimer(m_hWnd, id, elapse, proc); }
    BOOL KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }

    HWND GetDlgItem(int id) const { return ::GetDlgItem(m_hWnd, id); }
    BOOL SetDlgItemText(int id, LPCWSTR text) { return ::SetDlgItemTextW(m_hWnd, id, text); }
    // A missing child yields an empty string and FALSE. Otherwise the text is read through a
    // temporary CWindow that does not own the child.
    BOOL GetDlgItemText(int id, CString& text) const
    {
        HWND item = ::GetDlgItem(m_hWnd, id);
        if (item == nullptr) {
            text.Empty();
            return FALSE;
        }
        return CWindow(item).GetWindowText(text);
    }
    BOOL SetDlgItemInt(int id, UINT value, BOOL isSigned = TRUE) { return ::SetDlgItemInt(m_hWnd, id, value, isSigned); }
    // `translated`, when given, receives whether the text parsed as a number; with `isSigned` a
    // leading minus sign is accepted.
    UINT GetDlgItemInt(int id, BOOL* translated = nullptr, BOOL isSigned = TRUE) const
    {
        return ::GetDlgItemInt(m_hWnd, id, translated, isSigned);
    }
    BOOL CheckDlgButton(int id, UINT check) { return ::CheckDlgButton(m_hWnd, id, check); }
    UINT IsDlgButtonChecked(int id) const { return ::IsDlgButtonChecked(m_hWnd, id); }
    LRESULT SendDlgItemMessage(int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
    {
        return ::SendDlgItemMessageW(m_hWnd, id, message, wParam, lParam);
    }

    // Centres the window over `center` (by default its parent, or its owner
    // for a pop-up). When that window is missing, hidden or minimised, the
    // window is centred in the work area of its monitor. The result is kept
    // inside that work area.
    BOOL CenterWindow(HWND center = nullptr)
    {
        // The style is read once and decides two things: which window to centre over by default,
        // and whether to work in parent client coordinates (child) or screen coordinates (pop-up).
        DWORD style = GetStyle();
        if (center == nullptr)
            center = (style & WS_CHILD) ? ::GetParent(m_hWnd) : ::GetWindow(m_hWnd, GW_OWNER);
        RECT self{};
        ::GetWindowRect(m_hWnd, &self);
        RECT area{}, over{};
        // For a child, the bounds are the parent's client area. The `over` rect is converted from
        // screen to parent coordinates by mapping its two corner points. When `center` is the
        // parent itself, the client area is used directly and needs no mapping.
        if (style & WS_CHILD) {
            HWND parent = ::GetParent(m_hWnd);
            ::GetClientRect(parent, &area);
            over = area;
            if (center != nullptr && center != parent) {
                ::GetWindowRect(center, &over);
                ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&over), 2);
            }
        } else {
            MONITORINFO monitor{};
            monitor.cbSize = sizeof(monitor);
            // The monitor comes from `center` only when it is visible; otherwise the window's own
            // monitor is used. Its work area excludes the taskbar.
            HMONITOR handle = ::MonitorFromWindow(center && ::IsWindowVisible(center) ? center : m_hWnd,
                                                  MONITOR_DEFAULTTONEAREST);
            ::GetMonitorInfoW(handle, &monitor);
            area = monitor.rcWork;
            if (center != nullptr && ::IsWindowVisible(center) && !::IsIconic(center))
                ::GetWindowRect(center, &over);
            else
                over = area;
        }
        // Only the width and height of `self` are used, so its screen coordinates need no
        // conversion in the child case. Over {0, 0, 1000, 800}, a 300 by 200 window gets left 500
        // - 150 = 350 and top 400 - 100 = 300.
        int width = self.right - self.left, height = self.bottom - self.top;
        int left = (over.left + over.right) / 2 - width / 2;
        int top = (over.top + over.bottom) / 2 - height / 2;
        // The right and bottom limits are applied before the left and top limits, so a window
        // larger than the area ends up aligned to its left or top edge. For example, width 1200 in
        // an area from 0 to 1000 goes to left -200 and then to 0.
        if (left + width > area.right)
            left = area.right - width;
        if (left < area.left)
            left = area.left;
        if (top + height > area.bottom)
            top = area.bottom - height;
        if (top < area.top)
            top = area.top;
        // SWP_NOSIZE makes the -1 size arguments ignored; the window keeps its Z order and
        // activation.
        return ::SetWindowPos(m_hWnd, nullptr, left, top, -1, -1, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }

    // Public and null whenever no window is attached; every wrapper above passes it straight to
    // the system call.
    HWND m_hWnd;
};

// ---------------------------------------------------------------- traits

template <DWORD t_style = 0, DWORD t_exStyle = 0>
class CWinTraits {
public:
    // A style of 0 selects the traits' default, and any nonzero style replaces it rather than
    // being combined with it. With CControlWinTraits, GetWndStyle(0) gives the child/visible/clip
    // set, while GetWndStyle(WS_POPUP) gives only WS_POPUP.
    static DWORD GetWndStyle(DWORD style) { return style == 0 ? t_style : style; }
    static DWORD GetWndExStyle(DWORD exStyle) { return exStyle == 0 ? t_exStyle : exStyle; }
};

// Each typedef fixes the defaults that a CWindowImpl using those traits applies when Create is
// given style or exStyle 0.
typedef CWinTraits<WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0> CControlWinTraits;
typedef CWinTraits<WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, WS_EX_APPWINDOW | WS_EX_WINDOWEDGE>
    CFrameWinTraits;
typedef CWinTraits<WS_OVERLAPPEDWINDOW | WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, WS_EX_MDICHILD>
    CMDIChildWinTraits;
// With both defaults 0, a style passed as 0 stays 0.
typedef CWinTraits<0, 0> CNullTraits;

// ---------------------------------------------------------------- message maps

class CMessageMap {
public:
    // Returns TRUE when a map entry handled the message and set lResult, and FALSE to ask for
    // default processing. dwMsgMapID selects a section of the map: 0 for the main section, other
    // values for ALT_MSG_MAP sections.
    virtual BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                      DWORD dwMsgMapID = 0) = 0;
    virtual ~CMessageMap() = default;
};

// A message map is the class's ProcessWindowMessage. A handler may clear
// bHandled to let the message go on to the next entry and, at the end, to the
// default processing.
#define BEGIN_MSG_MAP(theClass)                                                                             \
public:                                                                                                     \
    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,         \
                              DWORD dwMsgMapID = 0) override                                                \
    {                                                                                                       \
        BOOL bHandled = TRUE;                                                                               \
        (void)hWnd;                                                                                         \
        (void)uMsg;                                                                                         \
        (void)wParam;                                                                                       \
        (void)lParam;                                                                                       \
        (void)lResult;                                                                                      \
        (void)bHandled;                                                                                     \
        switch (dwMsgMapID) {                                                                               \
        case 0:

// The break ends the preceding section, so entries of map 0 never run into the alternate section.
// Entries after this macro run only when dwMsgMapID equals msgMapID.
#define ALT_MSG_MAP(msgMapID) \
    break;                    \
    case msgMapID:

// bHandled is set back to TRUE before each call, so one handler clearing it does not affect the
// next. lResult is written even when the handler clears bHandled; the caller's default processing
// then replaces it.
#define MESSAGE_HANDLER(msg, func)                          \
    if (uMsg == (msg)) {                                    \
        bHandled = TRUE;                                    \
        lResult = func(uMsg, wParam, lParam, bHandled);     \
        if (bHandled)                                       \
            return TRUE;                                    \
    }

// Both ends of the range are inclusive.
#define MESSAGE_RANGE_HANDLER(msgFirst, msgLast, func)      \
    if (uMsg >= (msgFirst) && uMsg <= (msgLast)) {          \
        bHandled = TRUE;                                    \
        lResult = func(uMsg, wParam, lParam, bHandled);     \
        if (bHandled)                                       \
            return TRUE;                                    \
    }

// Handler arguments are the notification code, the command id and the control's handle from
// lParam. lParam is null for menu and accelerator commands.
#define COMMAND_HANDLER(id, code, func)                                                                   \
    if (uMsg == WM_COMMAND && LOWORD(wParam) == (id) && HIWORD(wParam) == (code)) {                        \
        bHandled = TRUE;                                                                                  \
        lResult = func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled);         \
        if (bHandled)                                                                                     \
            return TRUE;                                                                                  \
    }

// Matches the id with any notification code, so menu, accelerator and control commands with that
// id all reach the handler.
#define COMMAND_ID_HANDLER(id, func)                                                                      \
    if (uMsg == WM_COMMAND && LOWORD(wParam) == (id)) {                                                    \
        bHandled = TRUE;                                                                                  \
        lResult = func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled);         \
        if (bHandled)                                                                                     \
            return TRUE;                                                                                  \
    }

// Matches the notification code from any command id.
#define COMMAND_CODE_HANDLER(code, func)                                                                  \
    if (uMsg == WM_COMMAND && HIWORD(wParam) == (code)) {                                                  \
        bHandled = TRUE;                                                                                  \
        lResult = func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled);         \
        if (bHandled)                                                                                     \
            return TRUE;                                                                                  \
    }

// Inclusive id range; the notification code is not checked.
#define COMMAND_RANGE_HANDLER(idFirst, idLast, func)                                                      \
    if (uMsg == WM_COMMAND && LOWORD(wParam) >= (idFirst) && LOWORD(wParam) <= (idLast)) {                 \
        bHandled = TRUE;                                                                                  \
        lResult = func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled);         \
        if (bHandled)                                                                                     \
            return TRUE;                                                                                  \
    }

// The && order matters: lParam is read as an NMHDR pointer only after the message is known to be
// WM_NOTIFY. The handler gets wParam as the control id and the header pointer.
#define NOTIFY_HANDLER(id, cd, func)                                                                      \
    if (uMsg == WM_NOTIFY && reinterpret_cast<LPNMHDR>(lParam)->idFrom == static_cast<UINT_PTR>(id) &&     \
        reinterpret_cast<LPNMHDR>(lParam)->code == static_cast<UINT>(cd)) {                                \
        bHandled = TRUE;                                                                                  \
        lResult = func(static_cast<int>(wParam), reinterpret_cast<LPNMHDR>(lParam), bHandled);            \
        if (bHandled)                                                                                     \
            return TRUE;                                                                                  \
    }

// Matches the code from any control id.
#define NOTIFY_CODE_HANDLER(cd, func)                                                                     \
    if (uMsg == WM_NOTIFY && reinterpret_cast<LPNMHDR>(lParam)->code == static_cast<UINT>(cd)) {            \
        bHandled = TRUE;                                                                                  \
        lResult = func(static_cast<int>(wParam), reinterpret_cast<LPNMHDR>(lParam), bHandled);            \
        if (bHandled)                                                                                     \
            return TRUE;                                                                                  \
    }

// The chained map is always asked for its section 0, whatever dwMsgMapID is, and keeps its own
// bHandled. If it returns FALSE, the entries after this one still run.
#define CHAIN_MSG_MAP(theChainClass)                                                                      \
    if (theChainClass::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult))                         \
        return TRUE;

// Reaching the end of any section, or giving an id that no section has, returns FALSE, which means
// unhandled.
#define END_MSG_MAP() \
    break;            \
    default:          \
        break;        \
        }             \
        return FALSE; \
        }

// ---------------------------------------------------------------- window procedures

namespace atlwtl {

// The object being created on this thread: its first window message binds it
// to its window.
inline void*& CreatingObject()
{
    // One pending object per thread, so windows created at the same time on different threads
    // cannot pick up each other's object. Create and RunModal set it just before creating and
    // clear it afterwards.
    static thread_local void* object = nullptr;
    return object;
}

// The object bound to a window is kept in a window property.
inline const wchar_t* ObjectProperty() { return L"atlwtl.standin.object"; }

} // namespace atlwtl

// Base of CWindowImpl and the dialogs: a window with a message map whose
// object is found from its handle.
class CWindowImplRoot : public CWindow, public CMessageMap {
public:
    // Frees the binding, not the window: a window that outlives its object
    // gets only the default processing from then on.
    ~CWindowImplRoot() override { Unbind(); }

    // The message being processed (valid inside a handler).
    const MSG* GetCurrentMessage() const { return m_currentMsg; }

protected:
    // The property holds the object's address; FromHandle reads it back for every later message of
    // the window.
    void Bind(HWND wnd)
    {
        m_hWnd = wnd;
        ::SetPropW(wnd, atlwtl::ObjectProperty(), static_cast<HANDLE>(this));
    }
    // Detaches the object from its window: after this the window's messages
    // get only the default processing.
    void Unbind()
    {
        // The property is removed only while it still points to this object, so a window that has
        // since been bound to another object keeps that binding. m_hWnd is left as is; the
        // procedures clear it themselves.
        if (m_hWnd != nullptr && ::GetPropW(m_hWnd, atlwtl::ObjectProperty()) == static_cast<HANDLE>(this))
            ::RemovePropW(m_hWnd, atlwtl::ObjectProperty());
    }
    // Null for a window with no binding: before its first message, after WM_NCDESTROY, or after
    // the object was destroyed.
    static CWindowImplRoot* FromHandle(HWND wnd)
    {
        return static_cast<CWindowImplRoot*>(::GetPropW(wnd, atlwtl::ObjectProperty()));
    }

    // Saved and restored around each dispatch, so a message sent to the window from inside a
    // handler does not leave the outer handler seeing the inner message.
    const MSG* m_currentMsg = nullptr;
};

// A window of a class registered by the library, whose messages go to the
// object's message map; what the map leaves goes to DefWindowProcW.
template <class TBase = CWindow, class TWinTraits = CControlWinTraits>
class CWindowImplBaseT : public CWindowImplRoot {
public:
    // StartWindowProc installs whatever this returns as the window's procedure, so an override
    // decides where all later messages go.
    virtual WNDPROC GetWindowProc() { return WindowProc; }
    // Called after the window's last message (WM_NCDESTROY).
    virtual void OnFinalMessage(HWND wnd) { (void)wnd; }

    // Static so that CWindowImpl::Create can reach them through T, where a derived class may hide
    // them with its own.
    static DWORD GetWndStyle(DWORD style) { return TWinTraits::GetWndStyle(style); }
    static DWORD GetWndExStyle(DWORD exStyle) { return TWinTraits::GetWndExStyle(exStyle); }

    // Uses m_hWnd, which is null once WM_NCDESTROY has been processed.
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
    {
        return ::DefWindowProcW(m_hWnd, message, wParam, lParam);
    }

    // Class procedure of every registered class, reached by a new window's first message. It takes
    // the pending object, clears it so windows created later on the thread are not bound to the
    // same object, and binds it to the window. It then replaces the window procedure so later
    // messages skip this step, and passes the first message on. A window of the class created with
    // no pending object gets default processing only.
    static LRESULT CALLBACK StartWindowProc(HWND wnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        // Create stores the pointer already cast to this CWindowImplBaseT type, so casting the
        // void pointer back gives the same object.
        auto* self = static_cast<CWindowImplBaseT*>(atlwtl::CreatingObject());
        if (self == nullptr)
            return ::DefWindowProcW(wnd, message, wParam, lParam);
        atlwtl::CreatingObject() = nullptr;
        self->Bind(wnd);
        WNDPROC proc = self->GetWindowProc();
        ::SetWindowLongPtrW(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc));
        return proc(wnd, message, wParam, lParam);
    }

    // An unbound window gets DefWindowProcW. Anything the map leaves unhandled also goes to
    // DefWindowProcW, whose result replaces the one the map wrote.
    static LRESULT CALLBACK WindowProc(HWND wnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        auto* self = static_cast<CWindowImplBaseT*>(FromHandle(wnd));
        if (self == nullptr)
            return ::DefWindowProcW(wnd, message, wParam, lParam);
        // The message time and cursor point are left at zero rather than taken from the queue.
        MSG current{wnd, message, wParam, lParam, 0, {0, 0}};
        const MSG* previous = self->m_currentMsg;
        self->m_currentMsg = &current;
        LRESULT result = 0;
        BOOL handled = self->ProcessWindowMessage(wnd, message, wParam, lParam, result, 0);
        self->m_currentMsg = previous;
        if (!handled)
            result = ::DefWindowProcW(wnd, message, wParam, lParam);
        // The window's last message. After the map has seen it, the binding and handle are dropped
        // and OnFinalMessage runs last. The object is not touched after that, so OnFinalMessage
        // may delete it.
        if (message == WM_NCDESTROY) {
            self->Unbind();
            self->m_hWnd = nullptr;
            self->OnFinalMessage(wnd);
        }
        return result;
    }
};

// Window class of a CWindowImpl. DECLARE_WND_CLASS names it; without it the
// class gets a name made from the address of its description.
struct CWndClassInfo {
    // Null means a name made from this structure's address in generatedName.
    const wchar_t* name;
    UINT style;
    HBRUSH background;
    // 0 until registration succeeds, then returned by every later Register call without
    // registering again.
    ATOM atom;
    // Room for the prefix plus a pointer written in hex, which takes at most 16 digits on a 64-bit
    // build.
    wchar_t generatedName[40];

    // A failed registration leaves atom at 0, so the next Create tries again.
    ATOM Register(WNDPROC proc)
    {
        if (atom != 0)
            return atom;
        const wchar_t* className = name;
        if (className == nullptr) {
            swprintf(generatedName, 40, L"AtlStandin:%p", static_cast<void*>(this));
            className = generatedName;
        }
        HINSTANCE instance = atlwtl::ThisModule();
        WNDCLASSEXW existing{};
        existing.cbSize = sizeof(existing);
        // A class left behind by an earlier load of this module may point to
        // code that is gone.
        if (::GetClassInfoExW(instance, className, &existing) && existing.lpfnWndProc != proc)
            ::UnregisterClassW(className, instance);
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.style = style;
        wc.lpfnWndProc = proc;
        wc.hInstance = instance;
        // Every class gets the arrow cursor; the background comes from the description.
        wc.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        wc.hbrBackground = background;
        wc.lpszClassName = className;
        atom = ::RegisterClassExW(&wc);
        // When the class still exists, for instance because unregistering it failed while windows
        // of it remain, its nonzero GetClassInfoExW result is taken as the atom. Only atoms this
        // call registered are recorded in the module's windowClasses list.
        if (atom == 0 && ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS)
            atom = static_cast<ATOM>(::GetClassInfoExW(instance, className, &existing));
        else if (atom != 0)
            atlwtl::Module().windowClasses.push_back(atom);
        return atom;
    }
};

// One function-local description per class that uses the macro. Its classes redraw fully on
// horizontal or vertical resizing, receive double-clicks and paint with the window colour brush.
#define DECLARE_WND_CLASS(className)                                                                      \
    static CWndClassInfo& GetWndClassInfo()                                                               \
    {                                                                                                     \
        static CWndClassInfo info = {className, CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS,                     \
                                     reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1), 0, {}};                  \
        return info;                                                                                      \
    }

// T is the class that derives from this one. Create looks up the window class, style and extended
// style through T, so a redeclaration in T takes precedence.
template <class T, class TBase = CWindow, class TWinTraits = CControlWinTraits>
class CWindowImpl : public CWindowImplBaseT<TBase, TWinTraits> {
public:
    // A class that declares its own DECLARE_WND_CLASS hides this one, which has no name.
    DECLARE_WND_CLASS(nullptr)

    // Creates the window: a null rect means the default position and size,
    // style 0 the traits' style. Returns null on failure (the class could not
    // be registered or the window not created).
    HWND Create(HWND parent, const RECT* rect = nullptr, LPCWSTR name = nullptr, DWORD style = 0,
                DWORD exStyle = 0, UINT id = 0, void* param = nullptr)
    {
        // Registering with StartWindowProc is what lets the first message bind this object.
        ATOM atom = T::GetWndClassInfo().Register(this->StartWindowProc);
        if (atom == 0)
            return nullptr;
        const RECT& r = rect ? *rect : CWindow::rcDefault;
        int width = rect ? r.right - r.left : CW_USEDEFAULT;
        int height = rect ? r.bottom - r.top : CW_USEDEFAULT;
        // Stored with the same cast that StartWindowProc applies when it reads the pointer back.
        atlwtl::CreatingObject() = static_cast<CWindowImplBaseT<TBase, TWinTraits>*>(this);
        // The class is named by its atom, so the generated or declared name does not have to be
        // looked up again.
        HWND wnd = ::CreateWindowExW(T::GetWndExStyle(exStyle), MAKEINTATOM(atom), name, T::GetWndStyle(style),
                                     r.left, r.top, width, height, parent,
                                     reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), atlwtl::ThisModule(), param);
        // Also cleared when creation failed before any message arrived, so a later window on this
        // thread cannot be bound to this object by mistake.
        atlwtl::CreatingObject() = nullptr;
        return wnd;
    }
    // Same as the pointer form with a rect that must be given.
    HWND Create(HWND parent, RECT& rect, LPCWSTR name = nullptr, DWORD style = 0, DWORD exStyle = 0, UINT id = 0,
                void* param = nullptr)
    {
        return Create(parent, &rect, name, style, exStyle, id, param);
    }
};

// ---------------------------------------------------------------- dialogs

// A dialog whose messages go to the object's message map.
class CDialogImplBase : public CWindowImplRoot {
public:
    // StartDialogProc installs what this returns as the dialog procedure.
    virtual DLGPROC GetDialogProc() { return DialogProc; }
    virtual void OnFinalMessage(HWND wnd) { (void)wnd; }

    // Ends a modal dialog; its value becomes RunModal's result.
    BOOL EndDialog(int result) { return ::EndDialog(m_hWnd, result); }

    // Dialog counterpart of StartWindowProc: it binds the pending object on the dialog's first
    // message and replaces DWLP_DLGPROC. With no pending object it returns FALSE, which leaves the
    // message to the dialog manager.
    static INT_PTR CALLBACK StartDialogProc(HWND wnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        auto* self = static_cast<CDialogImplBase*>(atlwtl::CreatingObject());
        if (self == nullptr)
            return FALSE;
        atlwtl::CreatingObject() = nullptr;
        self->Bind(wnd);
        DLGPROC proc = self->GetDialogProc();
        ::SetWindowLongPtrW(wnd, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
        return proc(wnd, message, wParam, lParam);
    }

    // Unlike WindowProc, this never calls DefWindowProcW; returning FALSE is how a dialog asks for
    // default processing. On WM_NCDESTROY the object is unbound before the return value is worked
    // out, and only local values are used after OnFinalMessage.
    static INT_PTR CALLBACK DialogProc(HWND wnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        auto* self = static_cast<CDialogImplBase*>(FromHandle(wnd));
        if (self == nullptr)
            return FALSE;
        MSG current{wnd, message, wParam, lParam, 0, {0, 0}};
        const MSG* previous = self->m_currentMsg;
        self->m_currentMsg = &current;
        LRESULT result = 0;
        BOOL handled = self->ProcessWindowMessage(wnd, message, wParam, lParam, result, 0);
        self->m_currentMsg = previous;
        if (message == WM_NCDESTROY) {
            self->Unbind();
            self->m_hWnd = nullptr;
            self->OnFinalMessage(wnd);
        }
        if (!handled)
            return FALSE;
        // A dialog procedure returns only TRUE or FALSE for most messages, with the real result
        // stored in DWLP_MSGRESULT. The listed messages instead return their result directly; for
        // WM_INITDIALOG, TRUE lets the system set the focus.
        switch (message) {
        // These answer through the procedure's result itself.
        case WM_COMPAREITEM:
        case WM_VKEYTOITEM:
        case WM_CHARTOITEM:
        case WM_INITDIALOG:
        case WM_QUERYDRAGICON:
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSCROLLBAR:
        case WM_CTLCOLORSTATIC:
            return static_cast<INT_PTR>(result);
        default:
            // For WM_NCDESTROY, TRUE is returned without storing the result in the window.
            if (message != WM_NCDESTROY)
                ::SetWindowLongPtrW(wnd, DWLP_MSGRESULT, result);
            return TRUE;
        }
    }

protected:
    // Runs the dialog template `id` of the resource instance modally.
    INT_PTR RunModal(int id, HWND parent)
    {
        // DialogBoxParamW returns only after EndDialog. StartDialogProc clears the pending object
        // on the first message, and clearing it again covers a dialog that could not be created,
        // in which case the result is -1.
        atlwtl::CreatingObject() = this;
        INT_PTR result = ::DialogBoxParamW(atlwtl::ResourceInstance(), MAKEINTRESOURCEW(id), parent,
                                           StartDialogProc, 0);
        atlwtl::CreatingObject() = nullptr;
        return result;
    }
};

// A modal dialog from template t_id that ends with the id of the button
// (IDOK .. IDNO) that closed it; with t_center it is centred over its parent
// when it starts.
template <WORD t_id, BOOL t_center = TRUE>
class CSimpleDialog : public CDialogImplBase {
public:
    // IDD is the template id as a class constant.
    enum { IDD = t_id };

    // The default parent is the active window at the moment of each call.
    INT_PTR DoModal(HWND parent = ::GetActiveWindow()) { return RunModal(t_id, parent); }

    // The inclusive range IDOK to IDNO also covers IDCANCEL, IDABORT, IDRETRY, IDIGNORE and IDYES.
    // Any WM_COMMAND from those ids closes the dialog, whatever its notification code.
    BEGIN_MSG_MAP(CSimpleDialog)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        COMMAND_RANGE_HANDLER(IDOK, IDNO, OnCloseCmd)
    END_MSG_MAP()

    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&)
    {
        // A pop-up dialog's GetParent gives its owner. With none, CenterWindow falls back to
        // centring in the monitor's work area.
        if (t_center)
            CenterWindow(GetParent());
        return TRUE;
    }
    // The command id becomes the dialog's result, so pressing Escape, which sends IDCANCEL, makes
    // DoModal return 2. The 0 returned here is stored in DWLP_MSGRESULT while DialogProc returns
    // TRUE.
    LRESULT OnCloseCmd(WORD, WORD id, HWND, BOOL&)
    {
        ::EndDialog(m_hWnd, id);
        return 0;
    }
};
