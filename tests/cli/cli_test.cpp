// The command-line converter as a user types it: pages, folders, collisions, parallel
// runs, messages and exit status.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>

#include "cli_runner.hpp"

namespace fs = std::filesystem;
using tarnwick::test::ReadFile;
using tarnwick::test::RunCli;
using tarnwick::test::ScratchDir;
using tarnwick::test::WriteFile;

namespace {

// Holds one of each thing the page tests look for: a keyword, a string with angle brackets, a
// comment, a number, a Visual LISP name and CRLF line ends. Tests that must leave a source alone
// compare the file with this text afterwards.
const std::string kSource = "(defun c:Hello () (princ \"Hi <there>\") ; greet\r\n  (vla-get-ActiveDocument 12))\r\n";

// An empty part is found at position 0 of any text, so a check with one always passes.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// GoogleTest builds a new fixture object for each test, so each test gets its own scratch folder
// and finds no sources or pages of another; the folder goes when the fixture does.
class CliTest : public ::testing::Test {
protected:
    ScratchDir dir;
};

TEST_F(CliTest, ConvertsOneFileIntoItsOwnFolder) {
    WriteFile(dir / "lisp/hello.lsp", kSource);
    const auto run = RunCli(dir.path(), {"lisp/hello.lsp"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");  // nothing but errors on a pipe
    EXPECT_EQ(run.out, "");
    const std::string page = ReadFile(dir / "lisp/hello.htm");
    EXPECT_TRUE(Contains(page, "<TITLE>lisp/hello.lsp</TITLE>\r\n"));
    EXPECT_TRUE(Contains(page, "<CENTER><H1>hello.lsp</H1></CENTER>\r\n"));
    EXPECT_TRUE(Contains(page, "<B><FONT COLOR=\"#0000FF\">defun</FONT></B>"));
    EXPECT_TRUE(Contains(page, "&quot;Hi &lt;there&gt;&quot;</FONT>"));
    // Visual LISP names are plain unless asked for.
    EXPECT_TRUE(Contains(page, "</FONT>vla-get-ActiveDocument <"));
    EXPECT_EQ(page.substr(page.size() - 7), "</HTML>");
    EXPECT_EQ(ReadFile(dir / "lisp/hello.lsp"), kSource);
}

TEST_F(CliTest, OptionsReachThePage) {
    WriteFile(dir / "a.lsp", kSource);
    WriteFile(dir / "img/paper.gif", "GIF89a");
    // Neither out nor out/pages exists beforehand, so the converter has to create both levels. The
    // image is given by a path into another folder to show that only its name reaches the page.
    const auto run = RunCli(dir.path(), {"--visual-lisp", "-b", "img/paper.gif", "-o", "out/pages", "a.lsp"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string page = ReadFile(dir / "out/pages/a.htm");
    EXPECT_TRUE(Contains(page, "<BODY BACKGROUND=\"paper.gif\">\r\n"));
    EXPECT_TRUE(Contains(page, "<B><FONT COLOR=\"#0000FF\">vla-get-ActiveDocument</FONT></B>"));
    // The page names the image alone: a copy stands beside it.
    EXPECT_EQ(ReadFile(dir / "out/pages/paper.gif"), "GIF89a");
}

TEST_F(CliTest, FoldersGiveTheirLispFilesAndRecursionMirrorsSubFolders) {
    WriteFile(dir / "src/one.lsp", kSource);
    WriteFile(dir / "src/TWO.LSP", kSource);
    WriteFile(dir / "src/notes.txt", "not a source");
    WriteFile(dir / "src/a/x.lsp", "(a)");
    WriteFile(dir / "src/b/x.lsp", "(b)");

    auto flat = RunCli(dir.path(), {"-o", "flat", "src"});
    EXPECT_EQ(flat.exitCode, 0) << flat.err;
    EXPECT_TRUE(fs::exists(dir / "flat/one.htm"));
    EXPECT_TRUE(fs::exists(dir / "flat/TWO.htm"));
    EXPECT_FALSE(fs::exists(dir / "flat/notes.htm"));
    EXPECT_FALSE(fs::exists(dir / "flat/x.htm"));

    auto deep = RunCli(dir.path(), {"-r", "-o", "deep", "src"});
    EXPECT_EQ(deep.exitCode, 0) << deep.err;
    EXPECT_TRUE(fs::exists(dir / "deep/one.htm"));
    // The two sources share a name but not a body, so looking for each body's own letter catches
    // pages that were swapped or written over each other, which a check for existence would miss.
    EXPECT_TRUE(Contains(ReadFile(dir / "deep/a/x.htm"), "(</FONT>a"));
    EXPECT_TRUE(Contains(ReadFile(dir / "deep/b/x.htm"), "(</FONT>b"));

    // Without -o each page lands beside its source.
    auto beside = RunCli(dir.path(), {"-r", "src"});
    EXPECT_EQ(beside.exitCode, 0) << beside.err;
    EXPECT_TRUE(fs::exists(dir / "src/a/x.htm"));
    EXPECT_TRUE(fs::exists(dir / "src/b/x.htm"));
}

TEST_F(CliTest, TwoSourcesForOnePageTheLaterWinsAlsoInParallel) {
    std::vector<std::string> args = {"-j", "8", "-o", "out"};
    for (int i = 0; i < 40; ++i) {
        const std::string n = std::to_string(i);
        WriteFile(dir / ("p" + n + ".lsp"), "(first " + n + ")");
        WriteFile(dir / ("p" + n + ".txt"), "(second " + n + ")");
        // The place in the argument list decides the winner, not which job finishes last: each
        // .txt is pushed after its .lsp, so the .txt must own the page. Files named one by one are
        // converted here whatever their extension, while a folder's .txt files are passed over.
        args.push_back("p" + n + ".lsp");
        args.push_back("p" + n + ".txt");
    }
    const auto run = RunCli(dir.path(), args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    for (int i = 0; i < 40; ++i) {
        const std::string n = std::to_string(i);
        const std::string page = ReadFile(dir / ("out/p" + n + ".htm"));
        EXPECT_TRUE(Contains(page, "<TITLE>p" + n + ".txt</TITLE>")) << n;
        EXPECT_TRUE(Contains(page, "second")) << n;
    }
    // A collision is a warning only: the exit status above stays 0. The later source is named
    // first, the one it displaces second.
    EXPECT_TRUE(Contains(run.err, "warning: p7.txt and p7.lsp map to the same page out/p7.htm"));
}

TEST_F(CliTest, ParallelPagesAreIdenticalToSequentialOnes) {
    std::string body;
    for (int i = 0; i < 300; ++i) {
        // The body is written before its next line is added, so f0.lsp is empty and f299.lsp has
        // 299 lines. The unequal sizes give the parallel jobs unequal work.
        WriteFile(dir / ("src/f" + std::to_string(i) + ".lsp"), body);
        body += "(setq v" + std::to_string(i) + " \"s;" + std::to_string(i) + "\") ; c\r\n";
    }
    ASSERT_EQ(RunCli(dir.path(), {"-j", "1", "-o", "seq", "src"}).exitCode, 0);
    ASSERT_EQ(RunCli(dir.path(), {"-j", "7", "-o", "par", "src"}).exitCode, 0);
    for (int i = 0; i < 300; ++i) {
        std::string name = "f";
        name += std::to_string(i);
        name += ".htm";
        ASSERT_EQ(ReadFile(dir / "seq" / name), ReadFile(dir / "par" / name)) << name;
    }
}

// Every regular file below `root` by its path relative to it, with its bytes.
std::map<std::string, std::string> TreeFiles(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) files.emplace(entry.path().lexically_relative(root).string(), ReadFile(entry.path()));
    }
    return files;
}

TEST_F(CliTest, ParallelRecursivePagesAreIdenticalToSequentialOnes) {
    // Some 300 mirrored folders, each with a source of the same name (of varying size, so
    // that jobs finish out of order): a page written into another job's folder leaves its
    // own folder without it and the other's with the wrong page (each names its source).
    for (int a = 0; a < 20; ++a) {
        const std::string top = "src/a" + std::to_string(a);
        WriteFile(dir / (top + "/same.lsp"), "(setq top " + std::to_string(a) + ")\r\n");
        for (int b = 0; b < 15; ++b) {
            const std::string n = std::to_string(a * 15 + b);
            std::string body;
            // The line count runs from 0 to 36 and then starts over: source 36 gets 36 lines,
            // source 37 (a = 2, b = 7) gets none and is an empty file.
            for (int line = 0; line < (a * 15 + b) % 37; ++line) body += "(princ \"" + n + "\") ; " + n + "\r\n";
            WriteFile(dir / (top + "/b" + std::to_string(b) + "/same.lsp"), body);
        }
    }
    const auto seq = RunCli(dir.path(), {"-r", "-j", "1", "-o", "seq", "src"});
    ASSERT_EQ(seq.exitCode, 0) << seq.err;
    const auto par = RunCli(dir.path(), {"-r", "-j", "8", "-o", "par", "src"});
    ASSERT_EQ(par.exitCode, 0) << par.err;
    const auto expected = TreeFiles(dir / "seq");
    const auto actual = TreeFiles(dir / "par");
    // Twenty folders with one source of their own and fifteen below them: 20 * (1 + 15) = 320.
    // Checking the sequential tree first keeps the comparison below from passing on two trees that
    // are equally short.
    ASSERT_EQ(expected.size(), 320u);
    for (const auto& [path, page] : expected) {
        const auto it = actual.find(path);
        if (it == actual.end()) {
            ADD_FAILURE() << "par/" << path << " is missing";
        } else {
            EXPECT_TRUE(it->second == page) << "par/" << path << " differs from seq/" << path;
        }
    }
    for (const auto& [path, page] : actual) EXPECT_TRUE(expected.count(path)) << "par/" << path << " is extra";
}

TEST_F(CliTest, AFailedSourceIsReportedAndTheOthersAreConverted) {
    WriteFile(dir / "good1.lsp", kSource);
    WriteFile(dir / "good2.lsp", kSource);
    fs::create_directories(dir / "blocked/bad.htm");  // a folder where the page should go
    WriteFile(dir / "blocked/bad.lsp", kSource);
    // The two failing sources stand between good ones, so good2.lsp is converted only if the run
    // goes on after a failure.
    const auto run = RunCli(dir.path(), {"good1.lsp", "missing.lsp", "blocked/bad.lsp", "good2.lsp"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(Contains(run.err, "tarnwick: missing.lsp: Unable to open input file. (No such file or directory)\n")) << run.err;
    EXPECT_TRUE(Contains(run.err, "tarnwick: blocked/bad.lsp: Unable to open output file. (Is a directory)\n")) << run.err;
    EXPECT_TRUE(fs::exists(dir / "good1.htm"));
    EXPECT_TRUE(fs::exists(dir / "good2.htm"));
    EXPECT_FALSE(fs::exists(dir / "missing.htm"));
    EXPECT_EQ(ReadFile(dir / "blocked/bad.lsp"), kSource);
}

TEST_F(CliTest, AWriteErrorNamesThePageAndItsCause) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
    WriteFile(dir / "full.lsp", kSource);
    WriteFile(dir / "fine.lsp", kSource);
    fs::create_directories(dir / "out");
    // A device in the page's place is written directly (a link there would be replaced).
    struct stat full {};
    // Copying st_rdev, the device number, gives a second node for the same device, whose writes
    // fail for lack of space. Making a device node normally takes root rights, so an ordinary
    // user's run is skipped here.
    if (::stat("/dev/full", &full) != 0 || ::mknod((dir / "out/full.htm").c_str(), S_IFCHR | 0666, full.st_rdev) != 0) {
        GTEST_SKIP() << "cannot make a device node here";
    }
    const auto run = RunCli(dir.path(), {"-v", "-o", "out", "full.lsp", "fine.lsp"});
    EXPECT_EQ(run.exitCode, 1);
    // A failed write is the page's trouble, so the message leads with the page and puts the source
    // in parentheses; a source or page that will not open is reported under the source's name
    // instead.
    EXPECT_TRUE(Contains(run.err, "tarnwick: out/full.htm: No space left on device (converting full.lsp)\n")) << run.err;
    EXPECT_TRUE(Contains(run.err, "1 page written, 1 failed")) << run.err;
    EXPECT_EQ(run.out, "out/fine.htm\n");  // the failed page is never listed as written
    EXPECT_EQ(ReadFile(dir / "full.lsp"), kSource);
}

TEST_F(CliTest, ThePageIsNeverTheSource) {
    WriteFile(dir / "page.htm", kSource);
    const auto run = RunCli(dir.path(), {"page.htm"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(Contains(run.err, "tarnwick: page.htm: Unable to open output file.")) << run.err;
    EXPECT_EQ(ReadFile(dir / "page.htm"), kSource);
}

TEST_F(CliTest, APageNeverOverwritesAnotherSourceOfTheBatch) {
    WriteFile(dir / "a.htm", kSource);
    WriteFile(dir / "a.lsp", "(other)");
    // Without -o the page of a.lsp is a.htm, which is a source of the same run. a.htm is its own
    // page as well, so neither can be written; the check below picks the message for a.lsp.
    const auto direct = RunCli(dir.path(), {"a.htm", "a.lsp"});
    EXPECT_EQ(direct.exitCode, 1);
    EXPECT_TRUE(Contains(direct.err, "tarnwick: a.lsp: Unable to open output file. (its page ./a.htm is the source a.htm)"))
        << direct.err;

    // A link in the output folder that leads to another source is replaced by the page,
    // and the source stays as it was.
    fs::create_directories(dir / "sub");
    // A link's relative target is read from the folder that holds the link, so this one in sub
    // leads to a.htm in the scratch folder.
    fs::create_symlink("../a.htm", dir / "sub/b.htm");
    WriteFile(dir / "b.lsp", "(b)");
    const auto linked = RunCli(dir.path(), {"-j", "4", "-o", "sub", "b.lsp", "a.htm"});
    EXPECT_EQ(linked.exitCode, 0) << linked.err;
    EXPECT_FALSE(fs::is_symlink(dir / "sub/b.htm"));
    EXPECT_TRUE(ReadFile(dir / "sub/b.htm").starts_with("<HTML>"));
    EXPECT_TRUE(fs::exists(dir / "sub/a.htm"));
    EXPECT_EQ(ReadFile(dir / "a.htm"), kSource);
}

TEST_F(CliTest, OutputFolderThatCannotBeCreated) {
    WriteFile(dir / "a.lsp", kSource);
    WriteFile(dir / "file", "x");
    // The name before the slash is a regular file, so no folder can be made below it. The failure
    // is reported twice: once for the folder, once for the source that has nowhere to put its
    // page.
    const auto run = RunCli(dir.path(), {"-o", "file/sub", "a.lsp"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(Contains(run.err, "tarnwick: file/sub: cannot create folder")) << run.err;
    EXPECT_TRUE(Contains(run.err, "tarnwick: a.lsp: Unable to open output file.")) << run.err;
}

struct UsageCase {
    std::vector<std::string> args;
    int exitCode;
    std::string outPart;
    std::string errPart;
};

// Exit status 2 marks a command line that cannot be run, apart from the 1 of a conversion that
// failed.
TEST_F(CliTest, UsageHelpAndVersion) {
    const UsageCase cases[] = {
        {{}, 2, "", "tarnwick: no SOURCE given\nTry 'tarnwick --help'.\n"},
        {{"--frobnicate", "a.lsp"}, 2, "", "frobnicate"},
        {{"-j", "0", "a.lsp"}, 2, "", "-j: '0' is not between 1 and 1024"},
        {{"-o"}, 2, "", ""},
        {{"--help"}, 0, "Usage: tarnwick", ""},
        {{"--version"}, 0, "tarnwick 1.", ""},
    };
    for (const UsageCase& c : cases) {
        const auto run = RunCli(dir.path(), c.args);
        std::string shown;
        for (const auto& a : c.args) shown += a + " ";
        EXPECT_EQ(run.exitCode, c.exitCode) << shown << run.err;
        EXPECT_TRUE(Contains(run.out, c.outPart)) << shown << run.out;
        EXPECT_TRUE(Contains(run.err, c.errPart)) << shown << run.err;
    }
}

// A folder's files are taken in the order of their paths name by name, which is not the
// order of the paths' texts where a name is a prefix of another ("a" before "a b", "a-b"
// and "a.lsp" whatever the bytes that follow it).
TEST_F(CliTest, AFoldersFilesComeInTheOrderOfTheirPathsNameByName) {
    for (const char* name : {"a0", "a/x", "a-b", "a b", "a", "a-b/y", "A", "B/z", "_u"}) {
        WriteFile(dir / "src" / (std::string(name) + ".lsp"), "(x)");
    }
    const auto run = RunCli(dir.path(), {"-v", "-r", "-j", "1", "-o", "out", "src"});
    // Names compare byte by byte: capitals, underscore, small letters. Folder a comes before the
    // longer names that begin with it; among those the next byte decides: space 0x20, hyphen 0x2D,
    // dot 0x2E, digit 0x30. In the same way folder a-b comes before a-b.lsp. Sorting whole path
    // texts would put a/x.lsp after a.lsp, since the slash is 0x2F.
    EXPECT_EQ(run.out, "out/A.htm\nout/B/z.htm\nout/_u.htm\nout/a/x.htm\nout/a b.htm\nout/a-b/y.htm\nout/a-b.htm\n"
                       "out/a.htm\nout/a0.htm\n");
}

TEST_F(CliTest, QuietAndVerbose) {
    WriteFile(dir / "a.lsp", kSource);
    WriteFile(dir / "b.lsp", kSource);
    const auto verbose = RunCli(dir.path(), {"-v", "-j", "1", "a.lsp", "b.lsp"});
    EXPECT_EQ(verbose.out, "./a.htm\n./b.htm\n");
    EXPECT_TRUE(Contains(verbose.err, "tarnwick: 2 pages written, 0 failed")) << verbose.err;
    const auto quiet = RunCli(dir.path(), {"-q", "a.lsp", "missing.lsp"});
    EXPECT_EQ(quiet.out, "");
    // Equality rather than a search: -q drops the summary line but must keep the error.
    EXPECT_EQ(quiet.err, "tarnwick: missing.lsp: Unable to open input file. (No such file or directory)\n");
}

}  // namespace
