// Translated user texts through the vault client's language service.
#include "TranslatedTexts.h"

#include <ole2.h>
#include <wchar.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/RunningObject.h"
#include "vault/VaultClient.h"

extern "C" IMAGE_DOS_HEADER __ImageBase;

const wchar_t kLanguageApplicationName[] = L"MIRABOND VANTRY";

namespace {

// The held language object: created by the first TranslateText, released by
// ReleaseLanguageStrings. Null while none is held.
ILanguageStrings* g_languageStrings = nullptr;

// This module's instance: the add-in's own when linked into it.
HINSTANCE ThisModule() { return reinterpret_cast<HINSTANCE>(&__ImageBase); }

} // namespace

HRESULT OpenLanguageStrings(HINSTANCE moduleInstance, const wchar_t* moduleName,
                            const wchar_t* applicationName) {
    if (g_languageStrings) return E_FAIL;

    // Without a module name, the base name of the module's file: what follows
    // the last backslash, cut at its last dot; without a backslash the whole path.
    wchar_t path[MAX_PATH] = {};
    if (!moduleName) {
        GetModuleFileNameW(moduleInstance, path, MAX_PATH);
        path[MAX_PATH - 1] = L'\0';
        moduleName = path;
        if (wchar_t* slash = wcsrchr(path, L'\\')) {
            wchar_t* name = slash + 1;
            if (wchar_t* dot = wcsrchr(name, L'.')) *dot = L'\0';
            moduleName = name;
        }
    }

    HRESULT hr = CreateRunningObject(__uuidof(LanguageService), __uuidof(ILanguageStrings),
                                     reinterpret_cast<void**>(&g_languageStrings));
    if (FAILED(hr)) return hr;

    // A table that does not open leaves the object held: later texts go
    // straight to GetString and fall back to their defaults.
    hr = g_languageStrings->raw_Open(_bstr_t(applicationName), _bstr_t(moduleName));
    return FAILED(hr) ? hr : S_OK;
}

void ReleaseLanguageStrings() {
    ILanguageStrings* held = g_languageStrings;
    g_languageStrings = nullptr;
    if (held) {
        try {
            held->Release();
        } catch (...) {
        }
    }
}

_bstr_t TranslateText(int id, const char* defaultText) {
    if (!g_languageStrings) {
        HRESULT hr = OpenLanguageStrings(ThisModule(), nullptr, kLanguageApplicationName);
        if (FAILED(hr) || !g_languageStrings) return _bstr_t(defaultText);
    }
    BSTR text = nullptr;
    HRESULT hr = g_languageStrings->raw_GetString(id, &text);
    if (FAILED(hr)) return _bstr_t(defaultText);
    return _bstr_t(text, false);
}

namespace {

// The conversions of a printf format in order, each with its flags, width,
// precision and size ("%-5.2ls"); "%%" is none. A "%" that ends the text is
// one of its own.
std::vector<std::wstring> Conversions(const wchar_t* format)
{
    std::vector<std::wstring> conversions;
    for (const wchar_t* at = format ? wcschr(format, L'%') : nullptr; at; at = wcschr(at, L'%')) {
        if (at[1] == L'%') {
            at += 2;
            continue;
        }
        const wchar_t* end = at + 1;
        while (*end && wcschr(L"-+ #0123456789.*$hlLqjztIw", *end))
            ++end;
        if (*end)
            ++end;   // the conversion letter (or whatever stands there)
        conversions.emplace_back(at, end);
        at = end;
    }
    return conversions;
}

} // namespace

_bstr_t TranslateFormat(const TextEntry& text)
{
    const _bstr_t fallback(text.defaultText);
    const _bstr_t translated = TranslateText(text);
    const std::vector<std::wstring> asked = Conversions(translated);
    const std::vector<std::wstring> passed = Conversions(fallback);
    if (asked.size() > passed.size() || !std::equal(asked.begin(), asked.end(), passed.begin()))
        return fallback;
    return translated;
}

_bstr_t TranslateSectionText(int id, const wchar_t* defaultText, const wchar_t* section,
                             const wchar_t* key, const _bstr_t* arguments) {
    BSTR text = nullptr;
    if (!arguments) {
        ILanguageStringsPtr strings;
        ILanguageStrings* created = nullptr;
        CoCreateInstance(__uuidof(LanguageService), nullptr, CLSCTX_INPROC_SERVER,
                         __uuidof(ILanguageStrings), reinterpret_cast<void**>(&created));
        strings.Attach(created);
        if (!strings) return _bstr_t(defaultText);
        if (strings->raw_Open(_bstr_t(kLanguageApplicationName), _bstr_t(section)) != S_OK)
            return _bstr_t(defaultText);
        strings->raw_GetSectionString(id, _bstr_t(key), &text);
    } else {
        ILanguageStringsExPtr strings;
        ILanguageStringsEx* created = nullptr;
        CoCreateInstance(__uuidof(LanguageService), nullptr, CLSCTX_INPROC_SERVER,
                         __uuidof(ILanguageStringsEx), reinterpret_cast<void**>(&created));
        strings.Attach(created);
        if (!strings) return _bstr_t(defaultText);
        // The section opens with its arguments; whatever that answers, the
        // text is asked for and only its presence counts.
        strings->raw_OpenWithArguments(_bstr_t(kLanguageApplicationName), _bstr_t(section), *arguments);
        strings->raw_GetSectionString(id, _bstr_t(key), &text);
    }
    if (!text) return _bstr_t(defaultText);
    return _bstr_t(text, false);
}
