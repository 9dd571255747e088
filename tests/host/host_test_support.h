// Helpers shared by the stand-in host's tests.
#pragma once
#include <windows.h>
#include <gtest/gtest.h>
#include <string>
#include "arxheaders.h"
#include "standin/host_control.h"

namespace hosttest {

// Folder of the running test program (the build's bin folder), with a backslash.
inline std::wstring BinFolder()
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

// The fixture module, loaded by the test itself first so that it can be set
// up before the host initialises it and inspected after the host unloaded it.
class FixtureModule {
public:
    FixtureModule() : m_path(BinFolder() + L"host_fixture_module.arx")
    {
        m_pin = LoadLibraryW(m_path.c_str());
    }
    ~FixtureModule()
    {
        if (m_pin)
            FreeLibrary(m_pin);
    }
    FixtureModule(const FixtureModule&) = delete;
    FixtureModule& operator=(const FixtureModule&) = delete;

    bool Pinned() const { return m_pin != nullptr; }
    const std::wstring& Path() const { return m_path; }

    void SetInitResult(int result) { Call<void (*)(int)>("FixtureSetInitResult")(result); }
    void SetUnlock(bool unlock) { Call<void (*)(int)>("FixtureSetUnlock")(unlock ? 1 : 0); }
    void SetRemoveGroupOnUnload(bool remove) { Call<void (*)(int)>("FixtureSetRemoveGroupOnUnload")(remove ? 1 : 0); }
    int HelloRuns() { return Call<int (*)()>("FixtureHelloRuns")(); }
    std::vector<int> Messages()
    {
        std::vector<int> messages;
        int count = Call<int (*)()>("FixtureMessageCount")();
        for (int i = 0; i < count; ++i)
            messages.push_back(Call<int (*)(int)>("FixtureMessage")(i));
        return messages;
    }

private:
    template <class Fn>
    Fn Call(const char* name)
    {
        return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(m_pin, name)));
    }

    std::wstring m_path;
    HMODULE m_pin = nullptr;
};

// Every test starts a fresh host and stops it at the end.
class HostTest : public ::testing::Test {
protected:
    void SetUp() override { acadhost::Start(); }
    void TearDown() override { acadhost::Stop(); }
};

} // namespace hosttest
