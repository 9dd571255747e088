// The xref context menu. The menu only sends commands: lockxref, unlockxref,
// editxref, properties and getxrefver2 find the right-clicked xrefs in the
// pickfirst selection when they run.
#include "ui/XRefContext.h"

#include <comdef.h>

#include <list>

#include "framework/ExceptionBarrier.h"
#include "framework/Commands.h"
#include "framework/Containers.h"
#include "framework/QuarvelAcadApp.h"
#include "framework/TranslatedTexts.h"
#include "workflows/XrefPaths.h"

namespace {

// Removes every item of the popup without destroying submenus: the version
// popup may be an item of the last menu and is filled again.
void RemoveAllItems(HMENU menu)
{
    while (::GetMenuItemCount(menu) > 0)
        if (!::RemoveMenu(menu, 0, MF_BYPOSITION))
            break;
}

// The version records of one BuildMenu; whatever is left goes with it.
struct VersionRecords {
    std::list<VersionInfo*> records;
    ~VersionRecords()
    {
        for (VersionInfo* record : records)
            delete record;
    }
};

// The item text of one version: "<Created>" for the first, else its comment
// or "<No comment>".
CString VersionItemText(const VersionInfo& version)
{
    const int number = static_cast<int>(version.version);
    CString text;
    if (number == 1)
        text.Format(static_cast<const wchar_t*>(TranslateFormat(Txt::MenuVersionCreated)), number);
    else if (version.comment.IsEmpty())
        text.Format(static_cast<const wchar_t*>(TranslateFormat(Txt::MenuVersionNoComment)), number);
    else
        text.Format(static_cast<const wchar_t*>(TranslateFormat(Txt::MenuVersionComment)), number,
                    version.comment.GetString());
    return text;
}

// Pairs the menu's own COM initialisation: the host calls the menu outside
// any command.
class ComApartment {
public:
    ComApartment() { CoInitialize(nullptr); }
    ~ComApartment() { CoUninitialize(); }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
};

} // namespace

XRefContext::XRefContext() : m_mainMenu(::CreatePopupMenu()), m_versionMenu(::CreatePopupMenu()) {}

XRefContext::~XRefContext()
{
    // The version popup may be an item of the main one: detach it first so
    // that it is destroyed once.
    RemoveAllItems(m_mainMenu);
    ::DestroyMenu(m_versionMenu);
    ::DestroyMenu(m_mainMenu);
}

void* XRefContext::BuildMenu(const AcRxClass*, const AcDbObjectIdArray& ids)
{
    // Nothing may leave into the host.
    try {
        return BuildMenuInApartment(ids);
    } catch (const _com_error& error) {
        ShowComError(error);
    } catch (...) {
    }
    return nullptr;
}

void* XRefContext::BuildMenuInApartment(const AcDbObjectIdArray& ids)
{
    RemoveAllItems(m_mainMenu);
    // Nothing selected: no xref to offer anything for.
    if (ids.isEmpty())
        return nullptr;

    bool canCheckIn = true;
    bool canCheckOut = true;
    bool allInVault = true;
    bool grey = false;
    const bool single = ids.length() == 1;
    VersionRecords versions;
    auto* app = static_cast<QuarvelAcadApp*>(ArxMfcApp::s_pApp);

    {
        ComApartment apartment;
        for (int i = 0; i < ids.length(); ++i) {
            // A reference that cannot be read, or any block that is no xref:
            // no menu from here.
            ArxPtr<AcDbBlockReference> reference;
            if (acdbOpenObject(*&reference, ids[i], AcDb::kForRead) != Acad::eOk || reference == nullptr)
                return nullptr;
            ArxPtr<AcDbBlockTableRecord> record;
            if (acdbOpenObject(*&record, reference->blockTableRecord(), AcDb::kForRead) != Acad::eOk ||
                record == nullptr)
                return nullptr;
            if (!record->isFromExternalReference())
                return nullptr;

            const wchar_t* stored = nullptr;
            record->pathName(stored);
            CString path(stored != nullptr ? stored : L"");
            // On failure the path is used as stored.
            MakeAbsolutePath(path);

            const FileLockState state =
                app != nullptr ? app->GetCheckOutState(path, single ? &versions.records : nullptr) : FileLockNoState;
            switch (state) {
            case FileLockCheckedOutHere:
                canCheckOut = false;
                break;
            case FileLockCheckedOutElsewhere:
                canCheckOut = false;
                grey = true;
                break;
            case FileLockNotCheckedOut:
                canCheckIn = false;
                break;
            default:
                canCheckIn = false;
                canCheckOut = false;
                allInVault = false;
                break;
            }
        }
    }

    if (allInVault) {
        if (canCheckIn)
            ::AppendMenuW(m_mainMenu, MF_STRING | (grey ? MF_GRAYED : MF_ENABLED), kCheckIn,
                          TranslateText(Txt::MenuCheckInXref));
        else if (canCheckOut)
            ::AppendMenuW(m_mainMenu, MF_STRING, kCheckOut, TranslateText(Txt::MenuCheckOutXref));
    }
    if (!single || !allInVault)
        return &m_mainMenu;

    ::AppendMenuW(m_mainMenu, MF_STRING, kEdit, TranslateText(Txt::MenuEditXref));
    RemoveAllItems(m_versionMenu);
    while (!versions.records.empty()) {
        std::unique_ptr<VersionInfo> version(versions.records.front());
        versions.records.pop_front();
        ::AppendMenuW(m_versionMenu, MF_STRING, kVersionBase + static_cast<UINT_PTR>(version->version),
                      VersionItemText(*version));
    }
    ::AppendMenuW(m_mainMenu, MF_POPUP, reinterpret_cast<UINT_PTR>(m_versionMenu),
                  TranslateText(Txt::MenuGetVersion));
    ::AppendMenuW(m_mainMenu, MF_STRING, kProperties, TranslateText(Txt::MenuProperties));
    return &m_mainMenu;
}

void XRefContext::OnMenuCommand(Adesk::UInt32 itemId)
{
    try {
        CString command;
        switch (itemId) {
        case kCheckOut:
            command = OwnCommandString(L"lockxref");
            break;
        case kCheckIn:
            command = OwnCommandString(L"unlockxref");
            break;
        case kEdit:
            command = OwnCommandString(L"editxref");
            break;
        case kProperties:
            command = OwnCommandString(L"properties");
            break;
        default:
            if (itemId < kVersionBase)
                return;
            // The number answers the command's prompt for the version.
            command = OwnCommandString(L"getxrefver2");
            CString number;
            number.Format(L"%u ", static_cast<unsigned int>(itemId - kVersionBase));
            command += number;
            break;
        }
        SendCommandString(acDocManagerPtr()->mdiActiveDocument(), command);
    } catch (const _com_error& error) {
        ShowComError(error);
    } catch (...) {
    }
}

void XRefContext::OnUpdateMenu() {}
