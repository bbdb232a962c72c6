// The page file: written to a temporary beside the page and renamed over it when whole,
// large pages through the writer thread, failures that leave the previous page, and the
// source read to its end whatever size the system reports.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tarnwick/files/file_layer.hpp"
#include "tarnwick/file_error.hpp"
#include "tarnwick/pending_pages.hpp"
#include "test_support.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::ScratchDir;
using test::WriteBytes;

int Temporaries(const fs::path& folder) {
    int n = 0;
    for (const auto& entry : fs::directory_iterator(folder)) n += entry.path().filename().string().starts_with(".tarnwick-");
    return n;
}

// A text whose every position tells where it is, so that a lost, doubled or reordered
// buffer shows.
std::string Numbered(std::size_t size) {
    std::string text;
    for (std::size_t i = 0; text.size() < size; ++i) text += std::to_string(i) + (i % 7 == 0 ? "\n" : " ");
    text.resize(size);
    return text;
}

TEST(PageFile, PagesOfEverySizeArriveWholeUnderTheirName) {
    ScratchDir dir;
    const std::string page = dir / "p.htm";
    WriteBytes(page, "old");
    // One write, the buffer's size around its edges, and many buffers through the writer.
    for (std::size_t size : {std::size_t{0}, std::size_t{1000}, std::size_t{(1u << 20) - 1}, std::size_t{1u << 20},
                             std::size_t{(1u << 20) + 1}, std::size_t{9u << 20}}) {
        const std::string text = Numbered(size);
        PageFile out;
        ASSERT_TRUE(out.Open(page, FileIdentity{}));
        // Half through Write (LF to CR LF), a quarter through WriteBytes (as they stand),
        // the rest through Room and Commit.
        out.Write(std::string_view(text).substr(0, size / 2));
        out.WriteBytes(std::string_view(text).substr(size / 2, size / 4));
        std::size_t done = size / 2 + size / 4;
        while (done < size) {
            char* limit = nullptr;
            char* room = out.Room(PageFile::kRoomLimit, limit);
            const std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(limit - room), size - done);
            std::copy_n(text.data() + done, take, room);
            out.Commit(room + take);
            done += take;
        }
        EXPECT_NE(ReadBytes(page), text) << "the page took its name before it was whole";
        out.Close();
        EXPECT_EQ(ReadBytes(page), test::ToDisk(text.substr(0, size / 2)) + text.substr(size / 2)) << size;
        EXPECT_EQ(Temporaries(dir.path()), 0) << size;
    }
}

// Pieces collected on pages of their own, on other threads, go into a page after its own
// bytes and before the ones written after them, in order, whether it is a file or memory:
// no piece, written or not, lost, doubled or moved. A piece may span buffers or be empty.
TEST(PageFile, PiecesOfOtherPagesArriveInOrder) {
    ScratchDir dir;
    const std::string path = dir / "p.htm";
    const std::string text = Numbered(7u << 20);
    const std::size_t sizes[] = {0, 1, 1000, (1u << 20) - 5, 1u << 20, (3u << 20) + 7, 200};
    for (bool toFile : {false, true}) {
        std::string memory;
        PageFile out;
        if (toFile) {
            ASSERT_TRUE(out.Open(path, FileIdentity{}));
        } else {
            out.OpenMemory(&memory);
        }
        PageFile::BufferPool pool;
        out.WriteBytes("head");
        std::size_t at = 0;
        std::vector<std::thread> threads;
        std::vector<std::vector<PageFile::Buffer>> pieces(std::size(sizes));
        for (std::size_t k = 0; k < std::size(sizes); ++k) {
            threads.emplace_back([&, k, begin = at] {
                PageFile piece;
                piece.OpenPieces(pool);
                for (std::size_t done = 0; done < sizes[k];) {
                    char* limit = nullptr;
                    char* room = piece.Room(std::min<std::size_t>(sizes[k] - done, PageFile::kRoomLimit), limit);
                    const std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(limit - room), sizes[k] - done);
                    std::copy_n(text.data() + begin + done, take, room);
                    piece.Commit(room + take);
                    done += take;
                }
                pieces[k] = piece.TakePieces();
            });
            at += sizes[k];
        }
        for (std::thread& t : threads) t.join();
        for (std::vector<PageFile::Buffer>& p : pieces) {
            out.AppendPieces(p, pool);
            EXPECT_TRUE(p.empty());
        }
        out.WriteBytes("tail");
        out.Close();
        const std::string expected = "head" + text.substr(0, at) + "tail";
        EXPECT_TRUE((toFile ? ReadBytes(path) : memory) == expected) << "to a file " << toFile;
    }
    EXPECT_EQ(Temporaries(dir.path()), 0);
}

// A page whose name leads to the source (itself, or a link to it) is refused and says so;
// the source stays as it was.
TEST(PageFile, APageThatIsTheSourceIsRefused) {
    ScratchDir dir;
    const std::string source = dir / "a.lsp";
    WriteBytes(source, "(princ)\n");
    fs::create_symlink("a.lsp", dir / "link.htm");
    const FileIdentity identity = IdentityOfPath(source);
    ASSERT_TRUE(identity.known);
    for (const std::string& page : {source, dir / "link.htm"}) {
        PageFile out;
        EXPECT_FALSE(out.Open(page, identity)) << page;
        EXPECT_TRUE(out.OpenFoundSource()) << page;
    }
    PageFile other;
    EXPECT_FALSE(other.Open(dir / "none/p.htm", identity));
    EXPECT_FALSE(other.OpenFoundSource());
    EXPECT_EQ(SystemErrorText(other.OpenError()), "No such file or directory");
    EXPECT_EQ(ReadBytes(source), "(princ)\n");
    EXPECT_FALSE(IdentityOfPath(dir / "none").known);
}

TEST(PageFile, AnAbandonedPageLeavesThePreviousOneAndNoTemporary) {
    ScratchDir dir;
    const std::string page = dir / "p.htm";
    WriteBytes(page, "the previous page");
    for (std::size_t size : {std::size_t{100}, std::size_t{5u << 20}}) {
        {
            PageFile out;
            ASSERT_TRUE(out.Open(page, FileIdentity{}));
            out.Write(Numbered(size));
            EXPECT_EQ(ReadBytes(page), "the previous page");
        }
        EXPECT_EQ(ReadBytes(page), "the previous page");
        EXPECT_EQ(Temporaries(dir.path()), 0);
    }
}

// The writer thread's error reaches the page's thread as FileError, at a later
// hand-over or at the close; the temporary goes, the previous page stays.
TEST(PageFile, AWriteErrorOfALargePageLeavesThePreviousOne) {
    ScratchDir dir;
    const std::string page = dir / "p.htm";
    WriteBytes(page, "the previous page");
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto* savedHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = 3u << 20;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    bool thrown = false;
    try {
        PageFile out;
        ASSERT_TRUE(out.Open(page, FileIdentity{}));
        for (int i = 0; i < 16; ++i) out.Write(std::string(1u << 20, 'x'));
        out.Close();
    } catch (const FileError& e) {
        thrown = true;
        EXPECT_EQ(e.cause(), FileError::Cause::FileTooLarge);
        EXPECT_EQ(e.path(), page);
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedHandler);
    EXPECT_TRUE(thrown);
    EXPECT_EQ(ReadBytes(page), "the previous page");
    EXPECT_EQ(Temporaries(dir.path()), 0);
}

// What a signal handler calls when the process ends at once: no temporary stays, and
// no page appears (where the system offers unnamed files, there is nothing to remove).
TEST(PageFile, RemovePendingPagesLeavesNoTemporary) {
    ScratchDir dir;
    {
        PageFile a;
        PageFile b;
        ASSERT_TRUE(a.Open(dir / "a.htm", FileIdentity{}));
        ASSERT_TRUE(b.Open(dir / "b.htm", FileIdentity{}));
        a.Write(std::string(3u << 20, 'a'));
        RemovePendingPages();
        EXPECT_EQ(Temporaries(dir.path()), 0);
    }
    EXPECT_EQ(Temporaries(dir.path()), 0);
    EXPECT_FALSE(fs::exists(dir / "a.htm"));
    EXPECT_FALSE(fs::exists(dir / "b.htm"));
}

// Replacing a page goes through a named link for a moment: it is taken by the register
// of temporaries, and gone afterwards.
TEST(PageFile, ConcurrentPagesOfOneNameEachArriveWhole) {
    ScratchDir dir;
    const std::string page = dir / "p.htm";
    PageFile a;
    PageFile b;
    ASSERT_TRUE(a.Open(page, FileIdentity{}));
    ASSERT_TRUE(b.Open(page, FileIdentity{}));
    a.Write("from a");
    b.Write("from b");
    a.Close();
    EXPECT_EQ(ReadBytes(page), "from a");
    b.Close();  // the page appeared after b was begun
    EXPECT_EQ(ReadBytes(page), "from b");
    EXPECT_EQ(Temporaries(dir.path()), 0);
}

TEST(PageFile, NamesThatCannotTakeAPage) {
    ScratchDir dir;
    fs::create_directory(dir / "folder.htm");
    WriteBytes(dir / "source.lsp", "(setq a 1)\r\n");
    InputFile source;
    ASSERT_TRUE(source.Open(dir / "source.lsp"));
    fs::create_symlink("source.lsp", dir / "link.htm");
    struct Case {
        std::string path;
        int error;
    };
    const Case cases[] = {
        {dir / "folder.htm", EISDIR},
        {dir / "missing/p.htm", ENOENT},
        {dir / "source.lsp/p.htm", ENOTDIR},
        {dir / "source.lsp", EBUSY},  // the source itself
        {dir / "link.htm", EBUSY},    // a link that leads to the source
        {"", ENOENT},
    };
    for (const Case& c : cases) {
        PageFile out;
        EXPECT_FALSE(out.Open(c.path, source.Identity())) << c.path;
        EXPECT_EQ(out.OpenError(), c.error) << c.path;
    }
    EXPECT_EQ(Temporaries(dir.path()), 0);
    EXPECT_EQ(ReadBytes(dir / "source.lsp"), "(setq a 1)\r\n");
}

TEST(InputFile, ReadsPastTheSizeTheSystemReports) {
    // Files of /proc report size 0 and have content.
    struct stat st {};
    if (::stat("/proc/self/status", &st) != 0 || st.st_size != 0) GTEST_SKIP() << "no /proc here";
    InputFile in;
    ASSERT_TRUE(in.Open("/proc/self/status"));
    const std::string all = in.ReadAll();
    EXPECT_NE(all.find("Name:"), std::string::npos);
    EXPECT_EQ(all.back(), '\n');
    EXPECT_NE(in.ReadWhole().find("Name:"), std::string_view::npos);
}

// A large source, as ReadWhole gives it, stays whole or is reported cut short: cut after
// the read began (the bytes past the cut then read as zeros, without a crash), grown
// after the open (read to its new end), or left alone.
TEST(InputFile, ALargeSourceChangedWhileReadIsWholeOrReportedCut) {
    ScratchDir dir;
    const std::string path = dir / "big.lsp";
    const std::size_t size = (9u << 20) + 123;
    const std::string text = Numbered(size);
    enum class Change { None, CutAfterRead, GrownAfterOpen };
    for (Change change : {Change::None, Change::CutAfterRead, Change::GrownAfterOpen}) {
        WriteBytes(path, text);
        InputFile in;
        ASSERT_TRUE(in.Open(path));
        if (change == Change::GrownAfterOpen) {
            std::FILE* f = std::fopen(path.c_str(), "ab");
            ASSERT_NE(f, nullptr);
            std::fputs("(princ)\r\n", f);
            std::fclose(f);
        }
        const std::string_view whole = in.ReadWhole();
        if (change == Change::CutAfterRead) {
            ASSERT_EQ(::truncate(path.c_str(), 1u << 20), 0);
            ASSERT_EQ(whole.size(), size);
            EXPECT_EQ(whole.substr(0, 1u << 20), std::string_view(text).substr(0, 1u << 20));
            EXPECT_EQ(whole.find_first_not_of('\0', 1u << 20), std::string_view::npos);
            EXPECT_THROW(in.CheckWhole(), FileError);
        } else {
            EXPECT_EQ(whole, change == Change::None ? text : text + "(princ)\r\n");
            EXPECT_NO_THROW(in.CheckWhole());
        }
        in.Close();
    }
    // A new mapping in the place of a mended one is whole again.
    WriteBytes(path, text);
    InputFile again;
    ASSERT_TRUE(again.Open(path));
    EXPECT_EQ(again.ReadWhole(), text);
    EXPECT_NO_THROW(again.CheckWhole());
}

}  // namespace
}  // namespace tarnwick
