// The context menu on xref block references: built from the vault state of
// the selected xrefs' files; a chosen item sends the matching add-in command.
#pragma once
#include <windows.h>

#include "arxheaders.h"

class XRefContext : public AcEdUIContext {
public:
    // Item ids of the menu; a version item is kVersionBase plus the version.
    enum ItemId : unsigned int {
        kCheckOut = 1,
        kCheckIn = 2,
        kEdit = 3,
        kProperties = 4,
        kVersionBase = 10,
    };

    // Creates the two popups, empty.
    XRefContext();
    // Destroys them.
    ~XRefContext() override;

    XRefContext(const XRefContext&) = delete;
    XRefContext& operator=(const XRefContext&) = delete;

    // The address of m_mainMenu, refilled for the selected references, or
    // null when none is selected or any of them is no xref (or cannot be
    // opened).
    void* BuildMenu(const AcRxClass* cls, const AcDbObjectIdArray& ids) override;
    // Sends the add-in command of the item to the active document.
    void OnMenuCommand(Adesk::UInt32 itemId) override;
    // Nothing to update.
    void OnUpdateMenu() override;

    HMENU m_mainMenu;
    // The "Get Version" popup, an item of m_mainMenu when one xref is selected.
    HMENU m_versionMenu;

private:
    void* BuildMenuInApartment(const AcDbObjectIdArray& ids);
};
