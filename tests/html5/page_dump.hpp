// Every page that the html5 tests write also goes to one folder of the build tree, where
// the markup checker (html5_pages_valid) reads them after the tests.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace tarnwick::test {

inline void DumpPage(const std::string& name, std::string_view page) {
    const std::filesystem::path dir = TARNWICK_PAGE_DUMP;
    std::filesystem::create_directories(dir);
    std::ofstream(dir / name, std::ios::binary).write(page.data(), static_cast<std::streamsize>(page.size()));
}

}  // namespace tarnwick::test
