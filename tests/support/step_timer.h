// Times a step of a test by the processor's work as well as by the clock.
#pragma once
#include <windows.h>

#include <chrono>
#include <cmath>

namespace testsupport {

// The processor time (user and kernel, every thread) this process has used
// so far, in seconds; NaN when it cannot be read, so that no limit passes.
inline double ProcessorSeconds()
{
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user))
        return std::nan("");
    auto ticks = [](const FILETIME& time) {
        return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    };
    return static_cast<double>(ticks(kernel) + ticks(user)) / 1e7;
}

// Times a step both ways. The limits on a step's work are on the processor
// time it takes: on a busy machine the clock runs on while the process waits
// for a processor, and a limit on the clock fails for the machine's load, not
// for the work done. The clock's time is reported beside it.
class StepTimer {
public:
    StepTimer() : m_clockStart(std::chrono::steady_clock::now()), m_processorStart(testsupport::ProcessorSeconds()) {}
    double ClockSeconds() const
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_clockStart).count();
    }
    double ProcessorSeconds() const { return testsupport::ProcessorSeconds() - m_processorStart; }

private:
    std::chrono::steady_clock::time_point m_clockStart;
    double m_processorStart;
};

} // namespace testsupport
