#include "workflows/XrefPaths.h"

#include <shlwapi.h>

#include <stdexcept>

#include "arxheaders.h"
#include "framework/AppMessageBox.h"
#include "framework/TranslatedTexts.h"

namespace {

const char kNoCurrentDrawing[] = "Could not get current drawing.";
const char kNoDrawingFolder[] = "Could not get path of current drawing.";

// The folder of the working database's drawing file; throws as
// CurrentDrawingFolder describes.
CString FolderOfWorkingDrawing()
{
    AcDbDatabase* database = acdbHostApplicationServices()->workingDatabase();
    // A working database that belongs to no document (another add-in may
    // switch to such a one) counts as no drawing open.
    AcApDocument* document = database != nullptr ? acDocManagerPtr()->document(database) : nullptr;
    if (document == nullptr) {
        AppMessageBox(TranslateText(Txt::NoDrawingOpen), MB_OK | MB_ICONINFORMATION);
        throw std::runtime_error(kNoCurrentDrawing);
    }

    CString folder;
    if (!FolderOfFile(document->fileName(), folder))
        throw std::runtime_error(kNoDrawingFolder);
    return folder;
}

// True when the text fits in a path buffer with its terminator. The shell's
// path functions cut a longer text instead of failing, which would name
// another file.
bool FitsPathBuffer(const wchar_t* text)
{
    return wcsnlen(text, MAX_PATH) < MAX_PATH;
}

} // namespace

bool FolderOfFile(const wchar_t* filePath, CString& folder)
{
    if (filePath == nullptr)
        return false;
    CString text(filePath);
    // Room for the added backslash; a longer name fails below rather than
    // being cut.
    const int length = text.GetLength() > MAX_PATH ? text.GetLength() : MAX_PATH;
    wchar_t* buffer = text.GetBuffer(length);
    // A bare file name ("Drawing1.dwg") leaves no folder at all: that is no
    // folder either, or relative paths against it would stay relative.
    const bool made = PathRemoveFileSpecW(buffer) && buffer[0] != L'\0' && PathAddBackslashW(buffer) != nullptr;
    text.ReleaseBuffer();
    if (made)
        folder = text;
    return made;
}

CString CurrentDrawingFolder()
{
    return FolderOfWorkingDrawing();
}

bool MakeRelativePath(const wchar_t* path, const wchar_t* baseFolder, const wchar_t* fromFolder, CString& result)
{
    if (path == nullptr || fromFolder == nullptr || !FitsPathBuffer(path) || !FitsPathBuffer(fromFolder))
        return false;

    // The file's full path; PathAppendW folds dot and double-dot steps.
    wchar_t full[MAX_PATH] = {};
    if (PathIsRelativeW(path)) {
        if (baseFolder == nullptr || !FitsPathBuffer(baseFolder) || !PathAppendW(full, baseFolder))
            return false;
    }
    if (!PathAppendW(full, path))
        return false;

    // Both ends as folders, so that the result runs down to the file itself.
    wchar_t relative[MAX_PATH] = {};
    if (!PathRelativePathToW(relative, fromFolder, FILE_ATTRIBUTE_DIRECTORY, full, FILE_ATTRIBUTE_DIRECTORY))
        return false;

    // A way up means the file lies outside the folder.
    if (PathIsPrefixW(L"..\\", relative))
        return false;
    result = PathIsPrefixW(L".", relative) ? relative + 1 : relative;
    return true;
}

bool MakeAbsolutePath(CString& path, CString* baseFolder)
{
    if (path.IsEmpty())
        return false;

    CString folder;
    if (baseFolder != nullptr && !baseFolder->IsEmpty()) {
        folder = *baseFolder;
    } else {
        try {
            folder = FolderOfWorkingDrawing();
        } catch (const std::exception&) {
            return false;
        }
        if (baseFolder != nullptr)
            *baseFolder = folder;
    }

    if (PathIsRelativeW(path)) {
        // A relative folder (a drawing named without a full path, a relative
        // base folder) makes no full path either.
        if (PathIsRelativeW(folder))
            return false;
        wchar_t full[MAX_PATH] = {};
        if (!FitsPathBuffer(folder) || !FitsPathBuffer(path) || !PathAppendW(full, folder) ||
            !PathAppendW(full, path))
            return false;
        path = full;
    }
    return true;
}
