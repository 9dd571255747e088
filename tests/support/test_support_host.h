// The part of the test helpers that calls the stand-in host. Header only:
// each program links the host library of its own release, so the library
// quarvel_test_support holds no host call.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "standin/host_control.h"
#include "test_support.h"
#include "vault_standin_control.h"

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

// What the module did, in the one order it happened: the host's calls
// ("host ...") and the stand-in vault client's calls ("vault ..."), with any
// step a test adds itself. A vault call stands before the first host call or
// added step that followed it; those after the last one come last when the
// recording stops. Only one recording runs at a time: it is the host's event
// listener while it runs.
class CallSequence {
public:
    explicit CallSequence(vaultstandin::Control& vault) : m_vault(vault), m_vaultSeen(vault.Journal().size())
    {
        acadhost::SetEventListener([this](acadhost::EventKind kind, const std::wstring& text) {
            if (kind == acadhost::EventKind::HostCall)
                Add(L"host " + text);
        });
    }
    ~CallSequence() { Stop(); }
    CallSequence(const CallSequence&) = delete;
    CallSequence& operator=(const CallSequence&) = delete;

    void Add(const std::wstring& step)
    {
        if (!m_running)
            return;
        CatchUpVault();
        m_steps.push_back(step);
    }

    // Ends the recording and answers it.
    const std::vector<std::wstring>& Stop()
    {
        if (m_running) {
            acadhost::SetEventListener(nullptr);
            CatchUpVault();
            m_running = false;
        }
        return m_steps;
    }

private:
    void CatchUpVault()
    {
        const std::vector<std::wstring> journal = m_vault.Journal();
        for (; m_vaultSeen < journal.size(); ++m_vaultSeen)
            m_steps.push_back(L"vault " + journal[m_vaultSeen]);
    }

    vaultstandin::Control& m_vault;
    size_t m_vaultSeen;
    bool m_running = true;
    std::vector<std::wstring> m_steps;
};

// Passes when each of `expected` begins an entry of `steps`, each after the one
// before it (the first entry that begins with it counts).
inline ::testing::AssertionResult InOrder(const std::vector<std::wstring>& steps,
                                          const std::vector<std::wstring>& expected)
{
    std::string all;
    for (const std::wstring& step : steps)
        all += "\n  " + Narrow(step);
    int previous = -1;
    for (const std::wstring& step : expected) {
        const int index = IndexBeginningWith(steps, step);
        if (index < 0)
            return ::testing::AssertionFailure() << "no step " << Narrow(step) << " in" << all;
        if (index <= previous)
            return ::testing::AssertionFailure() << Narrow(step) << " comes too early in" << all;
        previous = index;
    }
    return ::testing::AssertionSuccess();
}

} // namespace testsupport
