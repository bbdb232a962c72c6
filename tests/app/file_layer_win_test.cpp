// The Win32 file layer: exclusive opens, the page that is its own source, text mode,
// errors with their cause, and the path rules.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "tarnwick/file_error.hpp"
#include "tarnwick/files/file_layer.hpp"
#include "tarnwick/path_rules.hpp"

using tarnwick::FileError;
using tarnwick::InputFile;
using tarnwick::PageFile;

namespace {

// Gives the same folder on each call, with a trailing backslash so that names can be appended. A
// failed create is ignored because the folder is usually there already; files of earlier runs may
// remain, so tests write their own content first.
std::string Scratch() {
    char temp[MAX_PATH] = {};
    ::GetTempPathA(MAX_PATH, temp);
    std::string folder = std::string(temp) + "tarnwick-file-layer";
    ::CreateDirectoryA(folder.c_str(), nullptr);
    return folder + "\\";
}

void Write(const std::string& path, const std::string& bytes) {
    // Binary, so that line ends reach the disk as given. The temporary stream closes at the end of
    // the statement, which leaves the file free for an exclusive open right after.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string Read(const std::string& path) {
    // Binary again, so that the line ends a page was written with can be compared byte by byte. A
    // file that cannot be opened reads as "".
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Whether another program could open the file now.
DWORD OtherOpenError(const std::string& path, DWORD access) {
    // Shares everything on its own side, so a sharing violation can only come from how the other
    // handle was opened.
    HANDLE h = ::CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return ::GetLastError();
    ::CloseHandle(h);
    return ERROR_SUCCESS;
}

}  // namespace

TEST(Win32Files, SourceIsNotSharedWhileOpen) {
    const std::string source = Scratch() + "source.lsp";
    Write(source, "(princ)\r\n");
    InputFile in;
    ASSERT_TRUE(in.Open(source));
    EXPECT_EQ(OtherOpenError(source, GENERIC_READ), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(OtherOpenError(source, GENERIC_WRITE), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(in.ReadAll(), "(princ)\r\n");
    EXPECT_EQ(in.ReadAll(), "(princ)\r\n");  // always from the start
    in.Close();
    // Success after Close shows that the refusals above came from the open InputFile and nothing
    // else.
    EXPECT_EQ(OtherOpenError(source, GENERIC_READ), static_cast<DWORD>(ERROR_SUCCESS));
}

TEST(Win32Files, SourcesThatCannotBeOpened) {
    const std::string folder = Scratch();
    const std::string held = folder + "held.lsp";
    Write(held, "x");
    // Share mode 0 keeps out even readers. The handle has to stay open until the loop is done.
    HANDLE other = ::CreateFileA(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    struct Case {
        std::string path;
        DWORD error;
    };
    // An empty path has to be reported like a missing file. The last case cuts the trailing
    // backslash off to name the folder itself.
    const Case cases[] = {
        {folder + "missing.lsp", ERROR_FILE_NOT_FOUND},
        {"", ERROR_FILE_NOT_FOUND},
        {held, ERROR_SHARING_VIOLATION},
        {folder.substr(0, folder.size() - 1), ERROR_ACCESS_DENIED},  // a folder
    };
    for (const Case& c : cases) {
        InputFile in;
        EXPECT_FALSE(in.Open(c.path)) << c.path;
        EXPECT_FALSE(in.IsOpen());
        EXPECT_EQ(static_cast<DWORD>(in.OpenError()), c.error) << c.path;
    }
    ::CloseHandle(other);
}

// Names in the folder that a page's temporary would have.
int Temporaries(const std::string& folder) {
    WIN32_FIND_DATAA found{};
    HANDLE h = ::FindFirstFileA((folder + ".tarnwick-*").c_str(), &found);
    // No match at all is reported as an invalid handle and counts as zero.
    if (h == INVALID_HANDLE_VALUE) return 0;
    int n = 0;
    // FindFirstFileA has already delivered one match, so it is counted before the next is asked
    // for.
    do ++n;
    while (::FindNextFileA(h, &found));
    ::FindClose(h);
    return n;
}

TEST(Win32Files, PageIsTextModeAndReplacesTheOldOneWhenWhole) {
    const std::string page = Scratch() + "page.htm";
    // Longer than the first new page, so any rest of the old one left behind would show up in the
    // comparison.
    Write(page, std::string(5000, 'x'));
    for (std::size_t size : {std::size_t{10}, std::size_t{3} << 20}) {  // one write, and the writer thread
        PageFile out;
        ASSERT_TRUE(out.Open(page, {}));
        out.Write("<PRE>\n");
        // Text mode puts a carriage return before each line feed, even where one stands already:
        // "a\r\n" becomes "a\r\r\n".
        out.Write("a\r\nb\n\n");
        out.Write(std::string(size, 'y'));
        // In the second round the old page is the one the first round wrote, which begins with
        // <PRE>.
        EXPECT_EQ(Read(page).substr(0, 5), size == 10 ? "xxxxx" : "<PRE>") << "the old page until the new one is whole";
        out.Close();
        EXPECT_EQ(Read(page), "<PRE>\r\na\r\r\nb\r\n\r\n" + std::string(size, 'y'));
        EXPECT_EQ(Temporaries(Scratch()), 0);
    }
}

TEST(Win32Files, AbandonedPageLeavesTheOldOneAndNoTemporary) {
    const std::string page = Scratch() + "kept.htm";
    Write(page, "old page");
    {
        // The scope ends without a Close, so the destructor has to discard what was written.
        PageFile out;
        ASSERT_TRUE(out.Open(page, {}));
        out.Write(std::string(1 << 20, 'z'));
        // Also proves that the pattern in Temporaries fits the real names; otherwise the zero
        // counts would pass without meaning anything.
        EXPECT_EQ(Temporaries(Scratch()), 1);
    }
    EXPECT_EQ(Read(page), "old page");
    EXPECT_EQ(Temporaries(Scratch()), 0);
}

TEST(Win32Files, PageThatIsItsOwnSourceIsRefusedUntouched) {
    const std::string source = Scratch() + "self.lsp";
    Write(source, "(setq a 1)\r\n");
    InputFile in;
    ASSERT_TRUE(in.Open(source));
    PageFile out;
    // The source's identity is passed along so that the page can be recognised as the same file
    // before anything is written to it.
    EXPECT_FALSE(out.Open(source, in.Identity()));
    EXPECT_FALSE(out.IsOpen());
    // The source is not shared while open, so Read would get nothing before this.
    in.Close();
    EXPECT_EQ(Read(source), "(setq a 1)\r\n");
}

TEST(Win32Files, PagesThatCannotBeOpened) {
    const std::string folder = Scratch();
    ::CreateDirectoryA((folder + "taken.htm").c_str(), nullptr);  // a folder in the page's place
    // Three causes: the name is taken by a folder, the parent folder does not exist, the path is
    // empty.
    for (const std::string& path : {folder + "taken.htm", folder + "no-such-folder\\page.htm", std::string()}) {
        PageFile out;
        EXPECT_FALSE(out.Open(path, {})) << path;
        EXPECT_NE(out.OpenError(), 0) << path;
    }
}

TEST(Win32Files, WriteErrorCarriesCausePathAndSystemText) {
    // T:\full\second.htm leads to a device that is always full (the test script links it).
    const std::string page = "T:\\full\\second.htm";
    if (::GetFileAttributesA("T:\\full") == INVALID_FILE_ATTRIBUTES) GTEST_SKIP() << "no full target";
    PageFile out;
    ASSERT_TRUE(out.Open(page, {}));
    out.Write(std::string(1000, 'x'));
    try {
        // Opening and writing succeed; the full disk must be reported here at the latest, as an
        // exception.
        out.Close();
        FAIL() << "no error";
    } catch (const FileError& e) {
        EXPECT_EQ(e.cause(), FileError::Cause::DiskFull);
        EXPECT_EQ(e.path(), page);
        // Windows has two codes for a full disk, and which one arrives depends on the device.
        EXPECT_TRUE(e.osError() == ERROR_DISK_FULL || e.osError() == ERROR_HANDLE_DISK_FULL) << e.osError();
        EXPECT_STRNE(e.reason(), "");
        // System messages normally end in a line break, which must be gone so that the reason can
        // stand inside a sentence.
        EXPECT_NE(std::string(e.reason()).back(), '\n');
    }
    // A page whose Close failed still counts as closed.
    EXPECT_FALSE(out.IsOpen());
}

TEST(Win32Files, PathRulesAreBackslashAndTheAnsiCodePagesLeadBytes) {
    const tarnwick::PathRules rules = tarnwick::NativePathRules();
    EXPECT_EQ(rules.separator, '\\');
    ASSERT_NE(rules.isLeadByte, nullptr);
    for (int b = 0; b < 256; ++b) {
        // The function gives a BOOL, in which any nonzero value means true, so it is made a bool
        // before comparing.
        EXPECT_EQ(rules.isLeadByte(static_cast<unsigned char>(b)), ::IsDBCSLeadByte(static_cast<BYTE>(b)) != FALSE)
            << b;
    }
    // Run with LC_ALL=ja_JP.UTF-8, which gives Wine's programs code page 932.
    if (const char* expected = std::getenv("TARNWICK_EXPECT_ACP")) {
        // Without this check, a run meant for another code page whose set-up failed would end in
        // the skip below and go unnoticed.
        ASSERT_EQ(::GetACP(), static_cast<UINT>(std::atoi(expected)));
    }
    if (::GetACP() != 932) GTEST_SKIP() << "code page " << ::GetACP() << " has no lead bytes";
    // In code page 932, 0x95 0x5C is one character whose second byte is a backslash.
    EXPECT_EQ(tarnwick::NamePart("C:\\dir\\\x95\x5C.lsp", rules), "\x95\x5C.lsp");
}
