/* Entry of the toolbar image libraries. They hold nothing but resources, so the
   module neither sets anything up nor tears anything down. */
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    (void)instance;
    (void)reason;
    (void)reserved;
    return TRUE;
}
