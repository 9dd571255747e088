/* C run-time start-up of the toolbar image libraries.

   The libraries link against no C library, so this is their whole run time: the
   DLL entry point seeds the stack-protector guard when the module is attached to
   a process, before any protected code can run, and then hands every call on to
   DllMain. It only needs KERNEL32. This file is compiled without stack
   protection, because it changes the guard that protected frames compare against. */
#include <windows.h>

#ifndef STATUS_STACK_BUFFER_OVERRUN
#define STATUS_STACK_BUFFER_OVERRUN ((DWORD)0xC0000409)
#endif

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

/* Read by every function compiled with -fstack-protector*. The initial value
   only stands until the module is attached. */
UINT_PTR __stack_chk_guard = 0xBB40E64Eu;

static void SeedStackGuard(void)
{
    FILETIME now;
    LARGE_INTEGER counter;
    UINT_PTR seed;

    GetSystemTimeAsFileTime(&now);
    QueryPerformanceCounter(&counter);
    seed = (UINT_PTR)now.dwLowDateTime ^ (UINT_PTR)now.dwHighDateTime;
    seed ^= (UINT_PTR)GetCurrentProcessId();
    seed ^= (UINT_PTR)GetCurrentThreadId() << 8;
    seed ^= (UINT_PTR)GetTickCount() << 16;
    seed ^= (UINT_PTR)counter.LowPart ^ (UINT_PTR)counter.HighPart;
    if (seed == 0 || seed == __stack_chk_guard)
        seed ^= 0x5A5AA5A5u;
    __stack_chk_guard = seed;
}

/* Called by a protected function whose frame canary was overwritten: the
   process ends at once, the way the system reports a stack buffer overrun. */
__attribute__((noreturn)) void __stack_chk_fail(void)
{
    TerminateProcess(GetCurrentProcess(), STATUS_STACK_BUFFER_OVERRUN);
    for (;;) {
    }
}

BOOL WINAPI DllMainCRTStartup(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    if (reason == DLL_PROCESS_ATTACH)
        SeedStackGuard();
    return DllMain(instance, reason, reserved);
}
