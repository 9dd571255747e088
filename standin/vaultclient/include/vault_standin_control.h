// Control of the stand-in vault client, for tests and the demo only: the
// add-in never sees this interface.
//
// The stand-in keeps one simulated vault state per process, shared by every
// object it hands out. VaultStandInControl (a third creatable class of the
// stand-in's DLL) resets and loads that state from a description (see
// docs/vault-client-standin.md for the format), edits it with further
// description statements (faults included), and reads back the journal of
// calls, the live-object count and the state.
//
//   vaultstandin::Control vault;              // CoCreateInstance; COM must be initialised
//   vault.Load(LR"(vault Demo root=C:\v ...)");
//   vault.Apply(L"fault IVaultSession.Login hr=0x80040200 once");
//   ... run the code under test ...
//   EXPECT_EQ(vault.LiveObjects(), 0);
//   auto calls = vault.Journal();
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "vault/VaultClient.h"

class VaultStandInControl;
struct IVaultStandInControl;
__CRT_UUID_DECL(VaultStandInControl, 0x2a500745, 0x2ee1, 0x44d9, 0x96, 0xaf, 0x0e, 0x6d, 0x4e, 0x20, 0x23, 0xe5)
__CRT_UUID_DECL(IVaultStandInControl, 0xd71f5ab2, 0x52e3, 0x44dc, 0xba, 0xaf, 0x6f, 0x19, 0x1f, 0x6e, 0x22, 0xff)

struct IVaultStandInControl : IUnknown {
    // Empties the state: removes the local files, folders and registry keys
    // the stand-in made, drops faults, language tables and the journal,
    // registers VaultConnection and LanguageService again.
    virtual HRESULT __stdcall raw_Reset() = 0;
    // Reset, then apply a description (text, or a file's path). On a
    // description error: E_INVALIDARG and the message (with its line) in error.
    virtual HRESULT __stdcall raw_Load(BSTR description, BSTR* error) = 0;
    virtual HRESULT __stdcall raw_LoadFile(BSTR path, BSTR* error) = 0;
    // Applies description statements on top of the current state.
    virtual HRESULT __stdcall raw_Apply(BSTR statements, BSTR* error) = 0;
    virtual HRESULT __stdcall raw_ClearFaults() = 0;
    // The journal: one entry per call, in call order (format in the doc).
    virtual HRESULT __stdcall raw_GetJournalCount(long* count) = 0;
    virtual HRESULT __stdcall raw_GetJournalEntry(long index, BSTR* entry) = 0;
    virtual HRESULT __stdcall raw_ClearJournal() = 0;
    // Objects of the stand-in alive now (class factories and control objects
    // not counted), in total and as "Kind=n" words.
    virtual HRESULT __stdcall raw_GetLiveObjects(long* count) = 0;
    virtual HRESULT __stdcall raw_GetLiveObjectsReport(BSTR* report) = 0;
    // Reads the state: "file <local path or vault:\rel\path>", "folder
    // <vault:\rel\>", "sql", "computer", "user", "root <vault>".
    virtual HRESULT __stdcall raw_Query(BSTR question, BSTR* answer) = 0;
    // Registers or unregisters "VaultConnection" or "LanguageService"
    // (unregistered: "the vault client is not installed").
    virtual HRESULT __stdcall raw_SetClassRegistered(BSTR className, VARIANT_BOOL registered) = 0;
};

namespace vaultstandin {

// The "Unlock" verb's check-in dialog (caption "Check in NAME", owned by the
// window handed to the verb): the comment edit control, filled with the
// client's check-in comment, then IDOK checks in and IDCANCEL leaves the
// file checked out.
constexpr int kCheckInCommentEdit = 1001;

// The control object with C++ errors: every failure throws std::runtime_error.
class Control {
public:
    Control()
    {
        HRESULT hr = CoCreateInstance(__uuidof(VaultStandInControl), nullptr, CLSCTX_INPROC_SERVER,
                                      __uuidof(IVaultStandInControl), reinterpret_cast<void**>(&m_control));
        if (FAILED(hr) || !m_control)
            Fail("cannot create the stand-in vault client's control object", hr);
    }
    ~Control()
    {
        if (m_control)
            m_control->Release();
    }
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    void Reset() { Check(m_control->raw_Reset(), "Reset"); }
    void Load(const std::wstring& description) { WithError(&IVaultStandInControl::raw_Load, description); }
    void LoadFile(const std::wstring& path) { WithError(&IVaultStandInControl::raw_LoadFile, path); }
    void Apply(const std::wstring& statements) { WithError(&IVaultStandInControl::raw_Apply, statements); }
    void ClearFaults() { Check(m_control->raw_ClearFaults(), "ClearFaults"); }

    std::vector<std::wstring> Journal()
    {
        long count = 0;
        Check(m_control->raw_GetJournalCount(&count), "GetJournalCount");
        std::vector<std::wstring> entries;
        for (long i = 0; i < count; ++i) {
            BSTR entry = nullptr;
            Check(m_control->raw_GetJournalEntry(i, &entry), "GetJournalEntry");
            entries.emplace_back(entry ? entry : L"");
            SysFreeString(entry);
        }
        return entries;
    }
    void ClearJournal() { Check(m_control->raw_ClearJournal(), "ClearJournal"); }

    long LiveObjects()
    {
        long count = -1;
        Check(m_control->raw_GetLiveObjects(&count), "GetLiveObjects");
        return count;
    }
    std::wstring LiveObjectsReport()
    {
        BSTR report = nullptr;
        Check(m_control->raw_GetLiveObjectsReport(&report), "GetLiveObjectsReport");
        return Take(report);
    }
    std::wstring Query(const std::wstring& question)
    {
        BSTR answer = nullptr;
        BSTR q = SysAllocString(question.c_str());
        HRESULT hr = m_control->raw_Query(q, &answer);
        SysFreeString(q);
        Check(hr, "Query");
        return Take(answer);
    }
    void SetClassRegistered(const std::wstring& className, bool registered)
    {
        BSTR name = SysAllocString(className.c_str());
        HRESULT hr = m_control->raw_SetClassRegistered(name, registered ? VARIANT_TRUE : VARIANT_FALSE);
        SysFreeString(name);
        Check(hr, "SetClassRegistered");
    }

    IVaultStandInControl* Raw() const { return m_control; }

private:
    [[noreturn]] static void Fail(const std::string& what, HRESULT hr)
    {
        char code[16];
        wsprintfA(code, "0x%08lX", static_cast<unsigned long>(hr));
        throw std::runtime_error("stand-in vault client: " + what + " (" + code + ")");
    }
    static void Check(HRESULT hr, const char* what)
    {
        if (FAILED(hr))
            Fail(what, hr);
    }
    static std::wstring Take(BSTR text)
    {
        std::wstring result = text ? std::wstring(text, SysStringLen(text)) : std::wstring();
        SysFreeString(text);
        return result;
    }
    static std::string Narrow(const std::wstring& text)
    {
        std::string result;
        for (wchar_t c : text)
            result += (c < 128) ? static_cast<char>(c) : '?';
        return result;
    }
    void WithError(HRESULT (__stdcall IVaultStandInControl::*method)(BSTR, BSTR*), const std::wstring& text)
    {
        BSTR in = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        BSTR error = nullptr;
        HRESULT hr = (m_control->*method)(in, &error);
        SysFreeString(in);
        std::wstring message = Take(error);
        if (FAILED(hr))
            Fail(message.empty() ? std::string("description refused") : Narrow(message), hr);
    }

    IVaultStandInControl* m_control = nullptr;
};

} // namespace vaultstandin
