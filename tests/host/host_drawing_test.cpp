// Drawing files of the stand-in host: what a file holds once opened, the
// nested xrefs read from the xrefs' own files, errors, and saving.
#include <gmock/gmock.h>
#include <fstream>
#include <sstream>
#include "host_drawing.h"
#include "host_test_support.h"

using namespace hosttest;
using acadhost::detail::BlockData;
using acadhost::detail::DatabaseData;
using acadhost::detail::EntityData;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Each line is a keyword followed by words, and "#" lines are skipped. A quoted word may hold
// blanks, a doubled quote inside it stands for one quote, and "" is an empty word. The content is
// shared by the open and the save test: three layouts, TITLE with attribute definitions, XR2
// unloaded, and entities placed in layouts and in a block.
const char kRichDrawing[] =
    "# a drawing with one of everything\n"
    "drawing 1\n"
    "layout Model\n"
    "layout Layout1\n"
    "layout \"Sheet 2\"\n"
    "active Layout1\n"
    "block TITLE attdefs\n"
    "block FRAME\n"
    "xref XR1 \"sub dir\\part a.dwg\"\n"
    "xref XR2 C:\\elsewhere\\b.dwg unloaded\n"
    "insert 1A TITLE in layout Model\n"
    "attrib DRAWNO A-100\n"
    "attrib NOTE \"say \"\"hi\"\"\"\n"
    "attrib EMPTY \"\"\n"
    "insert 1B TITLE in layout \"Sheet 2\"\n"
    "insert 1C TITLE in block FRAME\n"
    "insert 1D XR1 in layout Model\n"
    "line 1E in layout Layout1\n";

class DrawingFileTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        m_folder = std::wstring(temp) + L"standin_host_drawings\\";
        CreateDirectoryW(m_folder.c_str(), nullptr);
        // The xrefs subfolder holds the attached files used by the nested xref test.
        CreateDirectoryW((m_folder + L"xrefs").c_str(), nullptr);
    }

    std::wstring Write(const std::wstring& name, const std::string& content)
    {
        std::wstring path = m_folder + name;
        // The path is narrowed per character as in the documents test, and binary mode keeps
        // single-byte line ends.
        std::ofstream(std::string(path.begin(), path.end()).c_str(), std::ios::binary) << content;
        return path;
    }

    static std::string Read(const std::wstring& path)
    {
        std::ifstream in(std::string(path.begin(), path.end()).c_str(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    static DatabaseData& Data(AcApDocument* document) { return *document->database()->standinData(); }

    // A linear search by exact, case-sensitive name that returns null when no block matches.
    static const BlockData* Block(DatabaseData& data, const std::wstring& name)
    {
        for (const BlockData& block : data.blocks)
            if (block.name == name)
                return &block;
        return nullptr;
    }

    // Each child id is resolved to a name by scanning every block. Names follow the order of
    // xrefChildren, and an id that matches no block adds nothing.
    static std::vector<std::wstring> ChildNames(DatabaseData& data, const BlockData* xref)
    {
        std::vector<std::wstring> names;
        for (AcDbObjectId id : xref->xrefChildren)
            for (const BlockData& block : data.blocks)
                if (block.id == id)
                    names.push_back(block.name);
        return names;
    }

    std::wstring m_folder;
};

} // namespace

TEST_F(DrawingFileTest, OpeningReadsLayoutsBlocksXrefsReferencesAndAttributes)
{
    AcApDocument* document = acadhost::OpenDrawing(Write(L"rich.dwg", kRichDrawing).c_str());
    // On failure the command line text is printed, since it holds the parse error.
    ASSERT_NE(document, nullptr) << std::wstring(acadhost::CommandLineText()).c_str();
    DatabaseData& data = Data(document);

    ASSERT_EQ(data.layouts.size(), 3u);
    EXPECT_EQ(data.layouts[0].name, L"Model");
    EXPECT_EQ(data.layouts[2].name, L"Sheet 2");
    EXPECT_EQ(data.activeLayout, L"Layout1");
    // Model space is the block *Model_Space, and it is linked both ways with the first layout.
    const BlockData* model = Block(data, L"*Model_Space");
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->layout, data.layouts[0].id);
    EXPECT_EQ(data.layouts[0].block, model->id);
    // The "Sheet 2" layout owns the block *Paper_Space0, which the objects test also reports as
    // the owner of 1B.
    EXPECT_NE(Block(data, L"*Paper_Space0"), nullptr);   // the second paper space

    const BlockData* title = Block(data, L"TITLE");
    const BlockData* frame = Block(data, L"FRAME");
    const BlockData* xr1 = Block(data, L"XR1");
    const BlockData* xr2 = Block(data, L"XR2");
    ASSERT_TRUE(title && frame && xr1 && xr2);
    EXPECT_TRUE(title->hasAttributeDefinitions);
    EXPECT_FALSE(frame->hasAttributeDefinitions);
    // FRAME is an ordinary block, so its layout id is null.
    EXPECT_TRUE(frame->layout.isNull());
    EXPECT_TRUE(xr1->isXref);
    EXPECT_EQ(xr1->xrefPath, L"sub dir\\part a.dwg");
    EXPECT_TRUE(xr1->xrefLoaded);
    EXPECT_FALSE(xr2->xrefLoaded);
    EXPECT_FALSE(title->isXref);

    // Only inserts and lines count as entities; attrib lines become attributes of the preceding
    // insert.
    ASSERT_EQ(data.entities.size(), 5u);
    const EntityData& first = data.entities[0];
    EXPECT_EQ(first.handle, L"1A");
    EXPECT_EQ(first.kind, L"insert");
    EXPECT_EQ(first.owner, model->id);
    EXPECT_EQ(first.block, title->id);
    ASSERT_EQ(first.attributes.size(), 3u);
    EXPECT_EQ(first.attributes[0].tag, L"DRAWNO");
    EXPECT_EQ(first.attributes[0].text, L"A-100");
    // The doubled quotes in the file are read back as single quotes.
    EXPECT_EQ(first.attributes[1].text, L"say \"hi\"");
    EXPECT_EQ(first.attributes[2].text, L"");
    EXPECT_EQ(data.entities[2].owner, frame->id);   // nested in a block definition
    EXPECT_EQ(data.entities[3].block, xr1->id);
    EXPECT_EQ(data.entities[4].kind, L"line");
    // Reading a file leaves the drawing unmodified.
    EXPECT_EQ(data.dbmod, 0);
}

TEST_F(DrawingFileTest, NestedXrefsComeFromTheXrefsOwnFiles)
{
    // host -> A, B (top level); A -> C; B -> C (two parents); C -> A (a cycle,
    // left out); C -> D unloaded; host -> M whose file is missing.
    Write(L"xrefs\\a.dwg", "drawing 1\nxref C c.dwg\n");
    Write(L"xrefs\\b.dwg", "drawing 1\nxref C c.dwg\n");
    Write(L"xrefs\\c.dwg", "drawing 1\nxref A a.dwg\nxref D d.dwg unloaded\n");
    Write(L"xrefs\\d.dwg", "drawing 1\n");
    std::wstring host = Write(L"host.dwg", "drawing 1\nxref A xrefs\\a.dwg\nxref B \"" +
                                               std::string(m_folder.begin(), m_folder.end()) +
                                               "xrefs\\b.dwg\"\nxref M xrefs\\missing.dwg\n");
    AcApDocument* document = acadhost::OpenDrawing(host.c_str());
    ASSERT_NE(document, nullptr);
    DatabaseData& data = Data(document);

    const BlockData* a = Block(data, L"A");
    const BlockData* c = Block(data, L"C");
    const BlockData* d = Block(data, L"D");
    const BlockData* m = Block(data, L"M");
    ASSERT_TRUE(a && c && d && m);
    // A is attached by the host drawing itself, so it is not nested.
    EXPECT_FALSE(a->xrefNested);
    EXPECT_TRUE(c->xrefNested);
    // The stored path is resolved against the folder of the file that attaches the xref, not
    // against the folder of the host drawing.
    EXPECT_EQ(c->xrefPath, L"c.dwg");   // as the attaching drawing stores it
    EXPECT_EQ(c->xrefResolvedPath, m_folder + L"xrefs\\c.dwg");
    EXPECT_THAT(ChildNames(data, a), ElementsAre(L"C"));
    EXPECT_THAT(ChildNames(data, Block(data, L"B")), ElementsAre(L"C"));
    // C is listed once even though A and B both attach it. Its C -> A link would close a cycle and
    // is left out, which leaves D as C's only child.
    EXPECT_THAT(ChildNames(data, c), ElementsAre(L"D"));
    EXPECT_FALSE(d->xrefLoaded);
    // The M block exists, but with no file there is neither a resolved path nor any child.
    EXPECT_TRUE(m->xrefResolvedPath.empty());
    EXPECT_TRUE(m->xrefChildren.empty());

    // Saving writes the drawing's own attachments only.
    std::wstring copy = m_folder + L"host-copy.dwg";
    ASSERT_TRUE(acadhost::SaveDrawing(document, copy.c_str()));
    // Nested xrefs are not written; only the host drawing's own xref lines are.
    EXPECT_THAT(Read(copy), Not(HasSubstr("xref C")));
    EXPECT_THAT(Read(copy), HasSubstr("xref A xrefs\\a.dwg\n"));
}

TEST_F(DrawingFileTest, FilesThatAreNoDrawingsOfThisHostAreRefusedWithTheLine)
{
    struct Case {
        const char* content;
        const wchar_t* message;
    } cases[] = {
        {"", L"not a drawing file of this host"},
        {"DWG binary\n", L"line 1: not a drawing file of this host"},
        {"drawing 1\nbox 1A in layout Model\n", L"line 2: unknown keyword box"},
        {"drawing 1\nxrefcycles always\n", L"line 2: usage: xrefcycles kept"},
        {"drawing 1\nattrib TAG x\n", L"line 2: attrib must follow an insert"},
        {"drawing 1\ninsert 1A NOBLOCK in layout Model\n", L"line 2: no block NOBLOCK"},
        {"drawing 1\nline 1A in layout Model\nline 1a in layout Model\n", L"line 3: handle 1a is used twice"},
        {"drawing 1\nblock \"OPEN\n", L"line 2: a quoted word is not closed"},
        {"drawing 1\nactive Sheet9\n", L"the active layout Sheet9 is not defined"},
        {"drawing 1\nline 1A in block NOWHERE\n", L"line 2: no block definition NOWHERE"},
    };
    // The running index gives each case its own file name.
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        acadhost::ClearCommandLine();
        std::wstring path = Write(L"bad" + std::to_wstring(index++) + L".dwg", c.content);
        EXPECT_EQ(acadhost::OpenDrawing(path.c_str()), nullptr);
        EXPECT_THAT(acadhost::CommandLineText(), HasSubstr(L"Cannot open " + path + L": " + c.message));
    }
    // Failed opens add no documents.
    EXPECT_EQ(acDocManagerPtr()->documentCount(), 1);   // only Drawing1
}

TEST_F(DrawingFileTest, SavingWritesTheFormatBackSoThatItReadsTheSame)
{
    AcApDocument* document = acadhost::OpenDrawing(Write(L"rich.dwg", kRichDrawing).c_str());
    ASSERT_NE(document, nullptr);
    Data(document).entities[4].erased = true;   // erased objects are not written
    std::wstring copy = m_folder + L"rich-copy.dwg";
    ASSERT_TRUE(acadhost::SaveDrawing(document, copy.c_str()));
    EXPECT_EQ(Read(copy),
              "# Drawing of the stand-in host\n"
              "drawing 1\n"
              "layout Model\n"
              "layout Layout1\n"
              "layout \"Sheet 2\"\n"
              "active Layout1\n"
              "block TITLE attdefs\n"
              "block FRAME\n"
              "xref XR1 \"sub dir\\part a.dwg\"\n"
              "xref XR2 C:\\elsewhere\\b.dwg unloaded\n"
              "insert 1A TITLE in layout Model\n"
              "attrib DRAWNO A-100\n"
              "attrib NOTE \"say \"\"hi\"\"\"\n"
              "attrib EMPTY \"\"\n"
              "insert 1B TITLE in layout \"Sheet 2\"\n"
              "insert 1C TITLE in block FRAME\n"
              "insert 1D XR1 in layout Model\n");

    // A never-saved drawing saves as the default drawing of the host.
    AcApDocument* fresh = acadhost::NewDrawing();
    std::wstring named = m_folder + L"fresh.dwg";
    ASSERT_TRUE(acadhost::SaveDrawing(fresh, named.c_str()));
    AcApDocument* reopened = acadhost::OpenDrawing(named.c_str());
    ASSERT_NE(reopened, nullptr);
    ASSERT_EQ(Data(reopened).layouts.size(), 3u);
    EXPECT_EQ(Data(reopened).layouts[1].name, L"Layout1");
    // The default drawing has three layouts with Layout1 second, and Model is active.
    EXPECT_EQ(Data(reopened).activeLayout, L"Model");
}
