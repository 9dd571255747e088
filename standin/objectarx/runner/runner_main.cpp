// acad_standin_runner: plays a script against the stand-in host and prints a
// transcript (docs/runner.md).
//   acad_standin_runner [--timeout MS] [--bin FOLDER] [--set NAME=VALUE]... SCRIPT
#include <windows.h>
#include <shellapi.h>
#include <fcntl.h>
#include <io.h>
#include <cstdio>
#include "script.h"

int main()
{
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    runner::Options options;
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    options.binFolder = exe;
    options.binFolder.erase(options.binFolder.find_last_of(L"\\/") + 1);
    bool usage = false;
    for (int i = 1; i < argc; ++i) {
        std::wstring arg = argv[i];
        if (arg == L"--timeout" && i + 1 < argc) {
            unsigned long long ms = 0;
            if (!runner::ParseNumber(argv[++i], 1, 600000, ms)) {
                fwprintf(stderr, L"acad_standin_runner: --timeout takes milliseconds from 1 to 600000, not %ls\n",
                         argv[i]);
                usage = true;
            }
            options.modalTimeoutMs = static_cast<DWORD>(ms);
        } else if (arg == L"--bin" && i + 1 < argc) {
            options.binFolder = argv[++i];
        } else if (arg == L"--set" && i + 1 < argc) {
            std::wstring assignment = argv[++i];
            size_t equals = assignment.find(L'=');
            if (equals == std::wstring::npos)
                usage = true;
            else
                options.variables[assignment.substr(0, equals)] = assignment.substr(equals + 1);
        } else if (options.scriptPath.empty() && arg.compare(0, 2, L"--") != 0) {
            options.scriptPath = arg;
        } else {
            usage = true;
        }
    }
    if (usage || options.scriptPath.empty()) {
        LocalFree(argv);
        fputs("usage: acad_standin_runner [--timeout MS] [--bin FOLDER] [--set NAME=VALUE]... SCRIPT\n", stderr);
        return runner::kExitUsage;
    }
    LocalFree(argv);
    // The transcript is UTF-8 with "\n" line ends on every platform.
    _setmode(_fileno(stdout), _O_BINARY);
    runner::ScriptRunner script(options);
    return script.Run();
}
