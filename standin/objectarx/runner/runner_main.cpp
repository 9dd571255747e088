// acad_standin_runner: plays a script against the stand-in host and prints a
// transcript (docs/runner.md).
//   acad_standin_runner [--timeout MS] [--bin FOLDER] [--set NAME=VALUE]... [--transcript FILE] SCRIPT
#include <windows.h>
#include <shellapi.h>
#include <fcntl.h>
#include <io.h>
#include <cstdio>
#include "script.h"

namespace {

const char kUsage[] =
    "usage: acad_standin_runner [--timeout MS] [--bin FOLDER] [--set NAME=VALUE]... [--transcript FILE] SCRIPT\n";

// The --transcript file, made anew and opened by the runner itself without
// inheritance. Under Wine the runner's first window starts the desktop process
// when none runs, and that process takes a copy of the runner's standard
// error handle and keeps it for as long as the desktop lives, which can be far
// longer than the runner; a caller that hands the runner a file as its
// standard output or error may then be unable to remove it. A file named here
// is never one of the runner's standard handles, so nothing outlives the
// runner holding it. Null when the file cannot be made.
std::FILE* OpenTranscript(const wchar_t* path)
{
    HANDLE file = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr /* not inheritable */, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return nullptr;
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY | _O_NOINHERIT);
    if (descriptor == -1) {
        CloseHandle(file);
        return nullptr;
    }
    std::FILE* stream = _fdopen(descriptor, "wb");
    if (!stream)
        _close(descriptor);
    return stream;
}

} // namespace

int main()
{
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    runner::Options options;
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    options.binFolder = exe;
    options.binFolder.erase(options.binFolder.find_last_of(L"\\/") + 1);

    // The transcript file first, so that the runner's messages about the
    // other arguments go there too.
    std::FILE* transcriptFile = nullptr;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::wstring(argv[i]) != L"--transcript")
            continue;
        transcriptFile = OpenTranscript(argv[i + 1]);
        if (!transcriptFile) {
            fprintf(stderr, "acad_standin_runner: cannot write the transcript %ls (error %lu)\n", argv[i + 1],
                    GetLastError());
            LocalFree(argv);
            return runner::kExitTranscript;
        }
        break;
    }
    std::FILE* messages = transcriptFile ? transcriptFile : stderr;

    bool usage = false;
    bool transcriptSeen = false;
    for (int i = 1; i < argc; ++i) {
        std::wstring arg = argv[i];
        if (arg == L"--timeout" && i + 1 < argc) {
            unsigned long long ms = 0;
            if (!runner::ParseNumber(argv[++i], 1, 600000, ms)) {
                fprintf(messages, "acad_standin_runner: --timeout takes milliseconds from 1 to 600000, not %ls\n",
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
        } else if (arg == L"--transcript" && i + 1 < argc && !transcriptSeen) {
            transcriptSeen = true;
            ++i;
        } else if (options.scriptPath.empty() && arg.compare(0, 2, L"--") != 0) {
            options.scriptPath = arg;
        } else {
            usage = true;
        }
    }
    LocalFree(argv);
    if (usage || options.scriptPath.empty()) {
        fputs(kUsage, messages);
        if (transcriptFile)
            fclose(transcriptFile);
        return runner::kExitUsage;
    }
    // The transcript is UTF-8 with "\n" line ends on every platform.
    _setmode(_fileno(stdout), _O_BINARY);
    options.output = transcriptFile ? transcriptFile : stdout;
    int code = 0;
    {
        runner::ScriptRunner script(options);
        code = script.Run();
    }
    if (transcriptFile)
        fclose(transcriptFile);
    return code;
}
