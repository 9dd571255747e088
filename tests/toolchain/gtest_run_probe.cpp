// A GoogleTest program for gtest_run_test.sh: it fails its start on request,
// before GoogleTest prints anything, as a Wine start that failed does.
//   GTEST_RUN_PROBE_STARTS  file that gets one line per start
//   GTEST_RUN_PROBE_FAILS   file holding how many starts are still to fail
//                           (each failing start counts it down and ends with 66)
//   GTEST_RUN_PROBE_CASE    "fail": the case fails; "exit": it exits from inside
#include <windows.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Runs before main, so a failing start prints nothing of GoogleTest's.
const bool kStarted = [] {
    const std::string starts = Variable("GTEST_RUN_PROBE_STARTS");
    if (!starts.empty())
        if (FILE* file = std::fopen(starts.c_str(), "a")) {
            std::fputs("start\n", file);
            std::fclose(file);
        }
    const std::string fails = Variable("GTEST_RUN_PROBE_FAILS");
    int left = 0;
    if (!fails.empty())
        if (FILE* file = std::fopen(fails.c_str(), "r")) {
            if (std::fscanf(file, "%d", &left) != 1) left = 0;
            std::fclose(file);
        }
    if (left > 0) {
        if (FILE* file = std::fopen(fails.c_str(), "w")) {
            std::fprintf(file, "%d\n", left - 1);
            std::fclose(file);
        }
        ExitProcess(66);
    }
    return true;
}();

} // namespace

TEST(GtestRunProbe, RunsItsCase) {
    const std::string how = Variable("GTEST_RUN_PROBE_CASE");
    if (how == "exit") std::exit(3);
    EXPECT_NE(how, "fail");
    EXPECT_TRUE(kStarted);
}
