// The runner's transcript: one line per event, in the order things happened.
#pragma once
#include <cstdio>
#include <string>
#include <vector>
#include "dialog_watcher.h"
#include "ui_driver.h"

namespace runner {

class Transcript {
public:
    // Where the transcript is written: the standard output unless the runner
    // was given a file of its own (--transcript).
    void SetOutput(std::FILE* output) { m_output = output; }

    // Folders whose paths are written back as ${NAME} so that a transcript
    // reads the same on every machine.
    void AddPathVariable(const std::wstring& name, const std::wstring& folder);

    void Step(const std::wstring& scriptLine);               // "> line"
    void Heading(const std::wstring& text);                  // an empty line, then "## text"
    void Line(const wchar_t* kind, const std::wstring& text);   // "  kind  text"
    // Command-line output arrives in pieces; complete lines are written as
    // they end, the rest when another event or the step's end comes.
    void Output(const std::wstring& text);
    void FlushOutput();
    // Message boxes and dialogs the driver has seen since the last call, and
    // modal dialogs that ended without the driver seeing them.
    void FlushModal(const uidriver::ModalDriver& driver, const DialogWatcher& watcher);

    // The text with paths under the path variables' folders written as ${NAME}.
    std::wstring StablePaths(std::wstring text) const;

    // Lines written since the current step began (for "expect").
    const std::vector<std::wstring>& StepLines() const { return m_stepLines; }
    int Errors() const { return m_errors; }
    void Error(const std::wstring& text);

private:
    void Write(const std::wstring& line);
    void WriteOut(const std::wstring& line);   // to the output only

    std::FILE* m_output = stdout;
    std::vector<std::pair<std::wstring, std::wstring>> m_pathVariables;
    std::wstring m_partialOutput;
    std::vector<std::wstring> m_stepLines;
    size_t m_boxesSeen = 0;
    size_t m_dialogsSeen = 0;
    size_t m_unseenSeen = 0;
    int m_errors = 0;
};

// A number written in decimal or as 0x hex, between min and max (no sign, no
// blanks, no overflow); false otherwise.
bool ParseNumber(const std::wstring& text, unsigned long long min, unsigned long long max, unsigned long long& value);

std::wstring ButtonName(int id);
int ButtonId(const std::wstring& name);   // a name or 1..65535; 0 when unknown or out of range

} // namespace runner
