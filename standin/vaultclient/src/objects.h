// The COM objects of the stand-in vault client.
#pragma once

#include "model.h"

namespace vaultsim {

// Creatable classes (the class factory calls these).
HRESULT CreateConnection(REFIID iid, void** out);
HRESULT CreateLanguageService(REFIID iid, void** out);
HRESULT CreateControl(REFIID iid, void** out);

// One row of a modified-dates result.
struct SqlRow {
    std::wstring name;
    std::wstring folder;
    DATE date = 0;
    VARIANT_BOOL skip = VARIANT_FALSE;
};
using SqlResultSets = std::vector<std::vector<SqlRow>>;

// Runs a modified-dates batch against a vault. On a violation of the batch's
// form: a failing HRESULT and what was wrong in `problem`.
HRESULT RunBatch(const std::wstring& batch, const Vault& vault, SqlResultSets& sets, std::wstring& problem);
// The result object of a batch (answers IVaultRecordset).
IUnknown* NewSqlResult(SqlResultSets sets);

} // namespace vaultsim
