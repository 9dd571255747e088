/* Keeps a wine session's desktop, and its desktop process, for as long as the
 * session runs, as a logged-on user's shell does on Windows.
 *
 * Wine closes a desktop about a second after the last process using it has
 * ended, and ends its desktop process (explorer.exe /desktop) with it. The next
 * window made on it then starts a new desktop process from inside whatever
 * program made that window: the program waits for it, hands it its own
 * standard handles, and when that start fails, the program's windows cannot be
 * made at all. With this process on the desktop, the desktop process is started
 * once, by scripts/wine-session.sh at the session's start, where a failed start
 * is seen and the start is made again.
 *
 * Makes a hidden window (the first window on a new desktop starts its desktop
 * process; when that fails, no window can be made), destroys it, writes "ready"
 * on its standard output and waits until the session's wineserver ends it.
 * Exit code 3 when the window could not be made.
 */
#include <windows.h>
#include <stdio.h>

int main(void)
{
    HWND window = CreateWindowExW(0, L"STATIC", L"wine session desktop keeper", WS_POPUP, 0, 0, 1, 1,
                                  NULL, NULL, GetModuleHandleW(NULL), NULL);
    if (window == NULL) {
        fprintf(stderr, "wine-desktop-keeper: no window could be made (error %lu): the desktop process did not start\n",
                (unsigned long)GetLastError());
        return 3;
    }
    DestroyWindow(window);
    printf("ready\n");
    fflush(stdout);
    Sleep(INFINITE);
    return 0;
}
