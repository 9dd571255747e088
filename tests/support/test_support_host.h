// The part of the test helpers that calls the stand-in host. Header only:
// each program links the host library of its own release, so the library
// quarvel_test_support holds no host call.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "standin/host_control.h"
#include "test_support.h"

namespace testsupport {

// Loads a module into the host: success when the host loaded it and its
// initialisation returned 0; `module` is the host's answer either way.
inline ::testing::AssertionResult LoadModule(const std::wstring& file, HMODULE& module)
{
    int initResult = -1;
    module = acadhost::LoadArx(file.c_str(), &initResult);
    if (module == nullptr)
        return ::testing::AssertionFailure() << "the host did not load " << Narrow(file);
    if (initResult != 0)
        return ::testing::AssertionFailure() << "the initialisation of " << Narrow(file) << " returned " << initResult;
    return ::testing::AssertionSuccess();
}

} // namespace testsupport
