// A file that sees only <comutil.h>: its _bstr_t must still link and raise.
#include <comutil.h>

_bstr_t MakeNarrowBstr(const char* text)
{
    return _bstr_t(text);
}

void IssueFromComutilOnly(HRESULT hr)
{
    _com_util::CheckError(hr);
}
