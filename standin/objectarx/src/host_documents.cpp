// Documents of the stand-in host: the document manager, its reactors, the
// current / active document and the working database, command contexts and
// the command strings queued for documents.
#include "host_internal.h"
#include "host_drawing.h"
#include <shlwapi.h>
#include <algorithm>

namespace acadhost::detail {
namespace {

// The document owns its database and deletes it in its destructor. closePending marks a close that
// closeDocument postponed until the document's command ends.
class HostDocument : public AcApDocument {
public:
    HostDocument(std::wstring fileName, std::wstring title, bool readOnly, AcDbDatabase* database)
        : m_fileName(std::move(fileName)), m_title(std::move(title)), m_readOnly(readOnly), m_database(database)
    {
    }
    ~HostDocument() override { delete m_database; }

    const wchar_t* fileName() const override { return m_fileName.c_str(); }
    const wchar_t* docTitle() const override { return m_title.c_str(); }
    AcDbDatabase* database() const override { return m_database; }
    bool isReadOnly() const override { return m_readOnly; }

    // After a save under a new name, the title becomes the file-name part of the new path.
    void SavedAs(const std::wstring& fileName)
    {
        m_fileName = fileName;
        m_title = FileNameOf(fileName);
    }

    bool closePending = false;

private:
    std::wstring m_fileName;
    std::wstring m_title;
    bool m_readOnly;
    AcDbDatabase* m_database;
};

// current and active can differ: setCurDocument without activation and SendDrawingMessage move
// only current. applicationContextDepth counts nested executeInApplicationContext calls.
// nextDrawingNumber numbers untitled drawings.
struct Documents {
    std::vector<HostDocument*> open;   // in opening order
    HostDocument* current = nullptr;
    HostDocument* active = nullptr;
    std::vector<AcApDocManagerReactor*> reactors;
    int applicationContextDepth = 0;
    int nextDrawingNumber = 1;
};

Documents& Docs()
{
    static Documents documents;
    return documents;
}

// Documents are deleted when closed, so this lookup is how every pointer from outside is checked.
// It returns the pointer only while the document is still open.
HostDocument* Find(const AcApDocument* document)
{
    for (HostDocument* open : Docs().open)
        if (open == document)
            return open;
    return nullptr;
}

// Calls every registered reactor (a copy of the list: a reactor may go away).
template <class Call>
void FireReactors(Call call)
{
    std::vector<AcApDocManagerReactor*> reactors = Docs().reactors;
    // Each reactor is checked against the live list just before its call, so one removed by an
    // earlier callback is not called. One added during the loop is not called until the next
    // event.
    for (AcApDocManagerReactor* reactor : reactors)
        if (std::find(Docs().reactors.begin(), Docs().reactors.end(), reactor) != Docs().reactors.end())
            call(reactor);
}

// The working database always follows the current document; a null document clears it.
void MakeCurrent(HostDocument* document)
{
    Docs().current = document;
    State().workingDatabase = document ? document->database() : nullptr;
}

// Activating the already active document only makes it current again and fires no reactor calls.
// Otherwise the events run in this order: deactivation of the old document, to-be-activated, the
// switch, the notice, became-current, switched-to.
void Activate(HostDocument* document)
{
    Documents& docs = Docs();
    if (!document)
        return;
    if (docs.active == document) {
        MakeCurrent(document);
        return;
    }
    if (HostDocument* old = docs.active)
        FireReactors([&](AcApDocManagerReactor* r) { r->documentToBeDeactivated(old); });
    FireReactors([&](AcApDocManagerReactor* r) { r->documentToBeActivated(document); });
    docs.active = document;
    MakeCurrent(document);
    Notify(EventKind::Info, L"drawing activated: " + std::wstring(document->docTitle()));
    FireReactors([&](AcApDocManagerReactor* r) { r->documentBecameCurrent(document); });
    FireReactors([&](AcApDocManagerReactor* r) { r->OnDocumentSwitchedTo(document); });
}

// Sends a module message with the document current, then restores the context.
void SendDrawingMessage(int code, HostDocument* document, HMODULE onlyModule = nullptr)
{
    HostDocument* previous = Docs().current;
    MakeCurrent(document);
    if (onlyModule)
        acadhost::SendAppMessage(onlyModule, code, nullptr);
    else
        BroadcastAppMessage(code, nullptr);
    // A handler may have closed the previous document, so it is restored only while it is still
    // open; otherwise the active document becomes current.
    if (Find(previous))
        MakeCurrent(previous);
    else
        MakeCurrent(Docs().active);
}

// The events run in this order: create-started (release 19 builds and later), entry into the open
// list, documentCreated, activation, and then kLoadDwgMsg to every module with the new document
// current.
HostDocument* AddDocument(const std::wstring& fileName, const std::wstring& title, bool readOnly,
                          AcDbDatabase* database)
{
    auto* document = new HostDocument(fileName, title, readOnly, database);
#if ACADSTANDIN_RELEASE >= 19
    FireReactors([&](AcApDocManagerReactor* r) { r->documentCreateStarted(document); });
#endif
    Docs().open.push_back(document);
    Notify(EventKind::Info, L"drawing opened: " + (fileName.empty() ? title : fileName) +
                                (readOnly ? L" (read-only)" : L""));
    FireReactors([&](AcApDocManagerReactor* r) { r->documentCreated(document); });
    Activate(document);
    SendDrawingMessage(AcRx::kLoadDwgMsg, document);
    return document;
}

HostDocument* NewDocumentNow()
{
    // Titles run Drawing1.dwg, Drawing2.dwg, and so on; a number is not reused until the next
    // Start. The folder is set only when the current directory fits in MAX_PATH.
    std::wstring title = Format(L"Drawing%d.dwg", Docs().nextDrawingNumber++);
    auto* database = new AcDbDatabase(true, false);
    wchar_t folder[MAX_PATH];
    DWORD length = GetCurrentDirectoryW(MAX_PATH, folder);
    if (length > 0 && length < MAX_PATH)
        database->standinData()->folder = std::wstring(folder) + L"\\";
    return AddDocument(std::wstring(), title, false, database);
}

// An empty or already absolute path is returned unchanged. When GetFullPathNameW fails or the
// result does not fit in 2*MAX_PATH, the path is returned as given.
std::wstring AbsolutePath(const std::wstring& path)
{
    if (path.empty() || !PathIsRelativeW(path.c_str()))
        return path;
    wchar_t buffer[MAX_PATH * 2];
    DWORD length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(std::size(buffer)), buffer, nullptr);
    return length > 0 && length < std::size(buffer) ? std::wstring(buffer) : path;
}

// On a read failure the database is deleted and an error is printed. No reactor or module hears of
// the attempt. Xrefs are resolved before the document is added, so the load messages already see
// them.
HostDocument* OpenDocumentNow(const std::wstring& path, bool readOnly)
{
    // The file name is kept as given (upper case stays upper case).
    std::wstring fileName = AbsolutePath(path);
    auto* database = new AcDbDatabase(false, false);
    std::wstring error;
    if (!ReadDrawingFile(fileName, *database->standinData(), error)) {
        delete database;
        Output(L"Cannot open " + fileName + L": " + error + L".\n");
        return nullptr;
    }
    ResolveXrefs(*database->standinData());
    return AddDocument(fileName, FileNameOf(fileName), readOnly, database);
}

// The result is true when any running command frame belongs to this document and is not a session
// command.
bool InDocumentCommand(const HostDocument* document)
{
    for (const RunningCommand& frame : State().running)
        if (frame.document == document && !frame.applicationContext)
            return true;
    return false;
}

// Closes at once. With askToSave, a modified drawing asks first whether to
// save it (a real message box); Cancel keeps it open.
bool CloseDocumentNow(HostDocument* document, bool askToSave)
{
    if (!document)
        return false;
    // The question is asked only when dbmod is non-zero.
    if (askToSave && document->database()->standinData()->dbmod != 0) {
        std::wstring text = L"Save changes to " + std::wstring(document->docTitle()) + L"?";
        int answer = MessageBoxW(State().mainWindow, text.c_str(), L"Stand-in host",
                                 MB_YESNOCANCEL | MB_ICONWARNING);
        // MessageBoxW returns 0 when it fails, and that counts as Cancel.
        if (answer == IDCANCEL || answer <= 0)
            return false;
        // Choosing Yes when the save then fails keeps the drawing open.
        if (answer == IDYES && !SaveDocumentNow(document, std::wstring()))
            return false;
    }
    Documents& docs = Docs();
    FireReactors([&](AcApDocManagerReactor* r) { r->OnDocumentClosing(document); });
    SendDrawingMessage(AcRx::kUnloadDwgMsg, document);
    // The names are copied here because the document is deleted before OnDocumentClosed is fired.
    // An untitled drawing passes an empty file name there.
    std::wstring fileName = document->fileName();
    std::wstring title = document->docTitle();
    docs.open.erase(std::remove(docs.open.begin(), docs.open.end(), document), docs.open.end());
    auto& queued = State().queued;
    queued.erase(std::remove_if(queued.begin(), queued.end(),
                                [&](const QueuedString& q) { return q.document == document; }),
                 queued.end());
    // Running frames lose their pointer to this document, so Find on them later gives null rather
    // than a deleted object.
    for (RunningCommand& frame : State().running)
        if (frame.document == document)
            frame.document = nullptr;
    if (docs.active == document)
        docs.active = nullptr;
    if (docs.current == document)
        MakeCurrent(nullptr);
    delete document;
    Notify(EventKind::Info, L"drawing closed: " + (fileName.empty() ? title : fileName));
    FireReactors([&](AcApDocManagerReactor* r) { r->OnDocumentClosed(fileName.c_str()); });
    // When the active document was closed, the most recently opened remaining one is activated.
    // Otherwise only an empty current slot is refilled from active.
    if (!docs.active && !docs.open.empty())
        Activate(docs.open.back());
    else if (!docs.current)
        MakeCurrent(docs.active);
    return true;
}

// The changed flag is cleared before the reactors run, so a change they make is seen as new.
void SendDocumentEventNow(HostDocument* document)
{
    document->database()->standinData()->changed = false;
    FireReactors([&](AcApDocManagerReactor* r) { r->OnDocumentEvent(document); });
}

class HostDocumentIterator : public AcApDocumentIterator {
public:
    // The iterator walks a copy of the open list taken when it is made; documents opened later are
    // not visited.
    HostDocumentIterator() : m_documents(Docs().open.begin(), Docs().open.end()) { Skip(); }
    bool done() const override { return m_index >= m_documents.size(); }
    void step() override
    {
        ++m_index;
        Skip();
    }
    AcApDocument* document() override { return done() ? nullptr : m_documents[m_index]; }

private:
    void Skip()
    {
        // Documents closed since the iterator was made are passed over.
        while (m_index < m_documents.size() && !Find(m_documents[m_index]))
            ++m_index;
    }
    std::vector<HostDocument*> m_documents;
    size_t m_index = 0;
};

class HostDocManager : public AcApDocManager {
public:
    AcApDocument* curDocument() const override { return Docs().current; }
    AcApDocument* mdiActiveDocument() const override { return Docs().active; }
    // A null database never matches, even though no open document has a null database.
    AcApDocument* document(const AcDbDatabase* database) const override
    {
        for (HostDocument* open : Docs().open)
            if (database && open->database() == database)
                return open;
        return nullptr;
    }
    int documentCount() const override { return static_cast<int>(Docs().open.size()); }
    AcApDocumentIterator* newAcApDocumentIterator() override { return new HostDocumentIterator; }
    // The answer is true inside executeInApplicationContext, when no command is running, or when
    // the innermost running command is a session command.
    bool isApplicationContext() const override
    {
        const auto& running = State().running;
        return Docs().applicationContextDepth > 0 || running.empty() || running.back().applicationContext;
    }

    // With activate set, the activation events fire. Without it, only the current document and the
    // working database change.
    Acad::ErrorStatus setCurDocument(AcApDocument* document, AcAp::DocLockMode, bool activate) override
    {
        Record(L"setCurDocument(" + DocArg(document) + L", " + BoolArg(activate) + L")");
        HostDocument* found = Find(document);
        if (!found)
            return Acad::eInvalidInput;
        if (activate)
            Activate(found);
        else
            MakeCurrent(found);
        return Acad::eOk;
    }

    Acad::ErrorStatus activateDocument(AcApDocument* document, bool) override
    {
        Record(L"activateDocument(" + DocArg(document) + L")");
        HostDocument* found = Find(document);
        if (!found)
            return Acad::eInvalidInput;
        Activate(found);
        return Acad::eOk;
    }

    // An injected failure is returned before the arguments are checked. The string is stored to
    // run later; BeforeQueuedString then activates its document or makes it current.
    Acad::ErrorStatus sendStringToExecute(AcApDocument* document, const wchar_t* text, bool activate,
                                          bool wrapUpInactiveDoc, bool echoString) override
    {
        const int failure =
            RecordFallible(L"sendStringToExecute(" + DocArg(document) + L", " + Escaped(Str(text)) + L", " +
                           BoolArg(activate) + L", " + BoolArg(wrapUpInactiveDoc) + L", " + BoolArg(echoString) + L")");
        if (failure != 0)
            return static_cast<Acad::ErrorStatus>(failure);
        if (!Find(document) || !text)
            return Acad::eInvalidInput;
        QueuedString queued;
        queued.document = document;
        queued.text = text;
        queued.activate = activate;
        queued.echo = echoString;
        State().queued.push_back(queued);
        return Acad::eOk;
    }

    // During a command of its own document the close is postponed through closePending and done by
    // LeaveCommandContext. The result is eOk even when the user cancels the save question.
    Acad::ErrorStatus closeDocument(AcApDocument* document) override
    {
        if (const int failure = RecordFallible(L"closeDocument(" + DocArg(document) + L")"))
            return static_cast<Acad::ErrorStatus>(failure);
        HostDocument* found = Find(document);
        if (!found)
            return Acad::eInvalidInput;
        if (InDocumentCommand(found)) {
            found->closePending = true;   // closed when its command has ended
            return Acad::eOk;
        }
        CloseDocumentNow(found, true);
        return Acad::eOk;
    }

    // Outside application context this gives eNotApplicable. A cancelled or failed close gives
    // eNotApplicable as well.
    Acad::ErrorStatus appContextCloseDocument(AcApDocument* document) override
    {
        if (const int failure = RecordFallible(L"appContextCloseDocument(" + DocArg(document) + L")"))
            return static_cast<Acad::ErrorStatus>(failure);
        HostDocument* found = Find(document);
        if (!found)
            return Acad::eInvalidInput;
        if (!isApplicationContext())
            return Acad::eNotApplicable;
        return CloseDocumentNow(found, true) ? Acad::eOk : Acad::eNotApplicable;
    }

    // Every read failure is reported as eFileNotFound.
    Acad::ErrorStatus appContextOpenDocument(const wchar_t* fileName) override
    {
        if (const int failure = RecordFallible(L"appContextOpenDocument(" + Escaped(Str(fileName)) + L")"))
            return static_cast<Acad::ErrorStatus>(failure);
        if (!isApplicationContext())
            return Acad::eNotApplicable;
        return OpenDocumentNow(Str(fileName), false) ? Acad::eOk : Acad::eFileNotFound;
    }

    // isApplicationContext answers true while the function runs. When the function throws, the
    // depth is lowered before the exception is passed on, so the count stays balanced.
    void executeInApplicationContext(AcApApplicationContextFunction function, void* data) const override
    {
        Record(L"executeInApplicationContext(" + FnArg(reinterpret_cast<const void*>(function)) + L", " +
               PtrArg(data) + L")");
        if (!function)
            return;
        Documents& docs = Docs();
        ++docs.applicationContextDepth;
        try {
            function(data);
        } catch (...) {
            // A real host does not survive this: say so, as for a command.
            --docs.applicationContextDepth;
            Output(L"\n*** An exception left an application-context function.\n");
            throw;
        }
        --docs.applicationContextDepth;
    }

    // A null reactor and a reactor that is already registered are ignored.
    void addReactor(AcApDocManagerReactor* reactor) override
    {
        Record(L"AcApDocManager.addReactor(" + PtrArg(reactor) + L")");
        auto& reactors = Docs().reactors;
        if (reactor && std::find(reactors.begin(), reactors.end(), reactor) == reactors.end())
            reactors.push_back(reactor);
    }

    // Removing a reactor that is not registered does nothing.
    void removeReactor(AcApDocManagerReactor* reactor) override
    {
        Record(L"AcApDocManager.removeReactor(" + PtrArg(reactor) + L")");
        auto& reactors = Docs().reactors;
        reactors.erase(std::remove(reactors.begin(), reactors.end(), reactor), reactors.end());
    }
};

} // namespace

// A pointer that is no longer open gives "closed".
std::wstring DocArg(const AcApDocument* document)
{
    if (!document)
        return L"null";
    HostDocument* found = Find(document);
    return found ? std::wstring(found->docTitle()) : L"closed";
}

// A database with no open document, such as a side database, gives "db".
std::wstring DbArg(const AcDbDatabase* database)
{
    if (!database)
        return L"null";
    for (HostDocument* open : Docs().open)
        if (open->database() == database)
            return open->docTitle();
    return L"db";
}

AcApDocument* CurrentDocument()
{
    return Docs().current;
}

// Bit 1 of dbmod is set. When no command is running, every open document of this database fires
// its document event at once.
void MarkChanged(DatabaseData& data)
{
    data.dbmod |= 1;
    data.changed = true;
    // Inside a command the event follows when the command has ended.
    if (!State().running.empty())
        return;
    for (HostDocument* open : Docs().open)
        if (open->database() == data.database)
            SendDocumentEventNow(open);
}

// An empty path means the document's own file, so an untitled drawing cannot be saved without a
// name. Read-only blocks only saving over its own file; for example, a read-only C:\a.dwg saved to
// "b.dwg" is written to b.dwg in the current directory and renamed to it. dbmod goes to 0 only
// after a successful write.
bool SaveDocumentNow(AcApDocument* document, const std::wstring& path)
{
    HostDocument* found = Find(document);
    if (!found)
        return false;
    std::wstring target = path.empty() ? std::wstring(found->fileName()) : AbsolutePath(path);
    if (target.empty()) {
        Output(L"The drawing " + std::wstring(found->docTitle()) + L" has no file name yet; save it under a name.\n");
        return false;
    }
    if (found->isReadOnly() && EqualNoCase(target, found->fileName())) {
        Output(L"The drawing " + std::wstring(found->docTitle()) + L" is open read-only.\n");
        return false;
    }
    DatabaseData& data = *found->database()->standinData();
    std::wstring error;
    if (!WriteDrawingFile(target, data, error)) {
        Output(L"Cannot save " + target + L": " + error + L".\n");
        return false;
    }
    if (!EqualNoCase(target, found->fileName())) {
        found->SavedAs(target);
        data.path = target;
        data.folder = FolderOf(target);
    }
    data.dbmod = 0;
    Notify(EventKind::Info, L"drawing saved: " + target);
    NotifySaveComplete(found->database(), found->fileName());
    return true;
}

// The whole document state is reset, reactors included, so numbering starts again at Drawing1.
void AfterHostStarted()
{
    Documents& docs = Docs();
    docs = Documents();
    State().releaseMajorVersion = kHostRelease;
    State().workingDatabase = nullptr;
    State().scriptedInput.clear();
    // The host starts as the real one does: with one new drawing.
    NewDocumentNow();
}

// Reactors are cleared first, so closing the drawings calls no reactor code from unloaded modules.
// Drawings close newest first and without asking.
void AfterModulesUnloaded()
{
    Documents& docs = Docs();
    docs.reactors.clear();
    while (!docs.open.empty())
        CloseDocumentNow(docs.open.back(), false);
    docs = Documents();
    State().workingDatabase = nullptr;
}

// Only the new module gets kLoadDwgMsg, once for every drawing already open. The list is copied
// because a handler may close a document.
void AfterModuleInitialised(HMODULE module)
{
    std::vector<HostDocument*> open = Docs().open;
    for (HostDocument* document : open)
        if (Find(document))
            SendDrawingMessage(AcRx::kLoadDwgMsg, document, module);
}

// The result is false when the document was closed after the string was queued.
bool BeforeQueuedString(const QueuedString& queued)
{
    HostDocument* document = Find(queued.document);
    if (!document)
        return false;
    if (queued.activate)
        Activate(document);
    else
        MakeCurrent(document);
    return true;
}

// The frame records the current document before anything runs. A session command runs in
// application context even with no drawing open. Any other command fails then, and its frame keeps
// a null document.
bool EnterCommandContext(int flags, RunningCommand& frame)
{
    HostDocument* document = Docs().current;
    frame.document = document;
    ClearPickfirstOnCommand(flags, document);
    if (flags & ACRX_CMD_SESSION) {
        frame.applicationContext = true;
        if (document)
            MakeCurrent(document);
        return true;
    }
    if (!document) {
        Output(L"Command not available with no drawing open: " + frame.name + L".\n");
        return false;
    }
    MakeCurrent(document);
    return true;
}

// A postponed close happens only once no other running command still uses the document, so nested
// commands keep it open. Document events wait for the outermost command to end.
void LeaveCommandContext(const RunningCommand& frame)
{
    HostDocument* document = Find(frame.document);
    if (document && document->closePending && !InDocumentCommand(document)) {
        document->closePending = false;
        CloseDocumentNow(document, true);
    }
    if (!State().running.empty())
        return;
    // The outermost command has ended: documents it changed hear of it now.
    std::vector<HostDocument*> open = Docs().open;
    for (HostDocument* changed : open)
        if (Find(changed) && changed->database()->standinData()->changed)
            SendDocumentEventNow(changed);
}

// The test is the same first-pointer check used for context menus: a reactor goes when that
// pointer lies in the module.
void RemoveDocumentReactorsOfModule(HMODULE module)
{
    auto& reactors = Docs().reactors;
    reactors.erase(std::remove_if(reactors.begin(), reactors.end(),
                                  [&](AcApDocManagerReactor* reactor) {
                                      return ModuleContains(module, *reinterpret_cast<void**>(reactor));
                                  }),
                   reactors.end());
}

} // namespace acadhost::detail

using namespace acadhost::detail;

// ------------------------------------------------------------ classes

#define STANDIN_DOC_CLASS(Class)                                    \
    AcRxClass* Class::desc()                                        \
    {                                                               \
        static AcRxClass cls(L## #Class, AcRxObject::desc());       \
        return &cls;                                                \
    }                                                               \
    AcRxClass* Class::isA() const { return Class::desc(); }

// Each use defines desc and isA as above; L## #Class turns the class name into a wide string
// literal.
STANDIN_DOC_CLASS(AcApDocument)
STANDIN_DOC_CLASS(AcApDocManager)
STANDIN_DOC_CLASS(AcApDocManagerReactor)

AcApDocumentIterator::~AcApDocumentIterator() = default;

#if ACADSTANDIN_RELEASE >= 19
// Every reactor callback does nothing by default; subclasses override only the ones they need.
void AcApDocManagerReactor::documentCreateStarted(AcApDocument*) {}
#endif
void AcApDocManagerReactor::documentCreated(AcApDocument*) {}
void AcApDocManagerReactor::OnDocumentClosing(AcApDocument*) {}
void AcApDocManagerReactor::OnDocumentClosed(const wchar_t*) {}
void AcApDocManagerReactor::documentCreateCanceled(AcApDocument*) {}
void AcApDocManagerReactor::documentLockModeWillChange(AcApDocument*) {}
void AcApDocManagerReactor::documentLockModeChangeVetoed(AcApDocument*) {}
void AcApDocManagerReactor::documentLockModeChanged(AcApDocument*) {}
void AcApDocManagerReactor::documentBecameCurrent(AcApDocument*) {}
void AcApDocManagerReactor::documentToBeActivated(AcApDocument*) {}
void AcApDocManagerReactor::documentToBeDeactivated(AcApDocument*) {}
void AcApDocManagerReactor::documentActivationModified(bool) {}
void AcApDocManagerReactor::OnDocumentSwitchedTo(AcApDocument*) {}
void AcApDocManagerReactor::OnDocumentEvent(AcApDocument*) {}

// One manager exists per process; every call returns the same object.
AcApDocManager* acDocManagerPtr()
{
    static HostDocManager manager;
    return &manager;
}

// ------------------------------------------------------------ control

namespace acadhost {

// Nothing is created before Start.
AcApDocument* NewDrawing()
{
    if (!State().started)
        return nullptr;
    return NewDocumentNow();
}

AcApDocument* OpenDrawing(const wchar_t* path, bool readOnly)
{
    // OpenDrawing also rejects a null or empty path.
    if (!State().started || !path || !*path)
        return nullptr;
    return OpenDocumentNow(path, readOnly);
}

bool ActivateDrawing(AcApDocument* document)
{
    HostDocument* found = Find(document);
    if (!found)
        return false;
    Activate(found);
    return true;
}

bool SaveDrawing(AcApDocument* document, const wchar_t* path)
{
    return SaveDocumentNow(document, Str(path));
}

bool CloseDrawing(AcApDocument* document, bool askToSave)
{
    // An unknown document reaches CloseDocumentNow as null, and the result is false.
    return CloseDocumentNow(Find(document), askToSave);
}

void CloseAllDrawings()
{
    // Drawings close newest first and without asking, even when modified.
    while (!Docs().open.empty())
        CloseDocumentNow(Docs().open.back(), false);
}

bool ModifyDrawing(AcApDocument* document)
{
    HostDocument* found = Find(document);
    if (!found)
        return false;
    MarkChanged(*found->database()->standinData());
    return true;
}

bool SendDocumentEvent(AcApDocument* document)
{
    HostDocument* found = Find(document);
    if (!found)
        return false;
    SendDocumentEventNow(found);
    return true;
}

std::vector<AcApDocument*> Drawings()
{
    return std::vector<AcApDocument*>(Docs().open.begin(), Docs().open.end());
}

// The title is compared, ignoring case, and then the full path, which is looked at only when the
// document has one.
AcApDocument* FindDrawing(const wchar_t* titleOrPath)
{
    std::wstring wanted = Str(titleOrPath);
    for (HostDocument* open : Docs().open)
        if (EqualNoCase(open->docTitle(), wanted) || (*open->fileName() && EqualNoCase(open->fileName(), wanted)))
            return open;
    return nullptr;
}

// The result is -1 for a document that is not open.
int DrawingDbmod(AcApDocument* document)
{
    HostDocument* found = Find(document);
    return found ? found->database()->standinData()->dbmod : -1;
}

} // namespace acadhost
