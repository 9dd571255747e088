// Checks that test programs run as real Windows processes under Wine with a display.
#include <windows.h>
#include <gtest/gtest.h>

TEST(Toolchain, RunsUnderWineWithADisplay)
{
    HWND wnd = CreateWindowExW(0, L"STATIC", L"probe", WS_OVERLAPPED, 0, 0, 10, 10,
                               nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(wnd, nullptr);
    EXPECT_TRUE(DestroyWindow(wnd));
}
