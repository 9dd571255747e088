// Checks that test programs run as real Windows processes under Wine with a display,
// in a prefix set up as scripts/wine-session.sh makes it.
#include <windows.h>
#include <gtest/gtest.h>

TEST(Toolchain, RunsUnderWineWithADisplay)
{
    HWND wnd = CreateWindowExW(0, L"STATIC", L"probe", WS_OVERLAPPED, 0, 0, 10, 10,
                               nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(wnd, nullptr);
    EXPECT_TRUE(DestroyWindow(wnd));
}

// The session keeps its desktop, and the desktop's process, from its start to
// its stop (scripts/wine-session.sh): a program finds that process running and
// its first window starts none. A program that had to start it would hand it
// its own standard handles, and could make no window at all when that start
// failed. tests/toolchain/wine_session_test.sh runs this case after the
// session has been left without a program for longer than Wine keeps an unused
// desktop.
TEST(Toolchain, TheDesktopProcessRunsBeforeAProgramsFirstWindow)
{
    DWORD desktopProcessId = 0;
    GetWindowThreadProcessId(GetDesktopWindow(), &desktopProcessId);
    ASSERT_NE(desktopProcessId, 0u);
    ASSERT_NE(desktopProcessId, GetCurrentProcessId());
    HANDLE desktopProcess = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, desktopProcessId);
    ASSERT_NE(desktopProcess, nullptr) << GetLastError();
    FILETIME desktopStarted{}, thisStarted{}, exited{}, kernel{}, user{};
    const BOOL desktopTimes = GetProcessTimes(desktopProcess, &desktopStarted, &exited, &kernel, &user);
    CloseHandle(desktopProcess);
    ASSERT_TRUE(desktopTimes);
    ASSERT_TRUE(GetProcessTimes(GetCurrentProcess(), &thisStarted, &exited, &kernel, &user));
    EXPECT_LT(CompareFileTime(&desktopStarted, &thisStarted), 0)
        << "the desktop process (" << desktopProcessId << ") was started after this program";
}

namespace {

int CALLBACK NoteFamily(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found)
{
    *reinterpret_cast<bool*>(found) = true;
    return 0;
}

} // namespace

// Wine draws the caption buttons (every dialog's close box) with glyphs of its
// Marlett font; in a prefix without it they show letters ("r" for the close box).
TEST(Toolchain, PrefixHasTheCaptionButtonFont)
{
    HDC screen = GetDC(nullptr);
    ASSERT_NE(screen, nullptr);
    LOGFONTW query{};
    query.lfCharSet = DEFAULT_CHARSET;
    lstrcpynW(query.lfFaceName, L"Marlett", LF_FACESIZE);
    bool listed = false;
    EnumFontFamiliesExW(screen, &query, NoteFamily, reinterpret_cast<LPARAM>(&listed), 0);

    HFONT font = CreateFontW(-13, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, SYMBOL_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"Marlett");
    ASSERT_NE(font, nullptr);
    HGDIOBJ old = SelectObject(screen, font);
    wchar_t face[LF_FACESIZE] = {};
    GetTextFaceW(screen, LF_FACESIZE, face);
    SelectObject(screen, old);
    DeleteObject(font);
    ReleaseDC(nullptr, screen);

    EXPECT_TRUE(listed);
    EXPECT_STREQ(face, L"Marlett");
}
