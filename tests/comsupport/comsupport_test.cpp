/*
 * Tests the COM support layer: narrow text in the ANSI code page converted to and from BSTRs, null
 * and empty input, who owns converted buffers, _com_error raised with and without thread error
 * information, and reference counting by smart pointers. The two helpers declared next are built
 * in a unit that sees only <comutil.h>, so the same checks cover that header's _bstr_t and
 * CheckError. ErrorInfoSource lives on the stack, and its counter shows whether every AddRef was
 * matched by a Release.
 */
#include <comsupport.h>
#include <gtest/gtest.h>
#include <string>

_bstr_t MakeNarrowBstr(const char* text);
void IssueFromComutilOnly(HRESULT hr);

namespace {

TEST(ComSupport, NarrowTextRoundTripsThroughBstrInTheAnsiCodePage)
{
    // The literal checks run only when the ANSI code page is 1252; the byte loop below runs under
    // any code page.
    if (GetACP() == 1252) {
        _bstr_t fromNarrow("Caf\xe9 \xc4\xd6\xdc \xdf");
        EXPECT_STREQ(static_cast<const wchar_t*>(fromNarrow), L"Caf\u00e9 \u00c4\u00d6\u00dc \u00df");
    }
    // Every byte that the ANSI code page maps to one character survives the
    // trip narrow -> BSTR -> narrow.
    std::string bytes;
    for (int b = 0x20; b <= 0xFF; ++b) {
        char one[2] = {static_cast<char>(b), 0};
        wchar_t wide[4] = {};
        // With MB_ERR_INVALID_CHARS, a result of 1 means the byte alone converts to exactly one
        // wide character, so lead bytes of multibyte code pages are left out.
        if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, one, 1, wide, 4) == 1)
            bytes.push_back(static_cast<char>(b));
    }
    // 0x20 to 0x7F is 96 bytes, i.e. 0x60, so this passes only if at least one byte above 0x7F
    // converts as well.
    ASSERT_GT(bytes.size(), 0x60u);
    _bstr_t wide(bytes.c_str());
    // Each kept byte becomes one character, so the BSTR length equals the byte count.
    EXPECT_EQ(wide.length(), bytes.size());
    EXPECT_EQ(std::string(static_cast<const char*>(wide)), bytes);

    _bstr_t fromWide(L"\u00fcber");
    const char* narrow = fromWide;
    if (GetACP() == 1252) {
        EXPECT_STREQ(narrow, "\xfc" "ber");
    }
    // Converting the narrow form back must give a BSTR equal to the original.
    EXPECT_EQ(_bstr_t(narrow), fromWide);
}

TEST(ComSupport, NullTextsConvertToNull)
{
    EXPECT_EQ(_com_util::ConvertStringToBSTR(nullptr), nullptr);
    EXPECT_EQ(_com_util::ConvertBSTRToString(nullptr), nullptr);
    _bstr_t empty(static_cast<const char*>(nullptr));
    EXPECT_EQ(empty.length(), 0u);
    EXPECT_EQ(static_cast<const char*>(empty), nullptr);
    // MakeNarrowBstr builds its _bstr_t where only <comutil.h> is seen, and it must treat null the
    // same way.
    EXPECT_EQ(MakeNarrowBstr(nullptr).length(), 0u);
}

TEST(ComSupport, ConvertedTextsAreOwnedByTheCaller)
{
    BSTR wide = _com_util::ConvertStringToBSTR("abc");
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(SysStringLen(wide), 3u);
    EXPECT_STREQ(wide, L"abc");
    char* narrow = _com_util::ConvertBSTRToString(wide);
    ASSERT_NE(narrow, nullptr);
    EXPECT_STREQ(narrow, "abc");
    // The narrow copy is freed with delete[] and the BSTR with SysFreeString: both belong to the
    // caller.
    delete[] narrow;
    SysFreeString(wide);

    // An empty BSTR gives an empty, not a null, string.
    BSTR none = SysAllocString(L"");
    char* emptyNarrow = _com_util::ConvertBSTRToString(none);
    ASSERT_NE(emptyNarrow, nullptr);
    EXPECT_STREQ(emptyNarrow, "");
    delete[] emptyNarrow;
    SysFreeString(none);
}

TEST(ComSupport, IssuedErrorsCarryTheirHresult)
{
    // A failing HRESULT (high bit set) other than the E_ constants used below.
    const HRESULT notFound = static_cast<HRESULT>(0x80040213);
    try {
        _com_issue_error(notFound);
        FAIL() << "no exception";
    } catch (const _com_error& e) {
        EXPECT_EQ(e.Error(), notFound);
        EXPECT_EQ(e.ErrorInfo(), nullptr);
    }
    try {
        IssueFromComutilOnly(E_OUTOFMEMORY);
        FAIL() << "no exception";
    } catch (const _com_error& e) {
        EXPECT_EQ(e.Error(), E_OUTOFMEMORY);
    }
    // S_FALSE is a success code, so CheckError must not throw.
    EXPECT_NO_THROW(IssueFromComutilOnly(S_FALSE));
}

// An object that offers error information for one interface only.
class ErrorInfoSource : public ISupportErrorInfo {
public:
    // m_supported is the only interface for which InterfaceSupportsErrorInfo answers S_OK.
    explicit ErrorInfoSource(REFIID supported) : m_supported(supported) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (iid == IID_IUnknown || iid == IID_ISupportErrorInfo) {
            *out = static_cast<ISupportErrorInfo*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    // Release never deletes, because the object lives on the stack; m_refs starts at 1 for that
    // owner, so a count back at 1 means every AddRef was balanced.
    ULONG STDMETHODCALLTYPE Release() override { return --m_refs; }
    HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID iid) override
    {
        return iid == m_supported ? S_OK : S_FALSE;
    }
    ULONG m_refs = 1;

private:
    IID m_supported;
};

// Installs an error object with the given description as the thread's current error information,
// as a failing COM method would. Its ASSERTs return from this helper only, not from the calling
// test.
void SetThreadErrorDescription(const wchar_t* text)
{
    ICreateErrorInfo* create = nullptr;
    ASSERT_EQ(CreateErrorInfo(&create), S_OK);
    create->SetDescription(const_cast<LPOLESTR>(text));
    IErrorInfoPtr info;
    create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info));
    // The creator's reference is dropped here; `info` keeps the error object alive until
    // SetErrorInfo has taken it.
    create->Release();
    ASSERT_EQ(SetErrorInfo(0, info), S_OK);
}

TEST(ComSupport, IssueErrorExTakesTheErrorInformationOfASupportingObject)
{
    ErrorInfoSource source(IID_IDispatch);
    SetThreadErrorDescription(L"vault offline");
    try {
        // The source supports IID_IDispatch, so _com_issue_errorex takes the thread's error
        // information into the exception.
        _com_issue_errorex(E_FAIL, &source, IID_IDispatch);
        FAIL() << "no exception";
    } catch (const _com_error& e) {
        EXPECT_EQ(e.Error(), E_FAIL);
        ASSERT_NE(e.ErrorInfo(), nullptr);
        EXPECT_STREQ(static_cast<const wchar_t*>(e.Description()), L"vault offline");
    }
    // Any reference that _com_issue_errorex took on the source has been released again.
    EXPECT_EQ(source.m_refs, 1u);

    // Another interface, or no object: the HRESULT alone.
    SetThreadErrorDescription(L"not for this interface");
    try {
        // For IID_IShellFolder the source answers S_FALSE, so the error information set just
        // before is not attached.
        _com_issue_errorex(E_ACCESSDENIED, &source, IID_IShellFolder);
        FAIL() << "no exception";
    } catch (const _com_error& e) {
        EXPECT_EQ(e.Error(), E_ACCESSDENIED);
        EXPECT_EQ(e.ErrorInfo(), nullptr);
    }
    // Clears the thread's error information so that the null-object case starts with none.
    SetErrorInfo(0, nullptr);
    try {
        _com_issue_errorex(E_POINTER, nullptr, IID_IUnknown);
        FAIL() << "no exception";
    } catch (const _com_error& e) {
        EXPECT_EQ(e.Error(), E_POINTER);
        EXPECT_EQ(e.ErrorInfo(), nullptr);
    }
}

TEST(ComSupport, SmartPointersOfStandardInterfacesQueryAndRelease)
{
    ErrorInfoSource source(IID_IUnknown);
    {
        IUnknownPtr unknown(static_cast<IUnknown*>(&source));
        // Wrapping the raw pointer adds a reference: 1 + 1 = 2.
        EXPECT_EQ(source.m_refs, 2u);
        // Building from another smart pointer queries for ISupportErrorInfo, and the successful
        // query adds a third reference.
        ISupportErrorInfoPtr support(unknown);
        EXPECT_NE(support, nullptr);
        EXPECT_EQ(source.m_refs, 3u);
        // The query for IShellFolder fails with E_NOINTERFACE, which leaves the pointer null and
        // the count at 3.
        IShellFolderPtr folder(unknown);
        EXPECT_EQ(folder, nullptr);
    }
    // Leaving the scope releases the two references the pointers held, which brings the count back
    // to 1.
    EXPECT_EQ(source.m_refs, 1u);
}

} // namespace
