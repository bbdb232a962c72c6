// Writes generated AutoLISP sources for the whole-process comparison: one large file,
// or a folder of many files of real-world sizes.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "source_generator.hpp"

namespace {

using tarnwick::bench::SourceKind;

// Turns the command line into generated source files. The first argument and the argument count
// select a mode in main, which builds each text in memory and passes it to WriteFile. The exit
// status is 0 when all is written, 1 at the first failed write, with earlier files left in place,
// and 2 for a usage error.
int Usage() {
    std::cerr << "usage: tarnwick-gensrc one KIND|mixed BYTES SEED FILE\n"
                 "       tarnwick-gensrc many COUNT MIN_BYTES MAX_BYTES SEED DIR\n"
                 "       tarnwick-gensrc linked COUNT MIN_BYTES MAX_BYTES SEED DIR [CALL_PERCENT]\n"
                 "                       (a library that calls across its files, CALL_PERCENT of the body lines\n"
                 "                       (default 30); 100 files a folder: DIR/dNN/srcNNNNN.lsp)\n"
                 "KIND: code, comment, string, vlisp\n";
    return 2;
}

// Closes before testing the stream, so that a failure to flush the last bytes is reported too.
bool WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (!out) std::cerr << "tarnwick-gensrc: cannot write " << path << "\n";
    return static_cast<bool>(out);
}

// Text without leading digits gives 0, and a number too large gives the largest 64-bit value;
// neither is reported.
std::uint64_t Number(const char* text) { return std::strtoull(text, nullptr, 10); }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    const std::string mode = argv[1];
    if (mode == "one" && argc == 6) {
        const std::string kindName = argv[2];
        const std::size_t size = Number(argv[3]);
        const std::uint64_t seed = Number(argv[4]);
        SourceKind kind{};
        std::string text;
        if (kindName == "mixed") {
            text = tarnwick::bench::GenerateMixedSource(size, seed);
        } else if (tarnwick::bench::ParseSourceKind(kindName, kind)) {
            text = tarnwick::bench::GenerateSource(kind, size, seed);
        } else {
            return Usage();
        }
        return WriteFile(argv[5], text) ? 0 : 1;
    }
    if (mode == "many" && argc == 7) {
        const std::uint64_t count = Number(argv[2]);
        const std::uint64_t low = Number(argv[3]);
        const std::uint64_t high = Number(argv[4]);
        const std::uint64_t seed = Number(argv[5]);
        const std::string dir = argv[6];
        // The sizes are unsigned, so high - low would wrap to a huge number if the range were
        // reversed.
        if (high < low) return Usage();
        for (std::uint64_t i = 0; i < count; ++i) {
            // Sizes spread evenly over the range; kinds in turn.
            const std::size_t size = low + (high - low) * ((i * 7919) % count) / (count > 1 ? count - 1 : 1);
            // Cycles through the values 0 to 3, so file 5 gets kind 1.
            const auto kind = static_cast<SourceKind>(i % 4);
            char name[32];
            std::snprintf(name, sizeof name, "/src%05llu.lsp", static_cast<unsigned long long>(i));
            if (!WriteFile(dir + name, tarnwick::bench::GenerateSource(kind, size, seed + i))) return 1;
        }
        return 0;
    }
    if (mode == "linked" && (argc == 7 || argc == 8)) {
        const unsigned calls = argc == 8 ? static_cast<unsigned>(Number(argv[7])) : 30;
        if (calls > 60) return Usage();
        const std::uint64_t count = Number(argv[2]);
        const std::uint64_t low = Number(argv[3]);
        const std::uint64_t high = Number(argv[4]);
        const std::uint64_t seed = Number(argv[5]);
        const std::string dir = argv[6];
        // Unlike "many", which writes nothing and succeeds for a count of 0, this mode rejects it.
        if (high < low || count == 0) return Usage();
        for (std::uint64_t i = 0; i < count; ++i) {
            // Multiplying by 7919 modulo count scatters the sizes over the file order. With 5
            // files from 1000 to 5000 bytes the remainders 0, 4, 3, 2, 1 give 1000, 5000, 4000,
            // 3000 and 2000. The divisor is count - 1, so that the largest remainder reaches high;
            // a single file avoids a division by zero and gets low.
            const std::size_t size = low + (high - low) * ((i * 7919) % count) / (count > 1 ? count - 1 : 1);
            char folder[32];
            // File 250 goes to d02; from file 10000 on the folder number simply grows to three
            // digits.
            std::snprintf(folder, sizeof folder, "/d%02llu", static_cast<unsigned long long>(i / 100));
            std::error_code ec;
            // The error code form does not throw. If the folder could not be made, the open in
            // WriteFile fails and ends the run with 1.
            std::filesystem::create_directories(dir + folder, ec);
            const std::string path = dir + folder + "/" + tarnwick::bench::LinkedSourceName(i) + ".lsp";
            if (!WriteFile(path, tarnwick::bench::GenerateLinkedSource(i, count, size, seed, calls))) return 1;
        }
        return 0;
    }
    return Usage();
}
