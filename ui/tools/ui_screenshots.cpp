// Shows the add-in's status window and its settings, properties and
// get-version dialogs as they render here (stand-in host, stand-in vault
// client, a small example vault) and copies each from the screen into a
// 24-bit BMP file:
//
//     ui_screenshots.exe OUTPUT_FOLDER
//
// writes status-window.bmp, settings-dialog.bmp, properties-dialog.bmp and
// get-version-dialog.bmp into OUTPUT_FOLDER (which must exist) and nothing
// anywhere else but the example vault's own folder, which the stand-in vault
// client removes again. ui/tools/screenshots_png.py turns them into the PNG
// files of docs/ (build target ui_screenshots_preview).
#include <windows.h>
#include <ole2.h>

#include <cstdio>
#include <functional>
#include <string>

#include <ui_driver.h>
#include <vault_standin_control.h>

#include "arxheaders.h"
#include "framework/QuarvelAcadApp.h"
#include "framework/TranslatedTexts.h"
#include "standin/host_control.h"
#include "ui/FloatWindow.h"
#include "ui/GetVersionDialog.h"
#include "vault/VaultClientKeys.h"

namespace {

const wchar_t kVault[] =
    L"client loginrequired=no user=demo\n"
    L"vault Projects root='C:\\QuarvelScreenshots\\Projects'\n"
    L"file \\Site.dwg state=\"Work in progress\" local=2\n"
    L"  version 1 comment=\"First issue\"\n"
    L"  version 2 comment=\"Title block and frame added\" content=<<END\n"
    L"drawing 1\n"
    L"layout Layout1\n"
    L"END\n"
    L"  version 3 comment=\"Doors moved\"\n"
    L"  checkout\n";

const wchar_t kDrawing[] = L"C:\\QuarvelScreenshots\\Projects\\Site.dwg";

// Copies the window's screen rectangle into a bottom-up 24-bit BMP file.
bool CaptureWindow(HWND window, const std::wstring& path)
{
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
    acadhost::PumpMessagesFor(200);
    RECT rect{};
    if (!GetWindowRect(window, &rect))
        return false;
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0)
        return false;

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool ok = false;
    if (bitmap && bits) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        ok = BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY) != FALSE;
        GdiFlush();
        SelectObject(memory, old);
    }
    const DWORD stride = (static_cast<DWORD>(width) * 3 + 3) & ~3u;
    const DWORD imageSize = stride * static_cast<DWORD>(height);
    if (ok) {
        BITMAPFILEHEADER header{};
        header.bfType = 0x4D42;
        header.bfOffBits = sizeof(header) + sizeof(info.bmiHeader);
        header.bfSize = header.bfOffBits + imageSize;
        info.bmiHeader.biSizeImage = imageSize;
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        ok = file != INVALID_HANDLE_VALUE;
        if (ok) {
            DWORD written = 0;
            ok = WriteFile(file, &header, sizeof(header), &written, nullptr) &&
                 WriteFile(file, &info.bmiHeader, sizeof(info.bmiHeader), &written, nullptr) &&
                 WriteFile(file, bits, imageSize, &written, nullptr);
            CloseHandle(file);
        }
    }
    if (bitmap)
        DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return ok;
}

// Wine draws the caption buttons with glyphs of its Marlett font; where the
// prefix lacks it, the close box of every picture would show the letter "r".
bool HasCaptionButtonFont()
{
    HDC screen = GetDC(nullptr);
    HFONT font = CreateFontW(-13, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, SYMBOL_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"Marlett");
    wchar_t face[LF_FACESIZE] = {};
    if (screen && font) {
        HGDIOBJ old = SelectObject(screen, font);
        GetTextFaceW(screen, LF_FACESIZE, face);
        SelectObject(screen, old);
    }
    if (font)
        DeleteObject(font);
    if (screen)
        ReleaseDC(nullptr, screen);
    return lstrcmpW(face, L"Marlett") == 0;
}

// Shows a modal dialog through `show`; while it is open it is captured into
// `path` and closed with `closeId`.
bool CaptureDialog(const std::wstring& path, int closeId, const std::function<void()>& show)
{
    bool captured = false;
    uidriver::ModalDriver driver(10000);
    driver.HandleDialog([&](HWND dialog) {
        captured = CaptureWindow(dialog, path);
        uidriver::ClickButton(dialog, closeId);
    });
    show();
    return captured && driver.Dialogs().size() == 1;
}

// The status window saves its position when it goes; values that were not
// there before the run are removed again.
bool HasSetting(const wchar_t* name)
{
    return RegGetValueW(HKEY_CURRENT_USER, kAddinSettingsKey, name, RRF_RT_ANY, nullptr, nullptr, nullptr) ==
           ERROR_SUCCESS;
}

void RemoveSetting(const wchar_t* name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kAddinSettingsKey, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
        RegDeleteValueW(key, name);
        RegCloseKey(key);
    }
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2) {
        fwprintf(stderr, L"usage: ui_screenshots OUTPUT_FOLDER\n");
        return 2;
    }
    const DWORD attributes = GetFileAttributesW(argv[1]);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        fwprintf(stderr, L"ui_screenshots: no such folder: %ls\n", argv[1]);
        return 2;
    }
    const std::wstring out = std::wstring(argv[1]) + L"\\";
    if (!HasCaptionButtonFont()) {
        fwprintf(stderr, L"ui_screenshots: no Marlett font in this prefix, caption buttons would show letters"
                         L" (scripts/wine-session.sh start puts Wine's own into the prefix)\n");
        return 1;
    }

    const bool hadPosX = HasSetting(L"WndPosX");
    const bool hadPosY = HasSetting(L"WndPosY");
    CoInitialize(nullptr);
    int failures = 0;
    {
        vaultstandin::Control vault;
        vault.Load(kVault);
        acadhost::Start();
        {
            QuarvelAcadApp app;
            app.m_mainWnd = adsw_acadMainWnd();
            acadhost::OpenDrawing(kDrawing);

            FloatWindow status(GetModuleHandleW(nullptr), app.m_mainWnd);
            SetWindowPos(status.m_hWnd, HWND_TOP, 40, 40, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
            acadhost::PumpMessagesFor(300);
            if (!CaptureWindow(status.m_hWnd, out + L"status-window.bmp"))
                ++failures;
            ShowWindow(status.m_hWnd, SW_HIDE);

            if (!CaptureDialog(out + L"settings-dialog.bmp", IDCANCEL, [&] { app.EditSettings(); }))
                ++failures;
            if (!CaptureDialog(out + L"properties-dialog.bmp", IDOK, [&] { app.ShowProperties(); }))
                ++failures;
            GetVersionDialog versions(kDrawing);
            if (!CaptureDialog(out + L"get-version-dialog.bmp", IDCANCEL, [&] { versions.DoModal(app.m_mainWnd); }))
                ++failures;
            acadhost::CloseAllDrawings();
        }
        ReleaseLanguageStrings();
        acadhost::Stop();
        vault.Reset();
    }
    CoUninitialize();
    if (!hadPosX)
        RemoveSetting(L"WndPosX");
    if (!hadPosY)
        RemoveSetting(L"WndPosY");
    if (failures)
        fwprintf(stderr, L"ui_screenshots: %d window(s) not captured\n", failures);
    return failures ? 1 : 0;
}
