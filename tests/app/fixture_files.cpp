// File helpers over the fixture drive.
#include "fixture_files.hpp"

#include <windows.h>

#include <fstream>
#include <iterator>

std::string ReadBytes(const std::string& path) {
    // Binary mode keeps carriage returns and 0x1A bytes, which text mode on Windows would alter or
    // take as the end. A failed open yields no characters, hence the empty result.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// True for folders as well as files, since either has attributes.
bool Exists(const std::string& path) { return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

namespace {
// Works depth first, because RemoveDirectoryA removes only an empty folder. A folder that isn't
// there gives no search handle and is passed over.
void RemoveTree(const std::string& folder) {
    WIN32_FIND_DATAA found;
    HANDLE h = ::FindFirstFileA((folder + "\\*").c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = found.cFileName;
            // Without this the recursion would enter the folder itself and its parent. In a
            // do-while loop, continue still runs FindNextFileA.
            if (name == "." || name == "..") continue;
            const std::string path = folder + "\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(path);
            } else {
                ::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                ::DeleteFileA(path.c_str());
            }
        } while (::FindNextFileA(h, &found));
        ::FindClose(h);
    }
    ::RemoveDirectoryA(folder.c_str());
}
}  // namespace

std::string FreshFolder(const std::string& name) {
    ::CreateDirectoryA("T:\\out", nullptr);
    const std::string folder = "T:\\out\\" + name;
    // Pages left by an earlier run must not pass for new ones.
    RemoveTree(folder);
    ::CreateDirectoryA(folder.c_str(), nullptr);
    return folder + "\\";
}

std::string ExpectedPage(const std::string& caseName) { return ReadBytes("T:\\expected\\" + caseName + ".htm"); }

bool HaveFixtures() { return Exists("T:\\lisp\\demo.lsp") && Exists("T:\\expected\\demo.htm"); }
