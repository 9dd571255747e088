// Helpers the test programs share: where the module under test lies, small
// text helpers, the add-in's settings in the registry, text files, journal
// filters, the stand-in vault client's check-in dialog, the checks every
// test of a real module makes at its end, and the clearing of what a stopped
// run left in the tests' prefix.
#pragma once
#include <windows.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace uidriver {
class ModalDriver;
}
namespace vaultstandin {
class Control;
}

namespace testsupport {

// ------------------------------------------------------------ this program and its module

// Folder of the running test program (the build's bin folder), with a backslash.
std::wstring ProgramFolder();
// Base name of this program's file without its extension: the module name
// the language service's string tables know it by.
std::wstring ProgramName();
// QuarvelAcad.arx next to this program.
std::wstring ModuleFile();
// bin\acdbN\QuarvelAcad.arx: the module built for host release N.
std::wstring ModuleOfRelease(int release);

// ------------------------------------------------------------ text

bool Contains(const std::wstring& text, const std::wstring& part);
// The text of a window or control (up to 511 characters).
std::wstring WindowText(HWND window);
// Each character cut to a char: for messages and paths that are plain ASCII.
std::string Narrow(const std::wstring& text);

// ------------------------------------------------------------ the add-in's settings

// The add-in's settings key under HKEY_CURRENT_USER, written out here rather
// than taken from the add-in's code, so that a changed key fails the tests.
extern const wchar_t kSettingsKey[];

// A DWORD value of the key; -1 when it is absent or not a DWORD.
long long ReadSetting(const wchar_t* name);
// A fatal failure when the key cannot be created.
void WriteSetting(const wchar_t* name, DWORD value);
void WriteSettingBytes(const wchar_t* name, DWORD type, const void* bytes, DWORD size);
// Nothing happens when the key or the value is absent.
void DeleteSetting(const wchar_t* name);
void DeleteSettings(std::initializer_list<const wchar_t*> names);

// ------------------------------------------------------------ files

// The file's bytes (up to 4 KiB), each widened to a character; "(missing)"
// when the file cannot be opened.
std::wstring ReadText(const std::wstring& path);
// Replaces the file with `text`; a fatal failure when it cannot be created.
void WriteText(const std::wstring& path, const char* text);

// Removes a folder with everything in it, read-only files included.
void RemoveTree(const std::wstring& folder);

// ------------------------------------------------------------ windows

// The add-in's status window among this thread's windows (the dialog with its
// xref box, check-out box, version line and refresh button); null when none.
HWND StatusWindow();

// ------------------------------------------------------------ journals

// The entries of a journal (the host's or the vault client's) that begin with `prefix`.
std::vector<std::wstring> BeginningWith(const std::vector<std::wstring>& journal, const std::wstring& prefix);
// Index of the first entry after `from` that begins with `prefix`; -1 when none.
int IndexBeginningWith(const std::vector<std::wstring>& journal, const std::wstring& prefix, int from = -1);

// ------------------------------------------------------------ modal windows and the vault

// Answers the stand-in vault client's next check-in dialog, which the verb
// runner's own invisible dialog precedes: OK (with `comment` typed in when it
// is not null) or Cancel.
void AnswerCheckIn(uidriver::ModalDriver& driver, bool ok = true, const wchar_t* comment = nullptr);

// The texts of the message boxes shown so far; each must have been shown over
// `owner` with the information icon and OK.
std::vector<std::wstring> InformationBoxTexts(const uidriver::ModalDriver& driver, HWND owner);

// No message box, or no dialog, was left to the driver's timeout.
void ExpectMessageBoxesAnswered(const uidriver::ModalDriver& driver);
void ExpectDialogsAnswered(const uidriver::ModalDriver& driver);

// The end of a test's vault: no vault object alive, then the stand-in reset
// and the control object released.
void EndVault(std::unique_ptr<vaultstandin::Control>& vault);

// ------------------------------------------------------------ what a stopped run leaves

// Removes from the tests' Wine prefix what a test program stopped in the
// middle (CTest's time-out, Ctrl-C, a crash) can leave there, so that a test
// starts from the state it needs whatever an earlier run left:
// - the registry: the vendor key Software\Mirabond of HKCU and HKLM (the vault
//   client's product keys and caption, its vaults' keys and "Offline" values,
//   the add-in's settings) and, below HKCU\Software, QuarvelStandIn (the
//   stand-in host's start-up registrations, the stand-in vault client's stored
//   description, the runner's test keys) and QuarvelVaultTestBackup (the vault
//   tests' copy of the vendor key);
// - the stand-in vault client's COM classes: registered again (a test that
//   unregisters one may have been stopped before it put it back);
// - the tests' folders with everything in them, read-only files included:
//   C:\quarvel* (each test's vault roots, local copies and drawings), the
//   tests' folders in the temporary folder, the prefix's UNC share
//   (dosdevices\unc\quarvelsrv) and the working folders of killed stand-in
//   host runners (acad-standin-runner-PID in the temporary folder).
// Every fixture that uses the registry, the vault client or the tests' folders
// calls it first in its SetUp; test programs run one after another, so no other
// program's files are in use. What cannot be removed fails the test.
void ClearLeftovers();
// The same outside a test: what could not be removed, one line each; empty
// when everything went.
std::wstring RemoveLeftovers();

} // namespace testsupport
