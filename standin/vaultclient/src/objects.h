// The COM objects of the stand-in vault client.
#pragma once

#include "model.h"

namespace vaultsim {

// Creatable classes (the class factory calls these).
HRESULT CreateConnection(REFIID iid, void** out);
HRESULT CreateLanguageService(REFIID iid, void** out);
HRESULT CreateControl(REFIID iid, void** out);

// IRunnableObject of a creatable class: always running; Run is journaled as
// "Run.<class>" and can be failed by a rule. The class's own IUnknown answers
// for it.
class RunnableObject : public IRunnableObject {
public:
    RunnableObject(REFCLSID clsid, const wchar_t* name) : m_clsid(clsid), m_name(name) {}

    HRESULT __stdcall GetRunningClass(CLSID* clsid) override
    {
        if (!clsid)
            return E_POINTER;
        *clsid = m_clsid;
        return S_OK;
    }
    HRESULT __stdcall Run(IBindCtx*) override
    {
        Call call(std::wstring(L"Run.") + m_name);
        if (call.Injected())
            return call.Return(call.InjectedResult());
        return call.Return(S_OK);
    }
    BOOL __stdcall IsRunning() override { return TRUE; }
    HRESULT __stdcall LockRunning(BOOL, BOOL) override { return S_OK; }
    HRESULT __stdcall SetContainedObject(BOOL) override { return S_OK; }

private:
    CLSID m_clsid;
    const wchar_t* m_name;
};

// One row of a modified-dates result: its cells in column order. A row the
// vault makes holds the name and the folder as sent (VT_BSTR), the newest
// version's date (VT_DATE) and the skip flag (VT_BOOL, any raw value); a row
// of the description (`sqlrow`) holds whatever cells it gives.
struct SqlRow {
    std::vector<CardValue> cells;
};
using SqlResultSets = std::vector<std::vector<SqlRow>>;

// Runs a modified-dates batch against a vault. On a violation of the batch's
// form: a failing HRESULT and what was wrong in `problem`.
HRESULT RunBatch(const std::wstring& batch, const Vault& vault, SqlResultSets& sets, std::wstring& problem);
// The result object of a batch (answers IVaultRecordset).
IUnknown* NewSqlResult(SqlResultSets sets);

} // namespace vaultsim
