#include "VaultClientKeys.h"

#include "vault/VaultClient.h"

const wchar_t kAddinSettingsKey[] = L"Software\\Mirabond\\Applications\\Velorix\\QuarvelACAD";
const wchar_t kClientIdValue[] = L"AddinClientId";
const wchar_t* const kQueryAuthorisationValues[3] = {
    L"QueryAuthorisation1",
    L"QueryAuthorisation2",
    L"QueryAuthorisation3",
};

namespace {

const HKEY kSettingRoots[] = {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER};

// A buffer for a secret value: wiped and freed however its scope is left.
class WipedBuffer {
public:
    explicit WipedBuffer(DWORD bytes) : m_bytes(bytes), m_text(SysAllocStringByteLen(nullptr, bytes))
    {
        if (!m_text)
            _com_issue_error(E_OUTOFMEMORY);
    }
    ~WipedBuffer()
    {
        SecureZeroMemory(m_text, m_bytes);
        SysFreeString(m_text);
    }
    WipedBuffer(const WipedBuffer&) = delete;
    WipedBuffer& operator=(const WipedBuffer&) = delete;
    wchar_t* Text() const { return m_text; }

private:
    DWORD m_bytes;
    BSTR m_text;
};

// A non-empty REG_SZ value of the add-in's key, machine-wide first.
bool ReadStringSetting(const wchar_t* name, _bstr_t& value)
{
    for (HKEY root : kSettingRoots) {
        DWORD size = 0;
        if (RegGetValueW(root, kAddinSettingsKey, name, RRF_RT_REG_SZ, nullptr, nullptr, &size) != ERROR_SUCCESS ||
            size <= sizeof(wchar_t))
            continue;
        WipedBuffer buffer(size);
        DWORD read = size;
        const LONG status = RegGetValueW(root, kAddinSettingsKey, name, RRF_RT_REG_SZ, nullptr, buffer.Text(), &read);
        if (status == ERROR_SUCCESS && buffer.Text()[0]) {
            value = _bstr_t(buffer.Text());   // a copy of the text up to its terminator
            return true;
        }
    }
    return false;
}

// A REG_DWORD value of the add-in's key, machine-wide first. The type filter
// alone lets a REG_DWORD of fewer than four bytes through: such a value is not
// a number and counts as absent.
bool ReadDwordSetting(const wchar_t* name, DWORD& value)
{
    for (HKEY root : kSettingRoots) {
        DWORD data = 0;
        DWORD size = sizeof(data);
        if (RegGetValueW(root, kAddinSettingsKey, name, RRF_RT_REG_DWORD, nullptr, &data, &size) == ERROR_SUCCESS &&
            size == sizeof(data)) {
            value = data;
            return true;
        }
    }
    return false;
}

} // namespace

_bstr_t ReadAddinClientId()
{
    _bstr_t id;
    if (!ReadStringSetting(kClientIdValue, id))
        id = VaultClientDefaults::AddinClientId;
    return id;
}

void ReadQueryAuthorisation(long (&numbers)[3])
{
    const long defaults[3] = {VaultClientDefaults::QueryAuthorisation1, VaultClientDefaults::QueryAuthorisation2,
                              VaultClientDefaults::QueryAuthorisation3};
    for (int i = 0; i < 3; ++i) {
        DWORD value = 0;
        numbers[i] = ReadDwordSetting(kQueryAuthorisationValues[i], value) ? static_cast<long>(value)
                                                                            : defaults[i];
    }
}
