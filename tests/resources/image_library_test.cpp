// Reads the two toolbar image libraries back, from the outside: their resources
// through the loader (as image resources, since this 64-bit process cannot run
// their 32-bit code), and their PE headers from the file.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr WORD kNeutral = 0x0800;  // LANG_NEUTRAL, SUBLANG_SYS_DEFAULT
// Same value as 0x0409, which the version resource's translation is checked against below.
constexpr WORD kUsEnglish = 1033;

// Colours as 0xRRGGBB.
struct Theme {
    // Used as the parameterised test name suffix and by PrintTo.
    const char* label;
    const wchar_t* file;
    int paletteColumn;   // which column of kImages holds this theme's palette size
    uint32_t background;
    uint32_t red;        // the red arrows
    uint32_t green;      // the green arrows
    uint32_t ink;        // gear wheel and xref cross
};

// paletteColumn 0 and 1 select the dark and light entries of Image::palette for this theme.
const Theme kDark{"dark", L"Quarvel.dll", 0, 0x5F5F5F, 0xF53A15, 0x43AC02, 0xFFFFFF};
const Theme kLight{"light", L"Quarvel_light.dll", 1, 0xF0F0F0, 0xE02E0B, 0x328200, 0x181818};

// Lets gtest print a Theme parameter as its label instead of a dump of its bytes.
void PrintTo(const Theme& theme, std::ostream* os)
{
    *os << theme.label;
}

// Bit flags so one image can require several colours, e.g. kGreen | kInk is 6.
enum Motif : unsigned { kNone = 0, kRed = 1, kGreen = 2, kInk = 4 };

struct Image {
    const wchar_t* name;
    int palette[2];      // dark, light
    unsigned motif;      // colours the picture must show in its theme
};

// In the resource directory's order.
const Image kImages[] = {
    {L"IDB_TB_AUTOLOCK", {81, 78}, kNone},
    {L"IDB_TB_EDITXREF", {41, 51}, kInk},
    {L"IDB_TB_GETLATESTXREFS", {62, 73}, kGreen | kInk},
    {L"IDB_TB_GETXREFVER", {64, 70}, kGreen | kInk},
    {L"IDB_TB_LOCK", {73, 59}, kRed},
    {L"IDB_TB_LOCKXREF", {88, 67}, kRed},
    {L"IDB_TB_PROPERTIES", {86, 82}, kNone},
    {L"IDB_TB_SETTINGS", {9, 24}, kInk},
    {L"IDB_TB_UNLOCK", {67, 60}, kGreen},
    {L"IDB_TB_UNLOCKXREF", {86, 73}, kGreen},
    {L"IDB_TB_UPDATE", {77, 78}, kGreen},
    {L"IDB_TB_UPDATECUR", {77, 78}, kGreen},
    {L"IDB_TB_XREFMON", {39, 38}, kInk},
};

// Each wide character is truncated to one byte, so only ASCII names and paths come through intact.
std::string Narrow(const std::wstring& w)
{
    return std::string(w.begin(), w.end());
}

// The libraries are expected beside the test executable. If GetModuleFileNameW fails, n is 0,
// find_last_of gives npos, npos + 1 wraps to 0, and the result is the bare file name.
std::wstring LibraryPath(const Theme& theme)
{
    wchar_t exe[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring dir(exe, n);
    dir.erase(dir.find_last_of(L"\\/") + 1);
    return dir + theme.file;
}

// A library mapped as image resources only: nothing of it runs.
class ResourceModule {
public:
    // Mapping as a data file and image resource runs no entry point and lets this 64-bit process
    // open a 32-bit image; on failure module_ is null, which SetUp asserts on.
    explicit ResourceModule(const std::wstring& path)
        : module_(LoadLibraryExW(path.c_str(), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE))
    {
    }
    ~ResourceModule()
    {
        if (module_)
            FreeLibrary(module_);
    }
    // Copies are deleted because each copy would free the same handle in its destructor.
    ResourceModule(const ResourceModule&) = delete;
    ResourceModule& operator=(const ResourceModule&) = delete;
    HMODULE get() const { return module_; }

    // The bytes of one resource in one language, empty if there is none.
    std::vector<uint8_t> Data(LPCWSTR type, LPCWSTR name, WORD language) const
    {
        // The language must match exactly; a missing resource yields an empty vector, which later
        // size assertions catch instead of crashing.
        HRSRC found = FindResourceExW(module_, type, name, language);
        if (!found)
            return {};
        DWORD size = SizeofResource(module_, found);
        HGLOBAL loaded = LoadResource(module_, found);
        const auto* p = static_cast<const uint8_t*>(LockResource(loaded));
        // The bytes are copied out so the result does not depend on the resource staying mapped.
        return p ? std::vector<uint8_t>(p, p + size) : std::vector<uint8_t>{};
    }

private:
    HMODULE module_;
};

// A resource type or name as text: a string name as it is, a number as "#n".
std::wstring ResName(LPCWSTR name)
{
    // An ordinal has zero high bits, e.g. RT_BITMAP is 2 and comes out as "#2".
    if (IS_INTRESOURCE(name))
        return L"#" + std::to_wstring(reinterpret_cast<uintptr_t>(name));
    return name;
}

std::vector<std::wstring> Types(HMODULE module)
{
    std::vector<std::wstring> out;
    // The captureless lambda converts to the callback pointer; the output vector travels through
    // the LONG_PTR, and returning TRUE keeps the enumeration going.
    EnumResourceTypesW(
        module,
        [](HMODULE, LPWSTR type, LONG_PTR param) -> BOOL {
            reinterpret_cast<std::vector<std::wstring>*>(param)->push_back(ResName(type));
            return TRUE;
        },
        reinterpret_cast<LONG_PTR>(&out));
    return out;
}

std::vector<std::wstring> Names(HMODULE module, LPCWSTR type)
{
    std::vector<std::wstring> out;
    // Names come in enumeration order, which the naming test compares to kImages without sorting.
    EnumResourceNamesW(
        module, type,
        [](HMODULE, LPCWSTR, LPWSTR name, LONG_PTR param) -> BOOL {
            reinterpret_cast<std::vector<std::wstring>*>(param)->push_back(ResName(name));
            return TRUE;
        },
        reinterpret_cast<LONG_PTR>(&out));
    return out;
}

// Collects every language a resource is stored in, so a duplicate in a second language would show
// up as an extra entry.
std::vector<WORD> Languages(HMODULE module, LPCWSTR type, LPCWSTR name)
{
    std::vector<WORD> out;
    EnumResourceLanguagesW(
        module, type, name,
        [](HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR param) -> BOOL {
            reinterpret_cast<std::vector<WORD>*>(param)->push_back(language);
            return TRUE;
        },
        reinterpret_cast<LONG_PTR>(&out));
    return out;
}

// One packed DIB as the library holds it.
struct Dib {
    BITMAPINFOHEADER header{};
    // Rebuilt from each entry's blue, green, red bytes so it compares directly with Theme colours.
    std::vector<uint32_t> palette;  // 0xRRGGBB
    std::vector<uint8_t> reserved;  // fourth byte of every palette entry
    std::vector<uint8_t> bits;      // everything after the palette
    size_t resourceSize = 0;

    // Colour of a pixel, x from the left, y from the top.
    uint32_t At(int x, int y) const { return palette.at(bits.at((15 - y) * 16 + x)); }
};

// Data shorter than a header leaves everything zero except resourceSize. The palette starts at
// biSize and takes biClrUsed entries of four bytes, stopping at the end of the data; e.g. bytes 15
// 3A F5 00 become 0xF53A15, the dark red. std::min keeps the bits' start inside the data when the
// palette runs past it.
Dib ReadDib(const std::vector<uint8_t>& data)
{
    Dib dib;
    dib.resourceSize = data.size();
    if (data.size() < sizeof(BITMAPINFOHEADER))
        return dib;
    std::memcpy(&dib.header, data.data(), sizeof dib.header);
    size_t at = dib.header.biSize;
    for (DWORD i = 0; i < dib.header.biClrUsed && at + 4 <= data.size(); ++i, at += 4) {
        dib.palette.push_back(data[at + 2] << 16 | data[at + 1] << 8 | data[at]);
        dib.reserved.push_back(data[at + 3]);
    }
    dib.bits.assign(data.begin() + std::min(at, data.size()), data.end());
    return dib;
}

std::vector<uint8_t> ReadWholeFile(const std::wstring& path)
{
    std::ifstream in(Narrow(path), std::ios::binary);
    // A file that cannot be opened gives an empty vector, which PeImage then rejects.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

class ImageLibrary : public ::testing::TestWithParam<Theme> {
protected:
    void SetUp() override
    {
        path_ = LibraryPath(GetParam());
        module_ = std::make_unique<ResourceModule>(path_);
        // An ASSERT failing in SetUp skips the test body, so the tests can use module_ without
        // checking it.
        ASSERT_NE(module_->get(), nullptr) << "cannot load " << Narrow(path_)
                                           << ", error " << GetLastError();
    }

    Dib Bitmap(const wchar_t* name) const
    {
        // Only the neutral-language copy is read; the language test checks that no other exists.
        return ReadDib(module_->Data(RT_BITMAP, name, kNeutral));
    }

    std::wstring path_;
    std::unique_ptr<ResourceModule> module_;
};

TEST_P(ImageLibrary, HoldsTheThirteenNamedBitmapsAndNothingElse)
{
    std::vector<std::wstring> expected;
    for (const Image& image : kImages)
        expected.push_back(image.name);
    EXPECT_EQ(Names(module_->get(), RT_BITMAP), expected);

    std::vector<std::wstring> types = Types(module_->get());
    std::sort(types.begin(), types.end());
    // Sorting as strings puts "#16" before "#2" and "#24" before "#6", hence this order.
    EXPECT_EQ(types, (std::vector<std::wstring>{L"#16", L"#2", L"#24", L"#6"}))
        << "bitmaps, one string block, the version and the manifest";
}

TEST_P(ImageLibrary, EveryBitmapIsA16By16PalettedDibOnTheThemeBackground)
{
    const Theme& theme = GetParam();
    for (const Image& image : kImages) {
        SCOPED_TRACE(Narrow(image.name));
        const int paletteSize = image.palette[theme.paletteColumn];
        Dib dib = Bitmap(image.name);
        // A 40-byte header, four bytes per palette entry and 258 bytes of bits: e.g.
        // IDB_TB_SETTINGS in the dark theme is 40 + 36 + 258 = 334 bytes.
        ASSERT_EQ(dib.resourceSize, 40u + 4u * paletteSize + 258u);
        EXPECT_EQ(dib.header.biSize, 40u);
        EXPECT_EQ(dib.header.biWidth, 16);
        EXPECT_EQ(dib.header.biHeight, 16) << "positive: rows run bottom-up";
        EXPECT_EQ(dib.header.biPlanes, 1);
        EXPECT_EQ(dib.header.biBitCount, 8);
        EXPECT_EQ(dib.header.biCompression, static_cast<DWORD>(BI_RGB));
        EXPECT_EQ(dib.header.biSizeImage, 258u);
        EXPECT_EQ(dib.header.biXPelsPerMeter, 2834);
        EXPECT_EQ(dib.header.biYPelsPerMeter, 2834);
        EXPECT_EQ(dib.header.biClrUsed, static_cast<DWORD>(paletteSize));
        EXPECT_EQ(dib.header.biClrImportant, static_cast<DWORD>(paletteSize));
        ASSERT_EQ(dib.palette.size(), static_cast<size_t>(paletteSize));
        ASSERT_EQ(dib.bits.size(), 258u);

        EXPECT_TRUE(std::all_of(dib.reserved.begin(), dib.reserved.end(), [](uint8_t b) { return b == 0; }));
        EXPECT_EQ(std::set<uint32_t>(dib.palette.begin(), dib.palette.end()).size(), dib.palette.size())
            << "palette entries repeat";
        // Only the first 256 bytes are pixels; the two bytes after them must be zero, not palette
        // indices.
        EXPECT_TRUE(std::all_of(dib.bits.begin(), dib.bits.begin() + 256,
                                [&](uint8_t i) { return i < paletteSize; }))
            << "a pixel indexes past the palette";
        EXPECT_EQ(dib.bits[256], 0);
        EXPECT_EQ(dib.bits[257], 0);

        // All four corners must show the theme background, as a check that the picture sits on it.
        for (auto [x, y] : {std::pair{0, 0}, {15, 0}, {0, 15}, {15, 15}})
            EXPECT_EQ(dib.At(x, y), theme.background) << "corner " << x << "," << y;
    }
}

TEST_P(ImageLibrary, PicturesShowTheirThemesAccentColours)
{
    const Theme& theme = GetParam();
    // Pointers to Theme members pair each motif bit with its colour field, so one loop checks all
    // three accents.
    const std::pair<Motif, uint32_t Theme::*> accents[] = {
        {kRed, &Theme::red}, {kGreen, &Theme::green}, {kInk, &Theme::ink}};
    for (const Image& image : kImages) {
        SCOPED_TRACE(Narrow(image.name));
        Dib dib = Bitmap(image.name);
        ASSERT_EQ(dib.bits.size(), 258u);
        std::set<uint32_t> shown;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                shown.insert(dib.At(x, y));
        for (auto [motif, colour] : accents) {
            if (image.motif & motif) {
                // Only presence somewhere in the picture is checked, not where; colours without a
                // motif bit may appear freely.
                EXPECT_TRUE(shown.count(theme.*colour)) << "missing " << std::hex << theme.*colour;
            }
        }
    }
}

TEST_P(ImageLibrary, ResourcesAreLanguageNeutralExceptTheManifest)
{
    HMODULE module = module_->get();
    for (const Image& image : kImages)
        EXPECT_EQ(Languages(module, RT_BITMAP, image.name), std::vector<WORD>{kNeutral}) << Narrow(image.name);
    EXPECT_EQ(Names(module, RT_STRING), std::vector<std::wstring>{L"#1876"});
    EXPECT_EQ(Languages(module, RT_STRING, MAKEINTRESOURCEW(1876)), std::vector<WORD>{kNeutral});
    EXPECT_EQ(Names(module, RT_VERSION), std::vector<std::wstring>{L"#1"});
    EXPECT_EQ(Languages(module, RT_VERSION, MAKEINTRESOURCEW(1)), std::vector<WORD>{kNeutral});
    EXPECT_EQ(Names(module, RT_MANIFEST), std::vector<std::wstring>{L"#2"});
    // The manifest is the one resource stored as US English rather than neutral.
    EXPECT_EQ(Languages(module, RT_MANIFEST, MAKEINTRESOURCEW(2)), std::vector<WORD>{kUsEnglish});
}

TEST_P(ImageLibrary, StringBlock1876HoldsSixteenEmptyStrings)
{
    // String block n holds ids (n - 1) * 16 to (n - 1) * 16 + 15, so block 1876 covers 30000 to
    // 30015; 32 zero bytes are sixteen zero length words.
    std::vector<uint8_t> block = module_->Data(RT_STRING, MAKEINTRESOURCEW(1876), kNeutral);
    ASSERT_EQ(block.size(), 32u);
    EXPECT_TRUE(std::all_of(block.begin(), block.end(), [](uint8_t b) { return b == 0; }));
    for (UINT id = 30000; id <= 30015; ++id) {
        // The buffer is pre-filled so a zero return, not just an empty buffer, is what shows each
        // string is empty.
        wchar_t text[8] = L"x";
        EXPECT_EQ(LoadStringW(module_->get(), id, text, 8), 0) << id;
    }
}

TEST_P(ImageLibrary, VersionResourceCarriesTheProductsVersionAndTexts)
{
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(path_.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<uint8_t> info(size);
    ASSERT_TRUE(GetFileVersionInfoW(path_.c_str(), 0, size, info.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT len = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &len));
    ASSERT_EQ(len, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwFileVersionMS, static_cast<DWORD>(MAKELONG(1, 34)));
    EXPECT_EQ(fixed->dwFileVersionLS, static_cast<DWORD>(MAKELONG(12, 1)));
    EXPECT_EQ(fixed->dwProductVersionMS, static_cast<DWORD>(MAKELONG(1, 34)));
    EXPECT_EQ(fixed->dwProductVersionLS, static_cast<DWORD>(MAKELONG(12, 1)));
    EXPECT_EQ(fixed->dwFileFlagsMask, 0x3Fu);
    EXPECT_EQ(fixed->dwFileFlags, 0u);
    EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS__WINDOWS32));
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));

    WORD* translation = nullptr;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation",
                               reinterpret_cast<void**>(&translation), &len));
    // Translation is a list of language and code page word pairs; 4 bytes is one pair, here US
    // English with code page 1200 (0x04B0).
    ASSERT_EQ(len, 4u) << "one language and code page";
    EXPECT_EQ(translation[0], 0x0409);
    EXPECT_EQ(translation[1], 0x04B0);

    // Returns an empty string both for a missing key and for an empty value; the optional present
    // flag tells the two apart.
    auto text = [&](const wchar_t* key, bool* present = nullptr) {
        std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + key;
        wchar_t* value = nullptr;
        UINT chars = 0;
        BOOL found = VerQueryValueW(info.data(), query.c_str(), reinterpret_cast<void**>(&value), &chars);
        if (present)
            *present = found != FALSE;
        return found && value ? std::wstring(value) : std::wstring();
    };
    EXPECT_EQ(text(L"FileVersion"), L"34.1.1");
    EXPECT_EQ(text(L"ProductVersion"), L"34.1.1");
    EXPECT_EQ(text(L"ProductName"), L"MIRABOND VANTRY");
    EXPECT_EQ(text(L"FileDescription"), L"MIRABOND VANTRY");
    EXPECT_EQ(text(L"CompanyName"), L"Mirabond");
    EXPECT_NE(text(L"LegalCopyright").find(L"Mirabond"), std::wstring::npos);
    bool present = false;
    EXPECT_EQ(text(L"OLESelfRegister", &present), L"");
    EXPECT_TRUE(present) << "OLESelfRegister must be there, empty";
    text(L"NoSuchEntry", &present);
    // Without this, present being true above could come from a lookup that never fails.
    EXPECT_FALSE(present) << "the lookup must be able to fail";
}

TEST_P(ImageLibrary, ManifestHoldsOnlyTheAsInvokerTrustSection)
{
    std::vector<uint8_t> data = module_->Data(RT_MANIFEST, MAKEINTRESOURCEW(2), kUsEnglish);
    ASSERT_FALSE(data.empty());
    std::string xml(data.begin(), data.end());

    // The opening tags, in order: the document holds these elements and no other.
    std::vector<std::string> elements;
    for (size_t at = xml.find('<'); at != std::string::npos; at = xml.find('<', at + 1)) {
        // Closing tags, processing instructions and comments or declarations are skipped, leaving
        // only opening tags.
        if (xml[at + 1] == '/' || xml[at + 1] == '?' || xml[at + 1] == '!')
            continue;
        // The name ends at whitespace, '/' or '>', e.g. "<trustInfo xmlns=...>" gives "trustInfo".
        size_t end = xml.find_first_of(" \t\r\n/>", at + 1);
        elements.push_back(xml.substr(at + 1, end - at - 1));
    }
    EXPECT_EQ(elements, (std::vector<std::string>{"assembly", "trustInfo", "security", "requestedPrivileges",
                                                  "requestedExecutionLevel"}));
    EXPECT_NE(xml.find("level=\"asInvoker\""), std::string::npos);
    EXPECT_NE(xml.find("uiAccess=\"false\""), std::string::npos);
    EXPECT_NE(xml.find("xmlns=\"urn:schemas-microsoft-com:asm.v3\""), std::string::npos);
}

// The PE headers, read from the file.
class PeImage {
public:
    // nt_ stays null for a file that is too short, lacks the MZ signature, is cut off before the
    // NT headers, or has a wrong PE signature; the headers are always read in the 32-bit layout.
    explicit PeImage(std::vector<uint8_t> bytes) : bytes_(std::move(bytes))
    {
        if (bytes_.size() < sizeof(IMAGE_DOS_HEADER))
            return;
        auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(bytes_.data());
        if (dos->e_magic != IMAGE_DOS_SIGNATURE ||
            bytes_.size() < dos->e_lfanew + sizeof(IMAGE_NT_HEADERS32))
            return;
        nt_ = reinterpret_cast<const IMAGE_NT_HEADERS32*>(bytes_.data() + dos->e_lfanew);
        if (nt_->Signature != IMAGE_NT_SIGNATURE)
            nt_ = nullptr;
    }

    const IMAGE_NT_HEADERS32* nt() const { return nt_; }

    std::vector<IMAGE_SECTION_HEADER> Sections() const
    {
        // Needs a non-null nt_; ImageLibraryFile's SetUp asserts that before any test runs.
        auto* first = IMAGE_FIRST_SECTION(nt_);
        return {first, first + nt_->FileHeader.NumberOfSections};
    }

    const IMAGE_DATA_DIRECTORY& Directory(int index) const
    {
        return nt_->OptionalHeader.DataDirectory[index];
    }

    // The section that holds a relative virtual address.
    const IMAGE_SECTION_HEADER* SectionOf(DWORD rva) const
    {
        auto* first = IMAGE_FIRST_SECTION(nt_);
        for (WORD i = 0; i < nt_->FileHeader.NumberOfSections; ++i) {
            const IMAGE_SECTION_HEADER& s = first[i];
            // The larger of virtual and raw size is used, so an address inside the raw data still
            // maps when the virtual size is smaller, or the other way round.
            if (rva >= s.VirtualAddress && rva < s.VirtualAddress + std::max(s.Misc.VirtualSize, s.SizeOfRawData))
                return &s;
        }
        return nullptr;
    }

    // File bytes at a relative virtual address, null if it is outside the file.
    template <typename T>
    const T* At(DWORD rva) const
    {
        const IMAGE_SECTION_HEADER* s = SectionOf(rva);
        if (!s)
            return nullptr;
        // E.g. rva 0x2010 in a section at virtual address 0x2000 with raw data at 0x400 lands at
        // file offset 0x410; the whole T must fit in the file.
        size_t offset = rva - s->VirtualAddress + s->PointerToRawData;
        return offset + sizeof(T) <= bytes_.size() ? reinterpret_cast<const T*>(bytes_.data() + offset) : nullptr;
    }

    std::string StringAt(DWORD rva) const
    {
        const char* s = At<char>(rva);
        if (!s)
            return {};
        // strnlen is bounded by the bytes left in the file, so an unterminated name stops at the
        // end of the file.
        size_t room = bytes_.data() + bytes_.size() - reinterpret_cast<const uint8_t*>(s);
        return std::string(s, strnlen(s, room));
    }

private:
    std::vector<uint8_t> bytes_;
    const IMAGE_NT_HEADERS32* nt_ = nullptr;
};

class ImageLibraryFile : public ::testing::TestWithParam<Theme> {
protected:
    void SetUp() override
    {
        pe_ = std::make_unique<PeImage>(ReadWholeFile(LibraryPath(GetParam())));
        ASSERT_NE(pe_->nt(), nullptr) << "not a PE file";
    }
    std::unique_ptr<PeImage> pe_;
};

TEST_P(ImageLibraryFile, IsA32BitX86DllWithoutExports)
{
    const IMAGE_NT_HEADERS32& nt = *pe_->nt();
    EXPECT_EQ(nt.FileHeader.Machine, IMAGE_FILE_MACHINE_I386);
    EXPECT_TRUE(nt.FileHeader.Characteristics & IMAGE_FILE_DLL);
    EXPECT_TRUE(nt.FileHeader.Characteristics & IMAGE_FILE_32BIT_MACHINE);
    EXPECT_EQ(nt.OptionalHeader.Magic, IMAGE_NT_OPTIONAL_HDR32_MAGIC);

    const IMAGE_DATA_DIRECTORY& exports = pe_->Directory(IMAGE_DIRECTORY_ENTRY_EXPORT);
    // An export directory may be present as long as it lists no functions and no names.
    if (exports.Size != 0) {
        auto* dir = pe_->At<IMAGE_EXPORT_DIRECTORY>(exports.VirtualAddress);
        ASSERT_NE(dir, nullptr);
        EXPECT_EQ(dir->NumberOfFunctions, 0u);
        EXPECT_EQ(dir->NumberOfNames, 0u);
    }
}

TEST_P(ImageLibraryFile, ImportsFromKernel32Only)
{
    const IMAGE_DATA_DIRECTORY& imports = pe_->Directory(IMAGE_DIRECTORY_ENTRY_IMPORT);
    ASSERT_NE(imports.Size, 0u) << "the start-up needs KERNEL32";
    std::vector<std::string> dlls;
    size_t functions = 0;
    // Descriptors run until one has Name 0; a descriptor outside the file fails the assertion
    // instead of ending the loop.
    for (DWORD rva = imports.VirtualAddress;; rva += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
        auto* desc = pe_->At<IMAGE_IMPORT_DESCRIPTOR>(rva);
        ASSERT_NE(desc, nullptr);
        if (desc->Name == 0)
            break;
        std::string dll = pe_->StringAt(desc->Name);
        // Upper-casing makes the DLL name comparison independent of how the name's case was
        // written.
        std::transform(dll.begin(), dll.end(), dll.begin(), [](char c) { return static_cast<char>(toupper(c)); });
        dlls.push_back(dll);
        // Falls back to FirstThunk when OriginalFirstThunk is zero; each non-zero thunk counts as
        // one imported function.
        DWORD thunks = desc->OriginalFirstThunk ? desc->OriginalFirstThunk : desc->FirstThunk;
        for (auto* t = pe_->At<IMAGE_THUNK_DATA32>(thunks); t && t->u1.AddressOfData; ++t)
            ++functions;
    }
    EXPECT_EQ(dlls, std::vector<std::string>{"KERNEL32.DLL"});
    EXPECT_GT(functions, 0u);
    EXPECT_EQ(pe_->Directory(IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT).Size, 0u);
    EXPECT_EQ(pe_->Directory(IMAGE_DIRECTORY_ENTRY_BOUND_IMPORT).Size, 0u);
}

TEST_P(ImageLibraryFile, EntryPointIsTheOnlyCodeRunAtLoad)
{
    const IMAGE_NT_HEADERS32& nt = *pe_->nt();
    DWORD entry = nt.OptionalHeader.AddressOfEntryPoint;
    ASSERT_NE(entry, 0u) << "the module needs its C run-time start-up as entry point";
    const IMAGE_SECTION_HEADER* section = pe_->SectionOf(entry);
    ASSERT_NE(section, nullptr);
    EXPECT_TRUE(section->Characteristics & IMAGE_SCN_CNT_CODE);
    EXPECT_TRUE(section->Characteristics & IMAGE_SCN_MEM_EXECUTE);
    // The entry point must lie within the section's virtual size, not merely within its raw data.
    EXPECT_LT(entry - section->VirtualAddress, section->Misc.VirtualSize);

    // No thread-local-storage callbacks, which the loader would run before the entry point.
    EXPECT_EQ(pe_->Directory(IMAGE_DIRECTORY_ENTRY_TLS).Size, 0u);
    int executable = 0;
    for (const IMAGE_SECTION_HEADER& s : pe_->Sections())
        executable += (s.Characteristics & IMAGE_SCN_MEM_EXECUTE) != 0;
    EXPECT_EQ(executable, 1) << "all code sits in one section";
}

TEST(ImageLibraries, DrawTheSameShapesInBothThemes)
{
    ResourceModule dark(LibraryPath(kDark));
    ResourceModule light(LibraryPath(kLight));
    ASSERT_NE(dark.get(), nullptr);
    ASSERT_NE(light.get(), nullptr);
    for (const Image& image : kImages) {
        SCOPED_TRACE(Narrow(image.name));
        Dib d = ReadDib(dark.Data(RT_BITMAP, image.name, kNeutral));
        Dib l = ReadDib(light.Data(RT_BITMAP, image.name, kNeutral));
        ASSERT_EQ(d.bits.size(), 258u);
        ASSERT_EQ(l.bits.size(), 258u);
        int drawn = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                // A pixel counts as drawn when it differs from its own theme's background, so
                // shapes are compared regardless of colour.
                bool inDark = d.At(x, y) != kDark.background;
                bool inLight = l.At(x, y) != kLight.background;
                EXPECT_EQ(inDark, inLight) << "pixel " << x << "," << y;
                drawn += inDark;
            }
        // More than 16 drawn pixels out of 256 are required, so an almost blank picture fails even
        // if both themes match.
        EXPECT_GT(drawn, 16) << "the picture is nearly empty";
    }
}

// The name generator uses the label, so each test is reported with a dark or light suffix.
INSTANTIATE_TEST_SUITE_P(Themes, ImageLibrary, ::testing::Values(kDark, kLight),
                         [](const ::testing::TestParamInfo<Theme>& info) { return std::string(info.param.label); });
INSTANTIATE_TEST_SUITE_P(Themes, ImageLibraryFile, ::testing::Values(kDark, kLight),
                         [](const ::testing::TestParamInfo<Theme>& info) { return std::string(info.param.label); });

}  // namespace
