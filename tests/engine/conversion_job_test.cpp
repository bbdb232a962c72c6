// The conversion job on real files: the page it writes, the hook calls of good and
// failed jobs, the page that would be the source, and errors inside a phase.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "tarnwick/conversion_job.hpp"
#include "tarnwick/file_error.hpp"
#include "tarnwick/files/file_layer.hpp"
#include "html_converter.hpp"
#include "test_support.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using test::GoodJobEvents;
using test::ReadBytes;
using test::RecordingHost;
using test::ScratchDir;
using test::WriteBytes;

// The whole list of hook events of a job whose source will not open. Tests compare it for
// equality, so any extra event fails them. The file name and output path also reach the host, but
// are recorded in its fields and add no event.
const std::vector<std::string> kInputFailure{"reset", "message:Unable to open input file."};
const std::vector<std::string> kOutputFailure{"reset", "message:Unable to open output file."};

// The outcome of the last RunJob: it must agree with the hook calls the host saw.
JobOutcome lastOutcome;

// Gives back the page path the host was told. If ConvertFile throws, lastOutcome keeps the value
// of the job before, so tests that expect a FileError must not read it.
std::string RunJob(RecordingHost& host, const std::string& input, const std::string& background,
                const std::string& outputDir) {
    lastOutcome = ConvertFile(host, input, background, outputDir, NativePathRules());
    return host.outputPath;
}

class ConversionJob : public ::testing::Test {
protected:
    void SetUp() override {
        source = dir / "demo.lsp";
        WriteBytes(source, kSource);
        fs::create_directory(dir.path() / "out");
        out = dir / "out";
        // Counted last, once the set-up files are written, so that TearDown compares only what the
        // test body left open.
        descriptors = test::OpenDescriptorCount();
    }
    // Every job releases its converter, and with it both files.
    void TearDown() override { EXPECT_EQ(test::OpenDescriptorCount(), descriptors); }

    // Holds a comment, a string with the three characters HTML needs as entities, and CR LF line
    // ends, so one short source reaches several paths of the body conversion.
    static constexpr std::string_view kSource = "(setq a 1) ; one\r\n(princ \"<&>\")\r\n";
    ScratchDir dir;
    std::string source;
    std::string out;
    std::size_t descriptors = 0;
};

TEST_F(ConversionJob, GoodJobWritesFramePlusBody) {
    RecordingHost host(false);
    EXPECT_EQ(RunJob(host, source, "/img/paper.gif", out), out + "/demo.htm");
    EXPECT_EQ(host.events, GoodJobEvents());
    EXPECT_EQ(lastOutcome.status, JobStatus::Converted);
    EXPECT_EQ(host.name, "demo.lsp");

    std::string frame;
    {
        // The expected frame comes from the converter's own phases, run by hand into memory. The
        // test therefore checks how the job joins frame, body and closing tags, not the wording of
        // the frame.
        CHtmlConverter c;
        c.m_strInputPath = source;
        c.m_strTitle = "demo.lsp";
        // The job was given "/img/paper.gif", yet the page must name the bare file: the folder
        // part is dropped.
        c.m_strBackground = "paper.gif";
        c.m_fileOut.OpenMemory(&frame);
        c.WriteHead();
        c.FinishBodyTag();
        c.WriteHeading();
        c.m_fileOut.Close();
    }
    EXPECT_EQ(ReadBytes(out + "/demo.htm"), frame + test::ConvertSource(kSource) + "</PRE></BODY></HTML>");
    EXPECT_EQ(ReadBytes(source), kSource);
}

TEST_F(ConversionJob, OptionChoosesTheTable) {
    WriteBytes(source, "(vla-get-Area o)");
    RecordingHost off(false);
    RunJob(off, source, "", out);
    // The name is only in the Visual LISP list, so with the option off nothing is bold. The search
    // covers the whole page, which works only while the frame itself has no bold tag; "<BODY" does
    // not match "<B>".
    EXPECT_EQ(ReadBytes(out + "/demo.htm").find("<B>"), std::string::npos);
    RecordingHost on(true);
    RunJob(on, source, "", out);
    EXPECT_NE(ReadBytes(out + "/demo.htm").find("<B><FONT COLOR=\"#0000FF\">vla-get-Area</FONT></B>"),
              std::string::npos);
}

TEST_F(ConversionJob, ExistingPageIsReplaced) {
    // Far longer than the new page, so that an open without truncation would leave a tail of old
    // bytes behind.
    WriteBytes(out + "/demo.htm", std::string(100000, 'z'));
    RecordingHost host;
    // The trailing slash must not be doubled in the derived path.
    RunJob(host, source, "", out + "/");
    EXPECT_EQ(host.outputPath, out + "/demo.htm");
    EXPECT_EQ(host.events, GoodJobEvents());
    const std::string page = ReadBytes(out + "/demo.htm");
    EXPECT_TRUE(page.starts_with("<HTML>\r\n"));
    EXPECT_TRUE(page.ends_with("</HTML>"));
    // Nothing of the old page survives (the temp path in the TITLE may hold "zz", never
    // a run as long as this).
    EXPECT_EQ(page.find(std::string(64, 'z')), std::string::npos);
    EXPECT_LT(page.size(), 100000u);
}

TEST_F(ConversionJob, EmptySourceGivesFrameOnly) {
    WriteBytes(source, "");
    RecordingHost host;
    RunJob(host, source, "", out);
    EXPECT_EQ(host.events, GoodJobEvents());
    // The frame is 317 fixed bytes plus the full source path and the file name, once each. With a
    // path of 30 bytes that makes 317 + 30 + 8 = 355. The scratch path varies between runs, so the
    // size is worked out here.
    EXPECT_EQ(ReadBytes(out + "/demo.htm").size(), 317 + source.size() + std::string("demo.lsp").size());
}

TEST_F(ConversionJob, MissingSource) {
    RecordingHost host;
    RunJob(host, dir / "missing.lsp", "", out);
    EXPECT_EQ(host.events, kInputFailure);
    EXPECT_EQ(lastOutcome.status, JobStatus::InputNotOpened);
    EXPECT_EQ(lastOutcome.systemError, ENOENT);
    // The derived texts are set before the open.
    EXPECT_EQ(host.name, "missing.lsp");
    EXPECT_EQ(host.outputPath, out + "/missing.htm");
    // The source is opened before the page, so a job that fails here leaves no empty page behind.
    EXPECT_FALSE(fs::exists(out + "/missing.htm"));
}

TEST_F(ConversionJob, UnreadableSources) {
    fs::create_directory(dir / "folder.lsp");
    // An empty path, a folder with a source's extension, and a plain folder. POSIX lets a folder
    // be opened for reading, so a successful open alone does not prove a usable source.
    for (const std::string& input : {std::string(""), dir / "folder.lsp", dir.path().string()}) {
        RecordingHost host;
        RunJob(host, input, "", out);
        EXPECT_EQ(host.events, kInputFailure) << input;
    }
}

TEST_F(ConversionJob, MissingSourceLeavesExistingPage) {
    WriteBytes(out + "/gone.htm", "old page");
    RecordingHost host;
    RunJob(host, dir / "gone.lsp", "", out);
    EXPECT_EQ(host.events, kInputFailure);
    EXPECT_EQ(ReadBytes(out + "/gone.htm"), "old page");
}

TEST_F(ConversionJob, PageCannotBeOpened) {
    // A missing folder (the job creates none), a path through a regular file, and a
    // folder standing in the page's place: each holds for root too.
    fs::create_directory(out + "/demo.htm");
    const std::string cases[] = {dir / "no-such-folder", source, out};
    for (const std::string& outputDir : cases) {
        RecordingHost host;
        RunJob(host, source, "", outputDir);
        EXPECT_EQ(host.events, kOutputFailure) << outputDir;
        EXPECT_EQ(lastOutcome.status, JobStatus::OutputNotOpened) << outputDir;
        // The error number depends on the case, so the test asks only that one was recorded.
        EXPECT_NE(lastOutcome.systemError, 0) << outputDir;
        EXPECT_EQ(host.outputPath, outputDir + "/demo.htm");
    }
    EXPECT_FALSE(fs::exists(dir / "no-such-folder"));
    EXPECT_TRUE(fs::is_directory(out + "/demo.htm"));
    EXPECT_EQ(ReadBytes(source), kSource);
}

TEST_F(ConversionJob, FifoFailsItsOpenWithoutWaiting) {
    // No process ever opens the other end: a blocking open would hang the job.
    ASSERT_EQ(::mkfifo((dir / "pipe.lsp").c_str(), 0600), 0);
    // This local hides the fixture's path of the same name, hence this->source further down.
    RecordingHost source;
    RunJob(source, dir / "pipe.lsp", "", out);
    EXPECT_EQ(source.events, kInputFailure);

    // The two ends behave differently under POSIX: a non-blocking open for writing fails when
    // there is no reader, while one for reading succeeds at once, so the source side needs a check
    // of the file type.
    ASSERT_EQ(::mkfifo((out + "/demo.htm").c_str(), 0600), 0);
    RecordingHost page;
    RunJob(page, this->source, "", out);
    EXPECT_EQ(page.events, kOutputFailure);
}

// A source whose page would be itself: converting foo.htm into its own folder.
class PageIsSource : public ConversionJob {
protected:
    void SetUp() override {
        ConversionJob::SetUp();
        page = dir / "page.htm";
        WriteBytes(page, kSource);
    }
    // The source itself opens, so the refusal is reported as an output failure. The page is read
    // back each time, because truncating it would destroy the source.
    void ExpectRefused(const std::string& input, const std::string& outputDir) {
        RecordingHost host;
        RunJob(host, input, "", outputDir);
        EXPECT_EQ(host.events, kOutputFailure) << input << " -> " << outputDir;
        EXPECT_EQ(ReadBytes(page), kSource);
    }
    std::string page;
};

TEST_F(PageIsSource, SamePath) {
    ExpectRefused(page, dir.path().string());
    ExpectRefused(page, dir.path().string() + "/");
    // Spelled differently from the source's folder, so comparing the path texts would miss the
    // match.
    ExpectRefused(page, dir.path().string() + "/./");
}

TEST_F(PageIsSource, RelativeAndAbsolutePaths) {
    const fs::path cwd = fs::current_path();
    // The working directory belongs to the whole process and is put back below for later tests.
    // The helper uses EXPECT checks, so a failed one does not skip that step.
    fs::current_path(dir.path());
    ExpectRefused("page.htm", dir.path().string());
    ExpectRefused(page, ".");
    fs::current_path(cwd);
}

TEST_F(PageIsSource, FolderThroughSymlink) {
    fs::create_directory_symlink(dir.path(), dir / "alias");
    ExpectRefused(page, dir / "alias");
    ExpectRefused(dir / "alias/page.htm", dir.path().string());
}

TEST_F(PageIsSource, PageIsSymlinkToSource) {
    fs::create_symlink(page, out + "/page.htm");
    ExpectRefused(page, out);
}

TEST_F(PageIsSource, PageIsHardLinkToSource) {
    // Resolving links does not help here: both names are real paths of one file, so the files
    // themselves have to be compared.
    fs::create_hard_link(page, out + "/page.htm");
    ExpectRefused(page, out);
    EXPECT_EQ(ReadBytes(out + "/page.htm"), kSource);
}

TEST_F(PageIsSource, OtherFolderIsFine) {
    RecordingHost host;
    RunJob(host, page, "", out);
    EXPECT_EQ(host.events, GoodJobEvents());
    EXPECT_EQ(ReadBytes(page), kSource);
    EXPECT_TRUE(ReadBytes(out + "/page.htm").starts_with("<HTML>"));
}

// A write error inside a phase passes to the caller as FileError, after the steps
// taken so far and without the status text; the converter is still released.
TEST_F(ConversionJob, WriteErrorOnFullDevice) {
    // A device in the page's place is written directly (a link there would be replaced).
    struct stat full {};
    // Making a device node usually needs root, so the test is skipped where that is refused.
    if (::stat("/dev/full", &full) != 0 || ::mknod((out + "/demo.htm").c_str(), S_IFCHR | 0666, full.st_rdev) != 0) {
        GTEST_SKIP() << "cannot make a device node here";
    }
    // An empty source gives a page of a few hundred bytes, the other one 2 MiB of semicolons, so
    // the error is met with little output and with much.
    for (std::size_t size : {std::size_t{0}, std::size_t{2} << 20}) {
        WriteBytes(source, std::string(size, ';'));
        RecordingHost host;
        try {
            RunJob(host, source, "", out);
            ADD_FAILURE() << "no FileError for a source of " << size << " bytes";
        } catch (const FileError& e) {
            EXPECT_EQ(e.cause(), FileError::Cause::DiskFull);
            EXPECT_EQ(e.path(), out + "/demo.htm");
            EXPECT_NE(std::string(e.reason()), "");
        }
        ASSERT_FALSE(host.events.empty());
        EXPECT_EQ(host.events.front(), "reset");
        // Strictly below the full count less one, so at least two of a good job's events must be
        // missing.
        EXPECT_LT(host.events.size(), GoodJobEvents().size() - 1);
        for (const std::string& e : host.events) EXPECT_FALSE(e.starts_with("status:") || e.starts_with("message:"));
    }
}

TEST(PageFile, FullDeviceThrowsDiskFull) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
    PageFile page;
    ASSERT_TRUE(page.Open("/dev/full", FileIdentity{}));
    // These few bytes must not throw yet: the error is expected from Close, which is where callers
    // learn of a failed write.
    page.Write("<HTML>\n");
    try {
        page.Close();
        FAIL() << "no FileError";
    } catch (const FileError& e) {
        EXPECT_EQ(e.cause(), FileError::Cause::DiskFull);
        EXPECT_EQ(e.path(), "/dev/full");
        EXPECT_EQ(e.osError(), ENOSPC);
    }
    // A Close that throws still leaves the file closed.
    EXPECT_FALSE(page.IsOpen());
}

TEST(PageFile, StoresEveryLfAsCrLf) {
    ScratchDir dir;
    {
        PageFile page;
        ASSERT_TRUE(page.Open(dir / "p.htm", FileIdentity{}));
        // Each LF gains a CR even where one already stands before it: "b\r\n" is stored as
        // "b\r\r\n", and these 6 bytes become 9.
        page.Write("a\nb\r\n\n");
        page.Write(std::string(300000, 'x') + "\n");
        // A CR without an LF after it passes through unchanged, also at the start of a write.
        page.Write("\rend");
        page.Close();
    }
    EXPECT_EQ(ReadBytes(dir / "p.htm"), "a\r\nb\r\r\n\r\n" + std::string(300000, 'x') + "\r\n\rend");
}

TEST(InputFile, ReadsRawBytesWhole) {
    ScratchDir dir;
    std::string bytes;
    // All 256 byte values, NUL included, followed by a megabyte of CR and one LF, would show any
    // text translation or early stop.
    for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
    bytes += std::string(1 << 20, '\r') + "\n";
    WriteBytes(dir / "s.lsp", bytes);
    InputFile in;
    ASSERT_TRUE(in.Open(dir / "s.lsp"));
    EXPECT_EQ(in.ReadAll(), bytes);
    EXPECT_EQ(in.ReadAll(), bytes);  // always from the start
}

}  // namespace
}  // namespace tarnwick
