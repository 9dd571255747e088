// Object model of the stand-in host: opening objects by id with their open
// modes, the block table and its records, references and their attributes,
// layouts; the xref graph, unloading and reloading xrefs; the document lock.
#include <gmock/gmock.h>
#include <fstream>
#include <functional>
#include <sstream>
#include "host_test_support.h"

using namespace hosttest;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
using ::testing::UnorderedElementsAreArray;

namespace {

// BASE resolves to xrefs\base.dwg, which SetUp writes. REV is empty, 1B sits in "Sheet 2", 1C lies
// inside FRAME, and 1E is a line in model space.
const char kTitleSheet[] =
    "drawing 1\n"
    "layout Model\nlayout Layout1\nlayout \"Sheet 2\"\n"
    "active Layout1\n"
    "block TITLE attdefs\n"
    "block FRAME\n"
    "xref BASE xrefs\\base.dwg\n"
    "insert 1A TITLE in layout Model\n"
    "attrib DRAWNO A-100\nattrib REV \"\"\n"
    "insert 1B TITLE in layout \"Sheet 2\"\n"
    "attrib DRAWNO A-100\n"
    "insert 1C TITLE in block FRAME\n"
    "insert 1D BASE in layout Model\n"
    "line 1E in layout Model\n";

// Gives "?" when the record is null or getName fails. The name is copied into a std::wstring, so
// it stays usable after the record is closed.
std::wstring Name(AcDbBlockTableRecord* record)
{
    const wchar_t* name = nullptr;
    return record && record->getName(name) == Acad::eOk ? std::wstring(name) : L"?";
}

// Names the host gave each xref graph node's children, "PARENT>CHILD".
std::vector<std::wstring> Edges(const AcDbXrefGraph& graph)
{
    // Node 0 is the root and is labelled ROOT instead of its file name. There is one string per
    // outgoing link, so a child with three parents yields three strings.
    std::vector<std::wstring> edges;
    for (int i = 0; i < graph.numNodes(); ++i)
        for (int j = 0; j < graph.xrefNode(i)->numOut(); ++j)
            edges.push_back(std::wstring(i == 0 ? L"ROOT" : graph.xrefNode(i)->name()) + L">" +
                            graph.xrefNode(i)->out(j)->name());
    return edges;
}

class ObjectModelTest : public DrawingFolderTest {
protected:
    ObjectModelTest() : DrawingFolderTest(L"standin_host_objects") {}
    void SetUp() override
    {
        DrawingFolderTest::SetUp();
        // This file exists for every test here, so BASE resolves in each drawing opened from
        // kTitleSheet.
        Write(L"xrefs\\base.dwg", "drawing 1\n");
    }
    void TearDown() override
    {
        // Each test must close every object it opened; on failure the objects still open are
        // printed.
        EXPECT_EQ(acadhost::OpenObjectCount(), 0) << ::testing::PrintToString(acadhost::OpenObjects());
        DrawingFolderTest::TearDown();
    }
    AcDbObjectId Id(AcApDocument* document, const wchar_t* blockName)
    {
        return acadhost::BlockId(document, blockName);
    }
};

TEST_F(ObjectModelTest, RecordsReferencesAndLayoutsReadAsTheDrawingHoldsThem)
{
    AcApDocument* document = Open(L"sheet.dwg", kTitleSheet);
    ASSERT_NE(document, nullptr);

    AcDbBlockTable* table = nullptr;
    ASSERT_EQ(document->database()->getSymbolTable(table, AcDb::kForRead), Acad::eOk);
    AcDbObjectId title, missing;
    // The block table lookup ignores case.
    EXPECT_EQ(table->getIdAt(L"title", title), Acad::eOk);   // ignoring case
    EXPECT_EQ(title, Id(document, L"TITLE"));
    // A failed lookup leaves the id null.
    EXPECT_NE(table->getIdAt(L"NOSUCH", missing), Acad::eOk);
    EXPECT_TRUE(missing.isNull());
    EXPECT_EQ(table->close(), Acad::eOk);

    AcDbBlockTableRecord* base = nullptr;
    ASSERT_EQ(acdbOpenObject(base, Id(document, L"BASE"), AcDb::kForRead), Acad::eOk);
    const wchar_t* path = nullptr;
    base->pathName(path);
    // pathName returns the path as the file stores it, not the resolved one.
    EXPECT_EQ(std::wstring(path), L"xrefs\\base.dwg");   // as stored
    EXPECT_TRUE(base->isFromExternalReference());
    EXPECT_FALSE(base->isUnloaded());
    base->close();

    // Every reference of TITLE, in layouts and in a block definition, with
    // its owner and the owner's layout.
    AcDbBlockTableRecord* record = nullptr;
    ASSERT_EQ(acdbOpenObject(record, title, AcDb::kForRead), Acad::eOk);
    EXPECT_TRUE(record->hasAttributeDefinitions());
    EXPECT_FALSE(record->isFromExternalReference());
    AcDbBlockReferenceIdIterator* references = nullptr;
    ASSERT_EQ(record->newBlockReferenceIdIterator(references), Acad::eOk);
    std::vector<std::wstring> seen;
    for (references->start(); !references->done(); references->step()) {
        AcDbBlockReference* reference = nullptr;
        // The references can be opened for write while TITLE's record is open for read, since they
        // are different objects.
        ASSERT_EQ(references->getBlockReference(reference, AcDb::kForWrite), Acad::eOk);
        EXPECT_EQ(reference->blockTableRecord(), title);
        AcDbObject* owner = nullptr;
        ASSERT_EQ(acdbOpenObject(owner, reference->ownerId(), AcDb::kForRead), Acad::eOk);
        std::wstring where = Name(static_cast<AcDbBlockTableRecord*>(owner));
        ASSERT_TRUE(owner->isA()->isDerivedFrom(AcDbBlockTableRecord::desc()));
        AcDbObjectId layoutId = static_cast<AcDbBlockTableRecord*>(owner)->getLayoutId();
        owner->close();
        AcDbLayout* layout = nullptr;
        // FRAME has no layout, so this open fails and 1C is reported without " in".
        if (acdbOpenObject(layout, layoutId, AcDb::kForRead) == Acad::eOk) {
            wchar_t* name = nullptr;
            layout->getLayoutName(name);
            where += L" in " + std::wstring(name);
            // acutDelBuffer frees the name and sets the pointer to null.
            acutDelBuffer(name);
            EXPECT_EQ(name, nullptr);
            layout->close();
        }
        seen.push_back(acadhost::EntityHandle(reference->objectId()) + L" " + where);
        reference->close();
    }
    // The caller owns the iterator and must delete it.
    delete references;
    record->close();
    EXPECT_THAT(seen, ElementsAre(L"1A *Model_Space in Model", L"1B *Paper_Space0 in Sheet 2", L"1C FRAME"));

    const wchar_t* active = acdbHostApplicationServices()->layoutManager()->findActiveLayout(true);
    ASSERT_NE(active, nullptr);
    EXPECT_EQ(std::wstring(active), L"Layout1");
    // The layout name matches without regard to case, and the active name comes back in the stored
    // case.
    ASSERT_TRUE(acadhost::SetActiveLayout(document, L"model"));
    EXPECT_EQ(std::wstring(acdbHostApplicationServices()->layoutManager()->findActiveLayout(true)), L"Model");
    EXPECT_EQ(acdbHostApplicationServices()->layoutManager()->findActiveLayout(false), nullptr);
}

// What a benchmark reads to split its times: the ticks spent inside the
// timed entry points, each outermost call counted once.
TEST_F(ObjectModelTest, TimeInsideTheHostCountsEachTimedCallOnce)
{
    AcApDocument* document = Open(L"sheet.dwg", kTitleSheet);
    ASSERT_NE(document, nullptr);
    const AcDbObjectId base = Id(document, L"BASE");

    // Snapshots are taken before and after, so only the differences are checked and earlier calls
    // do not count.
    const acadhost::InsideHostTime before = acadhost::TimeInsideHost();
    AcDbBlockTableRecord* record = nullptr;
    ASSERT_EQ(acdbOpenObject(record, base, AcDb::kForRead), Acad::eOk);
    const wchar_t* path = nullptr;
    record->pathName(path);
    record->close();
    const acadhost::InsideHostTime after = acadhost::TimeInsideHost();
    // The open, pathName and close each add one call.
    EXPECT_EQ(after.calls - before.calls, 3u);   // open, pathName, close
    EXPECT_GT(after.ticks, before.ticks);

    // The graph's own reset inside acedGetCurDwgXrefGraph counts with it.
    AcDbXrefGraph graph;
    ASSERT_EQ(acedGetCurDwgXrefGraph(graph, true), Acad::eOk);
    // The graph's reset runs inside the outermost timed call, so the whole request counts as one
    // call.
    EXPECT_EQ(acadhost::TimeInsideHost().calls - after.calls, 1u);
}

TEST_F(ObjectModelTest, OpenModesClassesAndIdsAreCheckedAsTheHostDoes)
{
    AcApDocument* document = Open(L"sheet.dwg", kTitleSheet);
    ASSERT_NE(document, nullptr);
    AcDbObjectId title = Id(document, L"TITLE");
    AcDbObjectId line = acadhost::EntityId(document, L"1E");

    struct Case {
        const char* what;
        std::function<Acad::ErrorStatus()> open;
        Acad::ErrorStatus expected;
    };
    AcDbBlockTableRecord* reader1 = nullptr;
    AcDbBlockTableRecord* reader2 = nullptr;
    // reader1 holds TITLE open for read before the cases run, which is why a second read succeeds
    // and a write open fails.
    ASSERT_EQ(acdbOpenObject(reader1, title, AcDb::kForRead), Acad::eOk);
    AcDbBlockTableRecord* writer = nullptr;
    AcDbBlockReference* notAReference = nullptr;
    AcDbObject* any = nullptr;
    const Case cases[] = {
        {"a second read open", [&] { return acdbOpenObject(reader2, title, AcDb::kForRead); }, Acad::eOk},
        {"a write open of an object open for read",
         [&] { return acdbOpenObject(writer, title, AcDb::kForWrite); }, Acad::eWasOpenForRead},
        {"a typed open of another class",
         [&] { return acdbOpenObject(notAReference, line, AcDb::kForRead); }, Acad::eNotThatKindOfClass},
        {"a null id", [&] { return acdbOpenObject(any, AcDbObjectId(), AcDb::kForRead); }, Acad::eNullObjectId},
        {"an id of no object", [&] { return acdbOpenObject(any, AcDbObjectId(1), AcDb::kForRead); },
         Acad::eKeyNotFound},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.open(), c.expected) << c.what;
    EXPECT_EQ(writer, nullptr);
    EXPECT_EQ(notAReference, nullptr);
    // Only the two read opens are outstanding.
    EXPECT_EQ(acadhost::OpenObjectCount(), 2);
    reader1->close();
    reader2->close();

    // Open for write, it refuses readers until closed (deleting it ends the open too).
    ASSERT_EQ(acdbOpenObject(writer, title, AcDb::kForWrite), Acad::eOk);
    // A write open refuses readers.
    EXPECT_EQ(acdbOpenObject(reader1, title, AcDb::kForRead), Acad::eWasOpenForWrite);
    writer->close();
    ASSERT_EQ(acdbOpenObject(writer, title, AcDb::kForWrite), Acad::eOk);
    // Deleting the object ends its write open, so the read that follows succeeds.
    delete writer;
    ASSERT_EQ(acdbOpenObject(reader1, title, AcDb::kForRead), Acad::eOk);
    reader1->close();
    // An untyped open accepts any class: the line is an entity but not a block reference.
    ASSERT_EQ(acdbOpenObject(any, line, AcDb::kForRead), Acad::eOk);   // untyped
    EXPECT_TRUE(any->isA()->isDerivedFrom(AcDbEntity::desc()));
    EXPECT_FALSE(any->isA()->isDerivedFrom(AcDbBlockReference::desc()));
    any->close();

    // The same file opened again gets new ids; the closed drawing's open nothing.
    std::wstring path = document->fileName();
    ASSERT_TRUE(acadhost::CloseDrawing(document));
    AcApDocument* again = acadhost::OpenDrawing(path.c_str());
    ASSERT_NE(again, nullptr);
    // Reopening the same file gives new ids, and the old id then finds nothing.
    EXPECT_NE(Id(again, L"TITLE"), title);
    EXPECT_EQ(acdbOpenObject(reader1, title, AcDb::kForRead), Acad::eKeyNotFound);
}

TEST_F(ObjectModelTest, AttributesWrittenThroughTheModelAreSavedAndMarkTheDrawingChanged)
{
    AcApDocument* document = Open(L"sheet.dwg", kTitleSheet);
    ASSERT_NE(document, nullptr);
    AcDbBlockReference* reference = nullptr;
    ASSERT_EQ(acdbOpenObject(reference, acadhost::EntityId(document, L"1A"), AcDb::kForWrite), Acad::eOk);
    AcDbObjectIterator* attributes = reference->attributeIterator();
    ASSERT_NE(attributes, nullptr);
    std::vector<std::wstring> tags;
    for (attributes->start(); !attributes->done(); attributes->step()) {
        AcDbAttribute* attribute = nullptr;
        // Attributes are opened through their owning reference, here for write.
        ASSERT_EQ(reference->openAttribute(attribute, attributes->objectId(), AcDb::kForWrite), Acad::eOk);
        wchar_t* tag = attribute->tag();
        tags.push_back(tag);
        if (std::wstring(tag) == L"REV") {
            EXPECT_EQ(attribute->setTextString(L"C \"final\""), Acad::eOk);
            // Both calls succeed on an attribute open for write.
            EXPECT_EQ(attribute->adjustAlignment(document->database()), Acad::eOk);
        }
        acutDelBuffer(tag);
        attribute->close();
    }
    delete attributes;
    // An attribute of another reference is not opened through this one.
    AcDbObjectIterator* others = nullptr;
    AcDbBlockReference* other = nullptr;
    ASSERT_EQ(acdbOpenObject(other, acadhost::EntityId(document, L"1B"), AcDb::kForRead), Acad::eOk);
    others = other->attributeIterator();
    AcDbAttribute* foreign = nullptr;
    // An attribute that belongs to 1B is refused through 1A.
    EXPECT_NE(reference->openAttribute(foreign, others->objectId(), AcDb::kForRead), Acad::eOk);
    delete others;
    other->close();
    reference->close();

    EXPECT_THAT(tags, ElementsAre(L"DRAWNO", L"REV"));
    // The attribute write marks the drawing changed.
    EXPECT_EQ(acadhost::DrawingDbmod(document), 1);
    // A read open may not write.
    AcDbAttribute* readOnly = nullptr;
    ASSERT_EQ(acdbOpenObject(reference, acadhost::EntityId(document, L"1A"), AcDb::kForRead), Acad::eOk);
    attributes = reference->attributeIterator();
    ASSERT_EQ(reference->openAttribute(readOnly, attributes->objectId(), AcDb::kForRead), Acad::eOk);
    // An attribute opened for read refuses to change its text.
    EXPECT_EQ(readOnly->setTextString(L"X"), Acad::eNotOpenForWrite);
    readOnly->close();
    delete attributes;
    reference->close();

    ASSERT_TRUE(acadhost::SaveDrawing(document));
    std::ifstream in(std::string(m_folder.begin(), m_folder.end()) + "sheet.dwg", std::ios::binary);
    std::stringstream saved;
    saved << in.rdbuf();
    // When saved, the new REV text has its quotes doubled inside a quoted word.
    EXPECT_THAT(saved.str(), HasSubstr("insert 1A TITLE in layout Model\nattrib DRAWNO A-100\n"
                                       "attrib REV \"C \"\"final\"\"\"\n"));
}

class XrefTest : public ObjectModelTest {};

TEST_F(XrefTest, TheGraphHasTheDrawingFirstSharedChildrenOnceAndNoCycle)
{
    // ROOT -> A, B, A2 (A's file in other letter case); A, B and A2 -> C;
    // C -> A (a cycle, left out); C -> D.
    Write(L"xrefs\\a.dwg", "drawing 1\nxref C c.dwg\n");
    Write(L"xrefs\\b.dwg", "drawing 1\nxref C c.dwg\n");
    Write(L"xrefs\\c.dwg", "drawing 1\nxref A a.dwg\nxref D d.dwg\n");
    Write(L"xrefs\\d.dwg", "drawing 1\n");
    AcApDocument* document =
        Open(L"host.dwg", "drawing 1\nxref A xrefs\\a.dwg\nxref B xrefs\\B.DWG\nxref A2 XREFS\\A.DWG\n");
    ASSERT_NE(document, nullptr);

    AcDbXrefGraph graph;
    ASSERT_EQ(acedGetCurDwgXrefGraph(graph, true), Acad::eOk);
    ASSERT_EQ(graph.numNodes(), 6);
    EXPECT_EQ(graph.rootNode(), graph.xrefNode(0));
    EXPECT_EQ(std::wstring(graph.rootNode()->name()), L"host.dwg");
    EXPECT_TRUE(graph.rootNode()->btrId().isNull());
    EXPECT_THAT(Edges(graph),
                UnorderedElementsAre(L"ROOT>A", L"ROOT>B", L"ROOT>A2", L"A>C", L"B>C", L"A2>C", L"C>D"));
    // C has three parents, and node lookup by name ignores case.
    EXPECT_EQ(graph.xrefNode(L"c")->numIn(), 3);
    EXPECT_EQ(graph.xrefNode(L"C")->btrId(), Id(document, L"C"));
    // D hangs under C, so it is nested.
    EXPECT_TRUE(graph.xrefNode(L"D")->isNested());

    // A drawing that attaches itself and a pair attaching each other.
    Write(L"self.dwg", "drawing 1\nxref SELF self.dwg\nxref P xrefs\\p.dwg\n");
    Write(L"xrefs\\p.dwg", "drawing 1\nxref Q q.dwg\n");
    Write(L"xrefs\\q.dwg", "drawing 1\nxref P p.dwg\n");
    // When the drawing attaches itself, SELF is not followed, and the Q -> P link back is left
    // out.
    ASSERT_NE(acadhost::OpenDrawing((m_folder + L"self.dwg").c_str()), nullptr);
    ASSERT_EQ(acedGetCurDwgXrefGraph(graph), Acad::eOk);
    EXPECT_THAT(Edges(graph), UnorderedElementsAre(L"ROOT>SELF", L"ROOT>P", L"P>Q"));
}

TEST_F(XrefTest, KeptCyclesGiveTheGraphTheEdgeThatClosesThem)
{
    // The scene of the test above: C -> A now closes a cycle in the graph.
    acadhost::SetXrefCyclesKept(true);
    Write(L"xrefs\\a.dwg", "drawing 1\nxref C c.dwg\n");
    Write(L"xrefs\\b.dwg", "drawing 1\nxref C c.dwg\n");
    Write(L"xrefs\\c.dwg", "drawing 1\nxref A a.dwg\nxref D d.dwg\n");
    Write(L"xrefs\\d.dwg", "drawing 1\n");
    ASSERT_NE(Open(L"host.dwg", "drawing 1\nxref A xrefs\\a.dwg\nxref B xrefs\\B.DWG\nxref A2 XREFS\\A.DWG\n"),
              nullptr);
    AcDbXrefGraph graph;
    ASSERT_EQ(acedGetCurDwgXrefGraph(graph, true), Acad::eOk);
    EXPECT_EQ(graph.numNodes(), 6);   // still one node per block
    EXPECT_THAT(Edges(graph), UnorderedElementsAre(L"ROOT>A", L"ROOT>B", L"ROOT>A2", L"A>C", L"B>C", L"A2>C",
                                                   L"C>A", L"C>D"));
    // A's first parent is the root drawing, so it is not nested even though C also links to it.
    EXPECT_FALSE(graph.xrefNode(L"A")->isNested());   // its first parent is the drawing

    // A drawing that attaches itself (its xref's content is the drawing, which
    // attaches SELF and P) and a pair attaching each other.
    Write(L"self.dwg", "drawing 1\nxref SELF self.dwg\nxref P xrefs\\p.dwg\n");
    Write(L"xrefs\\p.dwg", "drawing 1\nxref Q q.dwg\n");
    Write(L"xrefs\\q.dwg", "drawing 1\nxref P p.dwg\n");
    AcApDocument* self = acadhost::OpenDrawing((m_folder + L"self.dwg").c_str());
    ASSERT_NE(self, nullptr);
    // The self-attached xref's content is the drawing itself, hence SELF>SELF and SELF>P.
    const std::vector<const wchar_t*> cyclic{L"ROOT>SELF", L"ROOT>P", L"SELF>SELF", L"SELF>P", L"P>Q", L"Q>P"};
    ASSERT_EQ(acedGetCurDwgXrefGraph(graph), Acad::eOk);
    EXPECT_THAT(Edges(graph), UnorderedElementsAreArray(cyclic));
    // The drawing has three xref blocks: SELF, P and Q.
    EXPECT_EQ(acadhost::Xrefs(self).size(), 3u);

    // Reloading any xref of a cycle ends and leaves the cycle as it was;
    // unloading P takes P's edges away with Q.
    for (const wchar_t* name : {L"Q", L"P", L"SELF"}) {
        EXPECT_EQ(acedXrefReload(name), Acad::eOk);
        ASSERT_EQ(acedGetCurDwgXrefGraph(graph), Acad::eOk);
        EXPECT_THAT(Edges(graph), UnorderedElementsAreArray(cyclic)) << testing::PrintToString(name);
    }
    // Unloading P removes P>Q, and Q>P goes with it because Q is no longer reached.
    EXPECT_EQ(acedXrefUnload(L"P"), Acad::eOk);
    ASSERT_EQ(acedGetCurDwgXrefGraph(graph), Acad::eOk);
    EXPECT_THAT(Edges(graph), UnorderedElementsAre(L"ROOT>SELF", L"ROOT>P", L"SELF>SELF", L"SELF>P"));

    // With the control off, a drawing asks for its cycles by its own record
    // and keeps it when saved; a drawing without it has none.
    acadhost::SetXrefCyclesKept(false);
    // With the control off, this drawing keeps its cycles through its own "xrefcycles kept" line.
    AcApDocument* ring = Open(L"ring.dwg", "drawing 1\nxrefcycles kept\nxref P xrefs\\p.dwg\n");
    ASSERT_NE(ring, nullptr);
    ASSERT_EQ(acedGetCurDwgXrefGraph(graph), Acad::eOk);
    EXPECT_THAT(Edges(graph), UnorderedElementsAre(L"ROOT>P", L"P>Q", L"Q>P"));
    ASSERT_TRUE(acadhost::SaveDrawing(ring, (m_folder + L"ring-copy.dwg").c_str()));
    std::ifstream in(std::string(m_folder.begin(), m_folder.end()) + "ring-copy.dwg", std::ios::binary);
    std::stringstream saved;
    saved << in.rdbuf();
    // The save writes the record back, right after the active layout line.
    EXPECT_THAT(saved.str(), HasSubstr("active Model\nxrefcycles kept\n"));
    ASSERT_NE(Open(L"plain.dwg", "drawing 1\nxref P xrefs\\p.dwg\n"), nullptr);
    ASSERT_EQ(acedGetCurDwgXrefGraph(graph), Acad::eOk);
    EXPECT_THAT(Edges(graph), UnorderedElementsAre(L"ROOT>P", L"P>Q"));
}

TEST_F(XrefTest, ReloadReadsTheFileAgainSoNewNestedXrefsAppear)
{
    Write(L"xrefs\\a.dwg", "drawing 1\n");
    Write(L"xrefs\\n.dwg", "drawing 1\n");
    AcApDocument* document = Open(L"host.dwg", "drawing 1\nxref A xrefs\\a.dwg\nxref GONE xrefs\\gone.dwg\n");
    ASSERT_NE(document, nullptr);
    AcDbXrefGraph graph;
    ASSERT_EQ(acedGetCurDwgXrefGraph(graph), Acad::eOk);
    EXPECT_THAT(Edges(graph), UnorderedElementsAre(L"ROOT>A", L"ROOT>GONE"));

    // A new version of A attaches N.
    EXPECT_EQ(acedXrefUnload(L"a"), Acad::eOk);
    EXPECT_EQ(acedXrefUnload(L"A"), Acad::eOk);   // again: harmless
    Write(L"xrefs\\a.dwg", "drawing 1\nxref N n.dwg\n");
    ASSERT_EQ(acedGetCurDwgXrefGraph(graph), Acad::eOk);
    // Rewriting the file changes nothing until a reload reads it again.
    EXPECT_THAT(Edges(graph), UnorderedElementsAre(L"ROOT>A", L"ROOT>GONE"));
    EXPECT_EQ(acedXrefReload(L"A"), Acad::eOk);
    ASSERT_EQ(acedGetCurDwgXrefGraph(graph), Acad::eOk);
    // The reload reads A's new file, which now attaches N.
    EXPECT_THAT(Edges(graph), UnorderedElementsAre(L"ROOT>A", L"ROOT>GONE", L"A>N"));
    AcDbBlockTableRecord* nested = nullptr;
    ASSERT_EQ(acdbOpenObject(nested, graph.xrefNode(L"N")->btrId(), AcDb::kForRead), Acad::eOk);
    const wchar_t* path = nullptr;
    nested->pathName(path);
    // The path is kept as A's file stores it.
    EXPECT_EQ(std::wstring(path), L"n.dwg");   // as A's file stores it
    nested->close();

    // Unloading a nested xref's name is harmless, and it reloads against its parent's folder.
    EXPECT_EQ(acedXrefUnload(L"N"), Acad::eOk);
    // N's relative path is resolved against A's folder.
    EXPECT_EQ(acedXrefReload(L"N"), Acad::eOk);
    // A missing file, a name of no xref, a block that is no xref.
    EXPECT_EQ(acedXrefReload(L"GONE"), Acad::eFileNotFound);
    EXPECT_EQ(acedXrefReload(L"NOSUCH"), Acad::eXrefNotFound);
    EXPECT_EQ(acedXrefUnload(L"*Model_Space"), Acad::eXrefNotFound);
    // Unload and reload leave DBMOD as it was.
    EXPECT_EQ(acadhost::DrawingDbmod(document), 0);
    std::vector<acadhost::XrefInfo> xrefs = acadhost::Xrefs(document);
    // The xrefs come in order A, GONE, N; GONE failed to load and N is nested.
    ASSERT_EQ(xrefs.size(), 3u);
    EXPECT_FALSE(xrefs[1].loaded);   // GONE
    EXPECT_TRUE(xrefs[2].nested);
}

TEST_F(XrefTest, GraphAndLockAnswerWhatATestAsksAndTheLockIsReleased)
{
    AcApDocument* document = acDocManagerPtr()->curDocument();
    {
        // The lock is taken on the working database's document.
        AcAxDocLock lock(acdbHostApplicationServices()->workingDatabase());
        EXPECT_EQ(lock.lockStatus(), Acad::eOk);
        // The default constructor locks the working database's document again, bringing the count
        // to 2; leaving the scope releases both locks.
        AcAxDocLock again;   // the working database's document, once more
        EXPECT_EQ(again.lockStatus(), Acad::eOk);
        EXPECT_EQ(acadhost::DocumentLockCount(document), 2);
    }
    EXPECT_EQ(acadhost::DocumentLockCount(document), 0);

    // Each planted fault fails the next call of its kind only.
    acadhost::FailDocLock(Acad::eLockViolation);
    acadhost::FailXrefGraph(Acad::eInvalidInput);
    {
        AcAxDocLock refused;
        EXPECT_EQ(refused.lockStatus(), Acad::eLockViolation);
        // A refused lock adds no count.
        EXPECT_EQ(acadhost::DocumentLockCount(document), 0);
    }
    AcDbXrefGraph graph;
    EXPECT_EQ(acedGetCurDwgXrefGraph(graph), Acad::eInvalidInput);
    // A failed graph request leaves the graph empty.
    EXPECT_TRUE(graph.isEmpty());
    // Each fault is used once.
    {
        AcAxDocLock next;
        EXPECT_EQ(next.lockStatus(), Acad::eOk);
    }
    EXPECT_EQ(acedGetCurDwgXrefGraph(graph), Acad::eOk);

    acadhost::CloseAllDrawings();
    AcAxDocLock none;
    // With no drawing open, both the lock and the graph request return eNoDocument.
    EXPECT_EQ(none.lockStatus(), Acad::eNoDocument);
    EXPECT_EQ(acedGetCurDwgXrefGraph(graph), Acad::eNoDocument);
    // The journal records the lock's construction with the document's title, and its destruction
    // as well.
    EXPECT_THAT(acadhost::Journal(), ::testing::Contains(L"AcAxDocLock(Drawing1.dwg, 0)"));
    EXPECT_THAT(acadhost::Journal(), ::testing::Contains(L"~AcAxDocLock(Drawing1.dwg)"));
}

} // namespace

namespace {

// One host call failed by FailHostCall: the call made, and whether it left
// everything as it was (nothing opened, locked, selected, queued, closed).
struct FailedCall {
    // The name used in SCOPED_TRACE.
    const char* name;
    // The host call's name, as FailHostCall takes it.
    const wchar_t* function;
    // The status the failed call must return.
    int status;
    // Returns the call's status, or -1 when the failed call changed an output it should have left
    // alone.
    std::function<int(AcApDocument*)> call;
    // Checks afterwards that the failed call had no side effect.
    std::function<bool(AcApDocument*)> untouched;
};

std::vector<FailedCall> FailedCalls()
{
    // True only while BASE is still loaded after the failed unload; a drawing without BASE gives
    // false.
    auto loaded = [](AcApDocument* document) {
        for (const acadhost::XrefInfo& xref : acadhost::Xrefs(document))
            if (xref.blockName == L"BASE")
                return xref.loaded;
        return false;
    };
    return {
        {"lock", L"AcAxDocLock", Acad::eLockViolation,
         [](AcApDocument* document) {
             AcAxDocLock lock(document->database());
             // The status is reported only if the refused lock left no lock behind.
             return acadhost::DocumentLockCount(document) == 0 ? static_cast<int>(lock.lockStatus()) : -1;
         },
         [](AcApDocument* document) { return acadhost::DocumentLockCount(document) == 0; }},
        {"graph", L"acedGetCurDwgXrefGraph", Acad::eInvalidInput,
         [](AcApDocument*) {
             AcDbXrefGraph graph;
             const int status = acedGetCurDwgXrefGraph(graph, true);
             // A failed request must leave the graph empty.
             return graph.isEmpty() ? status : -1;
         },
         [](AcApDocument*) { return true; }},
        {"unload", L"acedXrefUnload", Acad::eInvalidInput,
         [](AcApDocument*) { return static_cast<int>(acedXrefUnload(L"BASE", true, nullptr)); }, loaded},
        {"open", L"acdbOpenObject", Acad::eWasOpenForWrite,
         [](AcApDocument* document) {
             AcDbBlockTableRecord* record = nullptr;
             const int status = acdbOpenObject(record, acadhost::BlockId(document, L"TITLE"), AcDb::kForRead);
             // The record is closed only if the call opened it, so a passing call leaves nothing
             // open for TearDown to report.
             if (record)
                 record->close();
             return status;
         },
         [](AcApDocument*) { return acadhost::OpenObjectCount() == 0; }},
        {"block_table", L"AcDbDatabase.getSymbolTable", Acad::eWasOpenForWrite,
         [](AcApDocument* document) {
             AcDbBlockTable* table = nullptr;
             const int status = document->database()->getSymbolTable(table, AcDb::kForRead);
             if (table)
                 table->close();
             return status;
         },
         [](AcApDocument*) { return acadhost::OpenObjectCount() == 0; }},
        {"pickfirst", L"acedSSGet", RTCAN,
         [](AcApDocument*) {
             // The set is prefilled with nonzero values, and the failed call must clear both.
             ads_name set = {1, 1};
             const int status = acedSSGet(L"I", nullptr, nullptr, nullptr, set);
             return set[0] == 0 && set[1] == 0 ? status : -1;
         },
         [](AcApDocument*) { return acadhost::OpenSelectionSetCount() == 0; }},
        {"dbmod", L"acedGetVar", RTERROR,
         [](AcApDocument*) {
             resbuf value{};
             // 77 is a sentinel: the failed read must leave the value as it was.
             value.resval.rint = 77;
             const int status = acedGetVar(L"DBMOD", &value);
             return value.resval.rint == 77 ? status : -1;
         },
         [](AcApDocument*) { return true; }},
        {"command_string", L"sendStringToExecute", Acad::eInvalidInput,
         [](AcApDocument* document) {
             return static_cast<int>(
                 acDocManagerPtr()->sendStringToExecute(document, L"_Test_none ", true, false, true));
         },
         [](AcApDocument*) { return acadhost::QueuedCommandStrings().empty(); }},
        {"close", L"appContextCloseDocument", Acad::eNotApplicable,
         [](AcApDocument* document) { return static_cast<int>(acDocManagerPtr()->appContextCloseDocument(document)); },
         [](AcApDocument* document) { return acadhost::FindDrawing(document->fileName()) == document; }},
        {"reopen", L"appContextOpenDocument", Acad::eFileNotFound,
         [](AcApDocument* document) {
             return static_cast<int>(acDocManagerPtr()->appContextOpenDocument(document->fileName()));
         },
         [](AcApDocument* document) {
             // The failed reopen must leave exactly one open copy of the file.
             size_t copies = 0;
             for (AcApDocument* open : acadhost::Drawings())
                 copies += _wcsicmp(open->fileName(), document->fileName()) == 0;
             return copies == 1;
         }},
    };
}

} // namespace

TEST_F(XrefTest, FailHostCallFailsTheNamedCallOnceAndTheFailedCallDoesNothing)
{
    AcApDocument* document = Open(L"sheet.dwg", kTitleSheet);
    ASSERT_NE(document, nullptr);
    std::vector<std::wstring> notices;
    // Only Info notices beginning "failing " are kept, one for each triggered failure.
    acadhost::SetEventListener([&notices](acadhost::EventKind kind, const std::wstring& text) {
        if (kind == acadhost::EventKind::Info && text.rfind(L"failing ", 0) == 0)
            notices.push_back(text);
    });
    for (const FailedCall& failed : FailedCalls()) {
        SCOPED_TRACE(failed.name);
        notices.clear();
        // Setting the rule leaves exactly one pending failure, which the next call uses up.
        ASSERT_TRUE(acadhost::FailHostCall(failed.function, failed.status));
        EXPECT_EQ(acadhost::PendingHostCallFailures(), 1);
        EXPECT_EQ(failed.call(document), failed.status);
        EXPECT_TRUE(failed.untouched(document));
        EXPECT_EQ(acadhost::PendingHostCallFailures(), 0);
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_THAT(notices[0], HasSubstr(L"with status " + std::to_wstring(failed.status)));
        // The rule is used up: the same call works again (the close is not repeated).
        if (std::wstring(failed.function) != L"appContextCloseDocument") {
            EXPECT_NE(failed.call(document), failed.status);
        }
        // Each round starts from a freshly opened drawing, so what one case did cannot affect the
        // next.
        acadhost::CloseAllDrawings();
        document = Open(L"sheet.dwg", kTitleSheet);
        ASSERT_NE(document, nullptr);
        // Runs anything a passing call queued, such as the command string's second send.
        acadhost::PumpMessages();
    }
    acadhost::SetEventListener(nullptr);
}

TEST_F(XrefTest, FailHostCallCountsSkipsAndTimesAndRefusesWhatCannotFail)
{
    AcApDocument* document = Open(L"sheet.dwg", kTitleSheet);
    ASSERT_NE(document, nullptr);
    // Let one reload pass, then fail two.
    ASSERT_TRUE(acadhost::FailHostCall(L"acedXrefReload", Acad::eFileNotFound, 2, 1));
    EXPECT_EQ(acedXrefReload(L"BASE", true, nullptr), Acad::eOk);
    EXPECT_EQ(acedXrefReload(L"BASE", true, nullptr), Acad::eFileNotFound);
    EXPECT_EQ(acedXrefReload(L"BASE", true, nullptr), Acad::eFileNotFound);
    EXPECT_EQ(acedXrefReload(L"BASE", true, nullptr), Acad::eOk);
    // The failed calls are journaled as every call is.
    int reloads = 0;
    for (const std::wstring& entry : acadhost::Journal())
        reloads += entry == L"acedXrefReload(BASE, true, null)";
    // All four reloads are journaled, the failed ones included.
    EXPECT_EQ(reloads, 4);

    // These rules are refused: a call with no status to fail, an unknown name, a zero status, a
    // zero count, and a negative skip.
    EXPECT_FALSE(acadhost::FailHostCall(L"acedPrompt", Acad::eInvalidInput));   // answers nothing
    EXPECT_FALSE(acadhost::FailHostCall(L"noSuchCall", Acad::eInvalidInput));
    EXPECT_FALSE(acadhost::FailHostCall(L"acedSSGet", 0));
    EXPECT_FALSE(acadhost::FailHostCall(L"acedSSGet", RTERROR, 0));
    EXPECT_FALSE(acadhost::FailHostCall(L"acedSSGet", RTERROR, 1, -1));
    // Refused rules leave nothing pending.
    EXPECT_EQ(acadhost::PendingHostCallFailures(), 0);

    // Start clears what was not used.
    ASSERT_TRUE(acadhost::FailHostCall(L"acedSSGet", RTERROR));
    acadhost::Stop();
    // Restarting the host drops the unused rule.
    acadhost::Start();
    EXPECT_EQ(acadhost::PendingHostCallFailures(), 0);
}
