// Hostile drawings for the real module in the stand-in host over the stand-in
// vault client: xref cycles, a drawing with 10,000 xrefs and one xref file
// attached under 50 names. Every walk must end, each file be handled once,
// and the commands and the xref check finish in reasonable time.
#include <windows.h>

#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "HostileModuleFixture.h"

namespace {

using hostile::Has;
using hostile::StepTimer;

const wchar_t kRoot[] = L"C:\\quarvel-hostile-drawings";
const wchar_t kVaultRoot[] = L"C:\\quarvel-hostile-drawings\\Works";

std::wstring VaultPath(const std::wstring& relative) { return kVaultRoot + relative; }

// The limits below are on the processor's work: time spent waiting, as for a
// processor on a busy machine, does not count, and work does.
TEST(StepTimer, CountsTheProcessorsWorkNotTheWait)
{
    const StepTimer waited;
    Sleep(1500);
    EXPECT_GE(waited.ClockSeconds(), 1.4);
    EXPECT_LT(waited.ProcessorSeconds(), 0.5);

    const StepTimer worked;
    volatile unsigned long long spins = 0;
    while (worked.ProcessorSeconds() < 0.3 && worked.ClockSeconds() < 60)
        spins = spins + 1;
    EXPECT_GE(worked.ProcessorSeconds(), 0.3);
    EXPECT_LT(worked.ProcessorSeconds(), 0.5) << "counted in steps longer than a tenth of a second";
}

std::wstring Number(int n, int width)
{
    std::wstring text = std::to_wstring(n);
    return std::wstring(static_cast<size_t>(width) - text.size(), L'0') + text;
}

// A vault file with one version, or two (the local copy the first: stale).
std::wstring VaultFile(const std::wstring& relative, const std::wstring& drawing, bool stale)
{
    std::wstring text = L"file " + hostile::VaultWord(relative) + (stale ? L" local=1\n" : L"\n");
    text += L"  version 1 content=<<END\n" + drawing + L"END\n";
    if (stale)
        text += L"  version 2 content=<<END\n" + drawing + L"line 9F in layout Model\nEND\n";
    return text;
}

// Pop lines of one batch, per file name.
std::map<std::wstring, int> PoppedFiles(const std::wstring& batch)
{
    std::map<std::wstring, int> files;
    const std::wstring pop = L"Exec Doc_Pop_GMDM_Temp '";
    for (size_t at = batch.find(pop); at != std::wstring::npos; at = batch.find(pop, at + 1)) {
        const size_t start = at + pop.size();
        ++files[batch.substr(start, batch.find(L'\'', start) - start)];
    }
    return files;
}

// The files asked for by the batches sent; each batch must ask for a file
// once at most. A file whose parent was fetched in a pass is asked again in
// the next: the check compares it only once its parent is settled.
std::set<std::wstring> FilesAskedOncePerBatch(const std::vector<std::wstring>& batches)
{
    std::set<std::wstring> asked;
    for (const std::wstring& batch : batches)
        for (const auto& file : PoppedFiles(batch)) {
            EXPECT_EQ(1, file.second) << testing::PrintToString(file.first);
            asked.insert(file.first);
        }
    return asked;
}

template <typename Base>
class DrawingFixture : public hostile::ModuleFixture<Base> {
protected:
    void TearDown() override
    {
        hostile::ModuleFixture<Base>::TearDown();
        hostile::RemoveTree(kRoot);
    }

    // The batches of the modified-dates query sent since the journal was cleared.
    std::vector<std::wstring> Batches() { return this->VaultCalls(L"IVaultSqlQuery.ExecuteSql"); }

    // Counts of the host's xref unloads and reloads per block name.
    static std::map<std::wstring, int> XrefCalls(const wchar_t* call)
    {
        std::map<std::wstring, int> names;
        const std::wstring prefix = std::wstring(call) + L"(";
        for (const std::wstring& entry : hostile::ModuleFixture<Base>::HostCalls(prefix))
            ++names[entry.substr(prefix.size(), entry.find(L',') - prefix.size())];
        return names;
    }
};

// ------------------------------------------------------------ cycles

struct CycleRow {
    std::string name;
    int length;          // files in the ring; 0: the drawing attaches itself
    bool respelled;      // the ring closes through another spelling of the first file's path
    bool kept;           // the host keeps the attachment that closes the ring in its graph
};

void PrintTo(const CycleRow& row, std::ostream* os) { *os << row.name; }

class XrefCycleTest : public DrawingFixture<testing::TestWithParam<CycleRow>> {
protected:
    std::wstring RingFile(int n) const { return L"R" + std::to_wstring(n); }

    // The ring R1 -> R2 -> ... -> Rn -> R1 in \Ring\, every file stale; the
    // site drawing attaches R1 through reference 1A.
    std::wstring Description(const CycleRow& row) const
    {
        std::wstring text = L"client readonly=no\nvault Works root=" + hostile::VaultWord(kVaultRoot) + L"\n";
        std::wstring host = L"drawing 1\n";
        if (row.length == 0) {
            host += L"xref Self Host.dwg\ninsert 1A Self in layout Model\n";
        } else {
            host += L"xref R1 ..\\Ring\\R1.dwg\ninsert 1A R1 in layout Model\n";
            for (int n = 1; n <= row.length; ++n) {
                const bool last = n == row.length;
                const std::wstring next = last ? (row.respelled ? L"..\\ring\\r1.DWG" : L"R1.dwg")
                                               : RingFile(n + 1) + L".dwg";
                const std::wstring nextName = last ? L"R1" : RingFile(n + 1);
                text += VaultFile(L"\\Ring\\" + RingFile(n) + L".dwg",
                                  L"drawing 1\nxref " + nextName + L" " + next + L"\n", true);
            }
        }
        return text + VaultFile(L"\\Site\\Host.dwg", host, false);
    }
};

TEST_P(XrefCycleTest, EveryWalkEndsAndHandlesEachFileOnce)
{
    const CycleRow& row = GetParam();
    const int files = row.length == 0 ? 1 : row.length;
    m_vault->Load(Description(row));
    // Kept, the graph closes the ring (Rn -> R1, Self -> Self): only walks
    // that stop at the nodes they met end.
    acadhost::SetXrefCyclesKept(row.kept);

    const StepTimer opening;
    AcApDocument* host = acadhost::OpenDrawing(VaultPath(L"\\Site\\Host.dwg").c_str());
    ASSERT_NE(nullptr, host);
    EXPECT_LT(opening.ProcessorSeconds(), 5.0) << opening.ClockSeconds() << " s on the clock";
    // The host holds one block per file of the ring, none twice.
    std::set<std::wstring> blocks;
    for (const acadhost::XrefInfo& xref : acadhost::Xrefs(host))
        EXPECT_TRUE(blocks.insert(xref.blockName).second) << testing::PrintToString(xref.blockName);
    EXPECT_EQ(static_cast<size_t>(files), blocks.size());
    const std::wstring top = row.length == 0 ? L"Self" : L"R1";
    const std::wstring last = row.length == 0 ? L"Self" : RingFile(row.length);
    for (const acadhost::XrefInfo& xref : acadhost::Xrefs(host))
        if (xref.blockName == last) {
            EXPECT_EQ(row.kept, xref.children == std::vector<std::wstring>{top});
        }

    // getlatestxrefs: each stale file asked for and fetched once, pass after
    // pass, and each xref block read once.

    m_vault->ClearJournal();
    acadhost::ClearJournal();
    EXPECT_EQ(L"", Run(L"_Quarvel_getlatestxrefs"));
    EXPECT_EQ(static_cast<size_t>(files), FilesAskedOncePerBatch(Batches()).size());
    const std::vector<std::wstring> copies = CopiedTo();
    EXPECT_EQ(static_cast<size_t>(row.length), copies.size());
    EXPECT_EQ(copies.size(), std::set<std::wstring>(copies.begin(), copies.end()).size());
    for (int n = 1; n <= row.length; ++n) {
        EXPECT_TRUE(Has(hostile::ReadText(VaultPath(L"\\Ring\\" + RingFile(n) + L".dwg")), L"line 9F"));
        EXPECT_TRUE(Loaded(host, RingFile(n)));
    }
    std::map<std::wstring, int> blockReads;
    for (const std::wstring& entry : HostCalls(L"acdbOpenObject(AcDbBlockTableRecord, "))
        ++blockReads[entry];
    EXPECT_EQ(static_cast<size_t>(files), blockReads.size());
    for (const auto& read : blockReads)
        EXPECT_EQ(1, read.second) << testing::PrintToString(read.first);

    // getxrefver2 on the top-level xref: every name of the ring unloaded and
    // reloaded once.
    ASSERT_TRUE(acadhost::SetPickfirst(host, {L"1A"}));
    acadhost::ClearJournal();
    m_vault->ClearJournal();
    EXPECT_EQ(L"Enter revision number: 1\n", Run(L"_Quarvel_getxrefver2 1"));
    const std::map<std::wstring, int> unloaded = XrefCalls(L"acedXrefUnload");
    EXPECT_EQ(static_cast<size_t>(files), unloaded.size());
    for (const auto& name : unloaded)
        EXPECT_EQ(1, name.second) << testing::PrintToString(name.first);
    EXPECT_EQ(unloaded, XrefCalls(L"acedXrefReload"));
    EXPECT_TRUE(Loaded(host, top));

    // lockxref checks the file out once; editxref opens the ring from its
    // first file, and the xref comes back when that drawing is closed.
    ASSERT_TRUE(acadhost::SetPickfirst(host, {L"1A"}));
    Run(L"_Quarvel_lockxref");
    ASSERT_TRUE(acadhost::SetPickfirst(host, {L"1A"}));
    Run(L"_Quarvel_editxref");
    const size_t checkOuts =
        VaultCalls(L"IVaultDocument.CheckOut").size() + VaultCalls(L"IVaultFile.CheckOut").size();
    EXPECT_EQ(1u, checkOuts);
    if (row.length > 0) {
        AcApDocument* edited = acadhost::Drawings().back();
        ASSERT_NE(host, edited);
        // Opened on its own, the ring's first file holds the others (itself
        // when it attaches itself), never one twice; kept, the attachment of
        // the drawing itself that closes the ring too.
        const int others = row.length == 1 || row.kept ? row.length : row.length - 1;
        EXPECT_EQ(static_cast<size_t>(others), acadhost::Xrefs(edited).size());
        EXPECT_FALSE(Loaded(host, top));
        // Closed, the drawing that attached it reloads it once, the ring
        // read again with it.
        acadhost::ClearJournal();
        EXPECT_TRUE(acadhost::CloseDrawing(edited));
        acadhost::ActivateDrawing(host);
        acadhost::PumpMessages();
        EXPECT_TRUE(Loaded(host, top));
        EXPECT_EQ((std::map<std::wstring, int>{{top, 1}}), XrefCalls(L"acedXrefReload"));
        EXPECT_EQ(static_cast<size_t>(files), acadhost::Xrefs(host).size());
        for (const acadhost::XrefInfo& xref : acadhost::Xrefs(host))
            if (xref.blockName == last) {
                EXPECT_EQ(row.kept, xref.children == std::vector<std::wstring>{top});
            }
    } else {
        // The drawing is its own xref, already open: not opened twice.
        EXPECT_TRUE(Loaded(host, top));
    }
    EXPECT_TRUE(Boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Rows, XrefCycleTest,
                         testing::Values(CycleRow{"DrawingAttachesItself", 0, false, false},
                                         CycleRow{"XrefAttachesItself", 1, false, false},
                                         CycleRow{"TwoXrefsAttachEachOther", 2, false, false},
                                         CycleRow{"RingOfTen", 10, false, false},
                                         CycleRow{"RingOfTenClosedThroughAnotherSpelling", 10, true, false},
                                         CycleRow{"DrawingAttachesItselfKept", 0, false, true},
                                         CycleRow{"XrefAttachesItselfKept", 1, false, true},
                                         CycleRow{"TwoXrefsAttachEachOtherKept", 2, false, true},
                                         CycleRow{"RingOfTenKept", 10, false, true},
                                         CycleRow{"RingOfTenClosedThroughAnotherSpellingKept", 10, true, true}),
                         [](const testing::TestParamInfo<CycleRow>& info) { return info.param.name; });

// ------------------------------------------------------------ 10,000 xrefs

constexpr int kManyXrefs = 10000;
// Every tenth xref's file lies in the vault, each its own; the nine xrefs
// between two of them attach one file of a library folder outside the vault.
// The stand-in vault client looks its files up one by one, so that a
// description of 10,000 vault files alone takes about 45 s, and writing a file
// takes about 2 ms here: 1,000 files in the vault and 1,000 in the library
// keep the program short.
constexpr int kVaultEvery = 10;
constexpr size_t kVaultXrefs = kManyXrefs / kVaultEvery;
// The stale ones among the vault's: fetched by getlatestxrefs.
const std::set<int> kStaleXrefs = {0, 4320, 9990};

class ManyXrefsTest : public DrawingFixture<testing::Test> {
protected:
    static std::wstring XrefName(int n) { return L"X" + Number(n, 5); }

    // \Site\Flat.dwg attaches the 10,000 xrefs itself, each through a
    // reference H00000 ...; \Site\Nested.dwg attaches \Hub\Hub.dwg, which
    // attaches them.
    void LoadVault()
    {
        StepTimer start;
        hostile::MakeFolders(std::wstring(kRoot) + L"\\Library");
        std::wstring xrefs, inserts, files;
        for (int n = 0; n < kManyXrefs; ++n) {
            const std::wstring name = XrefName(n);
            inserts += L"insert H" + Number(n, 5) + L" " + name + L" in layout Model\n";
            if (n % kVaultEvery == 0) {
                xrefs += L"xref " + name + L" ..\\Many\\" + name + L".dwg\n";
                files += VaultFile(L"\\Many\\" + name + L".dwg", L"drawing 1\n", kStaleXrefs.count(n) > 0);
            } else {
                const std::wstring file = L"L" + Number(n / kVaultEvery, 4) + L".dwg";
                xrefs += L"xref " + name + L" ..\\..\\Library\\" + file + L"\n";
                if (n % kVaultEvery == 1) {
                    ASSERT_TRUE(hostile::WriteText(std::wstring(kRoot) + L"\\Library\\" + file, L"drawing 1\n", false));
                }
            }
        }
        Report("library files written", start);
        const std::wstring description =
            L"client readonly=no\nvault Works root=" + hostile::VaultWord(kVaultRoot) + L"\n" +
            VaultFile(L"\\Site\\Flat.dwg", L"drawing 1\n" + xrefs + inserts, false) +
            VaultFile(L"\\Site\\Nested.dwg", L"drawing 1\nxref Hub ..\\Hub\\Hub.dwg\ninsert 1A Hub in layout Model\n",
                      false) +
            VaultFile(L"\\Hub\\Hub.dwg", L"drawing 1\n" + xrefs, false) + files;
        start = StepTimer();
        m_vault->Load(description);
        Report("vault description loaded", start);
    }

    static void Report(const char* what, const StepTimer& timer)
    {
        const double seconds = timer.ProcessorSeconds();
        std::cout << "[ timing   ] " << what << ": " << seconds << " s of processor time (" << timer.ClockSeconds()
                  << " s on the clock)\n";
        // Generous: a walk that does not end, or work that grows with the
        // square of the xrefs, shows long before this.
        EXPECT_LT(seconds, 15.0) << what;
    }

    AcApDocument* Open(const wchar_t* relative)
    {
        const StepTimer start;
        AcApDocument* document = acadhost::OpenDrawing(VaultPath(relative).c_str());
        Report("drawing opened", start);
        return document;
    }

    // getlatestxrefs: one batch asks for every file once, the stale ones are
    // fetched and reloaded, a second pass asks for nothing new.
    void CheckGetLatest(AcApDocument* document, size_t filesAsked)
    {
        m_vault->ClearJournal();
        acadhost::ClearJournal();
        const StepTimer start;
        EXPECT_EQ(L"", Run(L"_Quarvel_getlatestxrefs"));
        Report("getlatestxrefs", start);
        const std::vector<std::wstring> batches = Batches();
        EXPECT_EQ(filesAsked, FilesAskedOncePerBatch(batches).size());
        // The first pass asks for every file; the second, after the reloads, for none.
        ASSERT_FALSE(batches.empty());
        EXPECT_EQ(filesAsked, PoppedFiles(batches.front()).size());
        EXPECT_EQ(1u, batches.size());
        std::vector<std::wstring> expected;
        for (int n : kStaleXrefs)
            expected.push_back(VaultPath(L"\\Many\\" + XrefName(n) + L".dwg"));
        EXPECT_EQ(expected, CopiedTo());
        EXPECT_EQ(kStaleXrefs.size(), HostCalls(L"acedXrefReload").size());
        for (int n : kStaleXrefs)
            EXPECT_TRUE(Loaded(document, XrefName(n)));

        // Now every file is the latest: one pass, nothing fetched.
        m_vault->ClearJournal();
        const StepTimer again;
        Run(L"_Quarvel_getlatestxrefs");
        Report("getlatestxrefs, all latest", again);
        EXPECT_EQ(1u, Batches().size());
        EXPECT_TRUE(CopiedTo().empty());
    }
};

TEST_F(ManyXrefsTest, ADrawingAttachingTenThousandXrefs)
{
    LoadVault();
    AcApDocument* flat = Open(L"\\Site\\Flat.dwg");
    ASSERT_NE(nullptr, flat);
    ASSERT_EQ(static_cast<size_t>(kManyXrefs), acadhost::Xrefs(flat).size());

    CheckGetLatest(flat, kVaultXrefs);

    // getxrefver2 on one of them walks from it alone.
    ASSERT_TRUE(acadhost::SetPickfirst(flat, {L"H04320"}));
    acadhost::ClearJournal();
    StepTimer start;
    EXPECT_EQ(L"Enter revision number: 1\n", Run(L"_Quarvel_getxrefver2 1"));
    Report("getxrefver2", start);
    EXPECT_EQ((std::map<std::wstring, int>{{L"X04320", 1}}), XrefCalls(L"acedXrefReload"));
    EXPECT_FALSE(Has(hostile::ReadText(VaultPath(L"\\Many\\X04320.dwg")), L"line 9F"));

    // The context menu and lockxref on one reference.
    ASSERT_TRUE(acadhost::SetPickfirst(flat, {L"H09990"}));
    start = StepTimer();
    EXPECT_FALSE(acadhost::RightClick(L"").items.empty());
    Run(L"_Quarvel_lockxref");
    Report("context menu and lockxref", start);
    EXPECT_TRUE(Has(m_vault->Query(L"file " + VaultPath(L"\\Many\\X09990.dwg")), L"checkedout=yes"));
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(ManyXrefsTest, TenThousandXrefsNestedInOne)
{
    LoadVault();
    AcApDocument* nested = Open(L"\\Site\\Nested.dwg");
    ASSERT_NE(nullptr, nested);
    ASSERT_EQ(static_cast<size_t>(kManyXrefs) + 1, acadhost::Xrefs(nested).size());

    CheckGetLatest(nested, kVaultXrefs + 1);

    // getxrefver2 on the hub: the hub and every xref nested in it unloaded
    // and reloaded once.
    ASSERT_TRUE(acadhost::SetPickfirst(nested, {L"1A"}));
    acadhost::ClearJournal();
    const StepTimer start;
    EXPECT_EQ(L"Enter revision number: 1\n", Run(L"_Quarvel_getxrefver2 1"));
    Report("getxrefver2 of the hub", start);
    const std::map<std::wstring, int> reloaded = XrefCalls(L"acedXrefReload");
    EXPECT_EQ(static_cast<size_t>(kManyXrefs) + 1, reloaded.size());
    for (const auto& name : reloaded)
        EXPECT_EQ(1, name.second) << testing::PrintToString(name.first);
    EXPECT_EQ(reloaded, XrefCalls(L"acedXrefUnload"));
    EXPECT_TRUE(Loaded(nested, L"X09999"));
    EXPECT_TRUE(Boxes().empty());
}

// ------------------------------------------------------------ one file under 50 names

class FiftyNamesTest : public DrawingFixture<testing::Test> {
protected:
    static std::wstring Name(int n) { return L"Plan" + Number(n, 2); }

    // \Site\Host.dwg attaches \Details\Plan.dwg (stale, attaching Door) under
    // the names Plan00 ... Plan49, each through a reference P00 ... P49; every
    // tenth name spells the path in other letters.
    void SetUp() override
    {
        DrawingFixture<testing::Test>::SetUp();
        std::wstring host = L"drawing 1\n";
        for (int n = 0; n < 50; ++n)
            host += L"xref " + Name(n) + (n % 10 == 9 ? L" ..\\DETAILS\\plan.DWG\n" : L" ..\\Details\\Plan.dwg\n");
        for (int n = 0; n < 50; ++n)
            host += L"insert P" + Number(n, 2) + L" " + Name(n) + L" in layout Model\n";
        m_vault->Load(L"client readonly=no\nvault Works root=" + hostile::VaultWord(kVaultRoot) + L"\n" +
                      VaultFile(L"\\Site\\Host.dwg", host, false) +
                      VaultFile(L"\\Details\\Plan.dwg", L"drawing 1\nxref Door Parts\\Door.dwg\n", true) +
                      VaultFile(L"\\Details\\Parts\\Door.dwg", L"drawing 1\n", false));
        m_host = acadhost::OpenDrawing(VaultPath(L"\\Site\\Host.dwg").c_str());
        ASSERT_NE(nullptr, m_host);
        m_vault->ClearJournal();
        acadhost::ClearJournal();
    }

    AcApDocument* m_host = nullptr;
};

TEST_F(FiftyNamesTest, TheFileIsAskedForOncePerSpellingAndFetchedOnce)
{
    // Nested once: one Door block, with the 50 names as its parents.
    size_t doors = 0;
    for (const acadhost::XrefInfo& xref : acadhost::Xrefs(m_host))
        doors += xref.blockName == L"Door" ? 1 : 0;
    EXPECT_EQ(1u, doors);

    EXPECT_EQ(L"", Run(L"_Quarvel_getlatestxrefs"));
    // Two spellings of Plan.dwg, each asked once; Door once.
    ASSERT_EQ(1u, Batches().size());
    EXPECT_EQ((std::map<std::wstring, int>{{L"Door.dwg", 1}, {L"Plan.dwg", 1}, {L"plan.DWG", 1}}),
              PoppedFiles(Batches().front()));
    // Fetched once, through the spelling of the name met last (Plan49).
    EXPECT_EQ(std::vector<std::wstring>{VaultPath(L"\\DETAILS\\plan.DWG")}, CopiedTo());
    EXPECT_TRUE(Has(hostile::ReadText(VaultPath(L"\\Details\\Plan.dwg")), L"line 9F"));
    // Only the name met last in the walk is reloaded; every name stays loaded.
    EXPECT_EQ(1u, HostCalls(L"acedXrefReload").size());
    for (int n = 0; n < 50; ++n)
        EXPECT_TRUE(Loaded(m_host, Name(n))) << n;
}

TEST_F(FiftyNamesTest, CommandsOnTwoNamesOfOneFile)
{
    // lockxref on two names of the file: one check-out, the second finds it held.
    ASSERT_TRUE(acadhost::SetPickfirst(m_host, {L"P03", L"P19"}));
    Run(L"_Quarvel_lockxref");
    EXPECT_EQ(1u, VaultCalls(L"IVaultDocument.CheckOut").size());

    // getxrefver2 walks from the chosen name only: it and Door.
    ASSERT_TRUE(acadhost::SetPickfirst(m_host, {L"P07"}));
    acadhost::ClearJournal();
    Run(L"_Quarvel_getxrefver2 2");
    EXPECT_EQ((std::vector<std::wstring>{L"acedXrefReload(Door, true, null)", L"acedXrefReload(Plan07, true, null)"}),
              HostCalls(L"acedXrefReload"));
    EXPECT_TRUE(Has(hostile::ReadText(VaultPath(L"\\Details\\Plan.dwg")), L"line 9F"));

    // editxref under one name opens the file; under another it is already open.
    ASSERT_TRUE(acadhost::SetPickfirst(m_host, {L"P11"}));
    const size_t drawings = acadhost::Drawings().size();
    Run(L"_Quarvel_editxref");
    ASSERT_EQ(drawings + 1, acadhost::Drawings().size());
    acadhost::ActivateDrawing(m_host);
    ASSERT_TRUE(acadhost::SetPickfirst(m_host, {L"P12"}));
    EXPECT_EQ(L"An instance of this Xref is already open for editing.", Run(L"_Quarvel_editxref"));
    EXPECT_EQ(drawings + 1, acadhost::Drawings().size());
    EXPECT_FALSE(Loaded(m_host, L"Plan11"));
    EXPECT_TRUE(Loaded(m_host, L"Plan12"));
    EXPECT_TRUE(Boxes().empty());
}

} // namespace
