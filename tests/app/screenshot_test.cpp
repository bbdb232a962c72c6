// Pictures of the main dialog and the About box as the screen shows them, for a person to
// look at: written as BMP files into the folder named by TARNWICK_ARTIFACTS.
#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <vector>

#include "dialog_fixture.hpp"

using namespace harness;

namespace {

// Copies the window's rectangle from the screen into a 24-bit BMP file.
bool SaveWindowPicture(HWND hwnd, const std::string& path) {
    RECT rect;
    ::GetWindowRect(hwnd, &rect);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    // The device context of the whole screen, so the copy takes what is visible at the window's
    // place, including anything that covers it.
    HDC screen = ::GetDC(nullptr);
    HDC memory = ::CreateCompatibleDC(screen);
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen, width, height);
    // The previous object goes back right after the copy, because GetDIBits needs a bitmap that is
    // not selected into a device context.
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    const bool copied = ::BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY) != FALSE;
    ::SelectObject(memory, old);

    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = width;
    // A positive height stores the rows from bottom to top.
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    // Rows of a BMP are padded to a multiple of 4 bytes: 5 pixels take 15 bytes, and (15 + 3) & ~3
    // gives 16.
    const int stride = (width * 3 + 3) & ~3;
    std::vector<char> pixels(static_cast<std::size_t>(stride) * height);
    // At 24 bits there is no colour table, so the bare header can stand in for a BITMAPINFO. The
    // result is the number of rows copied.
    const int lines = ::GetDIBits(memory, bitmap, 0, height, pixels.data(), reinterpret_cast<BITMAPINFO*>(&header),
                                  DIB_RGB_COLORS);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);
    // Checked only after the GDI objects are released, so that a failure leaks none of them.
    if (!copied || lines != height) return false;

    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;
    // The pixels follow both headers directly: 14 + 40 = 54 bytes.
    file.bfOffBits = sizeof file + sizeof header;
    file.bfSize = file.bfOffBits + static_cast<DWORD>(pixels.size());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(&file), sizeof file);
    out.write(reinterpret_cast<const char*>(&header), sizeof header);
    out.write(pixels.data(), static_cast<std::streamsize>(pixels.size()));
    // A failed open also ends here as false, since the writes then do nothing.
    return static_cast<bool>(out);
}

}  // namespace

TEST_F(DialogTest, Screenshots) {
    const char* folder = std::getenv("TARNWICK_ARTIFACTS");
    // The pictures are optional: without a folder the test is skipped, not failed.
    if (folder == nullptr || *folder == '\0') GTEST_SKIP() << "TARNWICK_ARTIFACTS names no folder";
    const std::string base = std::string(folder) + "\\";
    Run([&](HWND h) {
        // A state a user would see after choosing a few files.
        SetText(h, IDC_INPUT_FILE, "T:\\lisp\\*MULTIPLE FILES*");
        SetText(h, IDC_OUTPUT_DIR, "T:\\out\\pages\\");
        SetText(h, IDC_STATUS, "Conversion Complete!");
        Click(h, IDC_INCLUDE_VISUAL_LISP);
        ::SendMessageA(::GetDlgItem(h, IDC_PROGRESS), PBM_SETPOS, 60, 0);
        ::SetForegroundWindow(h);
        ::RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
        // The picture is read from the screen, so the window has to be in front and painted before
        // it is taken.
        Pump(700);
        EXPECT_TRUE(SaveWindowPicture(h, base + "main-dialog.bmp"));
        const bool opened = WhileWindowOpens(
            "About tarnwick", [&] { Click(h, IDC_ABOUT); },
            [&](HWND about) {
                ::RedrawWindow(about, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN |
                                                            RDW_UPDATENOW);
                Pump(700);
                // Taken before the click on OK, while the box is still on the screen.
                EXPECT_TRUE(SaveWindowPicture(about, base + "about-box.bmp"));
                Click(about, IDOK);
            });
        EXPECT_TRUE(opened);
    });
}
