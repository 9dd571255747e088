// Conversions between the forms an xref path takes: as stored in the drawing
// (absolute, or relative to the attaching drawing's folder), as a full path,
// and as a path below a vault's root folder (\sub\x.dwg).
//
// All path arithmetic runs in buffers of MAX_PATH characters through the
// shell's light-weight path functions: a result that would not fit is a
// failure, never a truncation. Folders produced here end with a backslash.
#pragma once
#include <windows.h>
#include <atlstr.h>

// The folder (ending with a backslash) of the file of the drawing the host is
// working on. Without a working database, or with one that belongs to no
// document, shows text 1 and throws std::runtime_error("Could not get current
// drawing."); when the drawing's file name yields no folder (a drawing never
// saved, or a bare file name without a folder), throws std::runtime_error("Could not get path of current drawing.")
// without a message.
CString CurrentDrawingFolder();

// The folder (ending with a backslash) of the file `filePath`. False, with
// `folder` untouched, when the path names no folder: empty, or a bare file
// name.
bool FolderOfFile(const wchar_t* filePath, CString& folder);

// `path` (absolute, or relative to `baseFolder`) made relative to
// `fromFolder`, which is given with or without a trailing backslash. True,
// with `result` set, when the file lies inside `fromFolder`: the result then
// begins with a backslash and holds no dot or double-dot step (\x.dwg,
// \sub\x.dwg). False, with `result` untouched, for a file outside the folder
// or on another drive, and for a path that does not fit in MAX_PATH
// characters. Shows nothing.
bool MakeRelativePath(const wchar_t* path, const wchar_t* baseFolder, const wchar_t* fromFolder, CString& result);

// Makes `path` a full path in place: a relative path is resolved against
// `*baseFolder` when that is given and not empty, else against the current
// drawing's folder (a non-null empty `*baseFolder` then receives that folder,
// so that later calls need not ask the host again). The folder is chosen
// before the path is looked at, so without a drawing open and without a base
// folder even an absolute path fails (after text 1 has been shown). An
// absolute path (a path that begins with a backslash included) is left as it
// is. False on every failure, with `path` unchanged; never throws.
bool MakeAbsolutePath(CString& path, CString* baseFolder = nullptr);
