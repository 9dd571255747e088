// Helpers shared by the stand-in host's tests.
#pragma once
#include <windows.h>
#include <gtest/gtest.h>
#include <fstream>
#include <string>
#include "arxheaders.h"
#include "standin/host_control.h"
#include "test_support.h"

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
    void SetUp() override
    {
        testsupport::ClearLeftovers();
        acadhost::Start();
    }
    void TearDown() override { acadhost::Stop(); }
};

// A fresh host and a folder of drawing files of the test's own.
class DrawingFolderTest : public HostTest {
protected:
    explicit DrawingFolderTest(const wchar_t* folderName) : m_name(folderName) {}
    void SetUp() override
    {
        HostTest::SetUp();
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        m_folder = std::wstring(temp) + m_name + L"\\";
        CreateDirectoryW(m_folder.c_str(), nullptr);
        CreateDirectoryW((m_folder + L"xrefs").c_str(), nullptr);
    }
    // Writes a drawing file (relative to the folder) and returns its full path.
    std::wstring Write(const std::wstring& name, const std::string& content)
    {
        std::wstring path = m_folder + name;
        std::ofstream(std::string(path.begin(), path.end()).c_str(), std::ios::binary | std::ios::trunc) << content;
        return path;
    }
    AcApDocument* Open(const std::wstring& name, const std::string& content)
    {
        return acadhost::OpenDrawing(Write(name, content).c_str());
    }

    std::wstring m_name;
    std::wstring m_folder;
};

// Registers a command of the test's own, as an add-in would.
inline void RegisterTestCommand(const wchar_t* name, AcRxFunctionPtr function, int flags)
{
    auto* stack = static_cast<AcEdCommandStack*>(acrxSysRegistry()->at(L"ACAD_REGISTERED_COMMANDS"));
    stack->addCommand(L"TEST_HOST", name, name, flags, function, nullptr, -1, AcRxResourceInstance::empty(),
                      nullptr);
}

} // namespace hosttest
