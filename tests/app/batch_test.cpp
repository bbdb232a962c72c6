// OK: single-file and batch mode, the output box equal to the input box, a source that
// cannot be opened inside a batch, Exit After Convert, OK twice, and a write error that
// ends a batch. Every page written is compared byte for byte with the page that the
// build machine's engine wrote for the same inputs.
#include <cstdlib>

#include "dialog_fixture.hpp"

using namespace harness;

namespace {

class BatchTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        if (!HaveFixtures()) GTEST_SKIP() << "fixture drive T: is not mapped (run scripts/test-windows.sh)";
    }

    // Chooses `names` in T:\lisp with the input picker.
    void Choose(HWND h, const std::vector<std::string>& names) {
        ui.fileAnswers.push_back({true, names.size() == 1 ? "T:\\lisp\\" + names[0] + '\0'
                                                          : ExplorerBuffer("T:\\lisp", names)});
        Click(h, IDC_BROWSE_INPUT);
    }
};

}  // namespace

TEST_F(BatchTest, OneChosenFileIsConvertedIntoTheOutputBox) {
    const std::string out = FreshFolder("single");
    INT_PTR result = Run([&](HWND h) {
        Choose(h, {"demo.lsp"});
        EXPECT_EQ(dlg.m_nFileCount, 1);
        SetText(h, IDC_OUTPUT_DIR, out.substr(0, out.size() - 1));  // no final backslash
        Click(h, IDOK);
        EXPECT_TRUE(::IsWindowVisible(h));  // Exit After Convert is off
        EXPECT_EQ(Text(h, IDC_STATUS), "Conversion Complete!");
        EXPECT_EQ(ProgressPos(h), 100);
        EXPECT_EQ(dlg.m_strFileName, "demo.lsp");
        EXPECT_EQ(dlg.m_strOutputPath, out + "demo.htm");
        EXPECT_EQ(Text(h, IDC_OUTPUT_DIR), out.substr(0, out.size() - 1));  // the box is untouched
    });
    EXPECT_EQ(result, kLeftOpen);
    EXPECT_EQ(ReadBytes(out + "demo.htm"), ExpectedPage("demo"));
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(BatchTest, TypedPathWithVisualLispAndBackground) {
    const std::string out = FreshFolder("typed");
    Run([&](HWND h) {
        SetText(h, IDC_INPUT_FILE, "T:\\lisp\\demo.lsp");
        SetText(h, IDC_OUTPUT_DIR, out);
        SetText(h, IDC_BACKGROUND_FILE, "T:\\img\\paper.gif");
        Click(h, IDC_INCLUDE_VISUAL_LISP);
        Click(h, IDOK);
        EXPECT_EQ(Text(h, IDC_STATUS), "Conversion Complete!");
    });
    EXPECT_EQ(ReadBytes(out + "demo.htm"), ExpectedPage("demo-visual-paper"));
}

TEST_F(BatchTest, OutputBoxEqualToInputBoxWritesBesideTheSource) {
    const std::string page = "T:\\lisp\\third.htm";
    ::DeleteFileA(page.c_str());
    Run([&](HWND h) {
        SetText(h, IDC_INPUT_FILE, "T:\\lisp\\third.lsp");
        SetText(h, IDC_OUTPUT_DIR, "T:\\lisp\\third.lsp");
        Click(h, IDOK);
        EXPECT_EQ(dlg.m_strOutputDir, "T:\\lisp");  // the member is cut, not the box
        EXPECT_EQ(Text(h, IDC_OUTPUT_DIR), "T:\\lisp\\third.lsp");
        EXPECT_EQ(dlg.m_strOutputPath, page);
    });
    EXPECT_EQ(ReadBytes(page), ExpectedPage("third"));
    ::DeleteFileA(page.c_str());
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(BatchTest, SingleFileModeFailureLeavesConvertingFile) {
    HWND dialog = nullptr;
    Run([&](HWND h) {
        dialog = h;
        SetText(h, IDC_INPUT_FILE, "T:\\lisp\\missing.lsp");
        SetText(h, IDC_OUTPUT_DIR, FreshFolder("missing"));
        Click(h, IDOK);
        EXPECT_EQ(Text(h, IDC_STATUS), "Converting File.");
        EXPECT_EQ(ProgressPos(h), 0);
        EXPECT_EQ(dlg.m_strFileName, "missing.lsp");  // derived before the open
    });
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "Unable to open input file.");
    EXPECT_EQ(ui.messages[0].type, static_cast<UINT>(MB_OK));
    EXPECT_EQ(ui.messages[0].caption, winui::AppName());
    EXPECT_FALSE(ui.messages[0].caption.empty());
    EXPECT_EQ(ui.messages[0].owner, dialog);  // the main window owns the box
    EXPECT_FALSE(Exists("T:\\out\\missing\\missing.htm"));
}

TEST_F(BatchTest, BatchConvertsEveryChosenFileInOrder) {
    const std::string out = FreshFolder("batch");
    Run([&](HWND h) {
        Choose(h, {"third.lsp", "demo.lsp", "second.lsp"});
        SetText(h, IDC_INPUT_FILE, "T:\\lisp\\not-read.lsp");  // batch mode does not read the box
        SetText(h, IDC_OUTPUT_DIR, out);
        SetText(h, IDC_STATUS, "before");
        Click(h, IDOK);
        EXPECT_EQ(Text(h, IDC_STATUS), "Conversion Complete!");
        EXPECT_EQ(ProgressPos(h), 100);
        EXPECT_EQ(dlg.m_strFileName, "second.lsp");  // the last job's
        EXPECT_TRUE(dlg.m_itCurrentFile == dlg.m_inputFiles.end());
        EXPECT_EQ(dlg.m_strOutputDir, out);  // no backslash accumulates
    });
    EXPECT_EQ(ReadBytes(out + "third.htm"), ExpectedPage("third"));
    EXPECT_EQ(ReadBytes(out + "demo.htm"), ExpectedPage("demo"));
    EXPECT_EQ(ReadBytes(out + "second.htm"), ExpectedPage("second"));
    EXPECT_FALSE(Exists(out + "not-read.htm"));
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(BatchTest, UnopenableSourceInTheMiddleOfABatch) {
    const std::string out = FreshFolder("middle");
    // A source held open without sharing by another opener cannot be opened by the job.
    HANDLE held = ::CreateFileA("T:\\lisp\\second.lsp", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    Run([&](HWND h) {
        Choose(h, {"demo.lsp", "missing.lsp", "second.lsp", "third.lsp"});
        SetText(h, IDC_OUTPUT_DIR, out);
        Click(h, IDOK);
        EXPECT_EQ(Text(h, IDC_STATUS), "Conversion Complete!");
    });
    ::CloseHandle(held);
    EXPECT_EQ(ui.MessageTexts(), (std::vector<std::string>{"Unable to open input file.", "Unable to open input file."}));
    EXPECT_EQ(ReadBytes(out + "demo.htm"), ExpectedPage("demo"));
    EXPECT_FALSE(Exists(out + "missing.htm"));
    EXPECT_FALSE(Exists(out + "second.htm"));
    EXPECT_EQ(ReadBytes(out + "third.htm"), ExpectedPage("third"));
}

TEST_F(BatchTest, MissingOutputFolderIsReportedPerFile) {
    Run([&](HWND h) {
        Choose(h, {"demo.lsp", "third.lsp"});
        SetText(h, IDC_OUTPUT_DIR, "T:\\out\\no-such-folder\\below");
        Click(h, IDOK);
        EXPECT_EQ(ProgressPos(h), 0);
    });
    EXPECT_EQ(ui.MessageTexts(),
              (std::vector<std::string>{"Unable to open output file.", "Unable to open output file."}));
}

TEST_F(BatchTest, ExitAfterConvertEndsTheDialogWithOkEvenAfterFailures) {
    const std::string out = FreshFolder("exit");
    INT_PTR result = Run([&](HWND h) {
        Choose(h, {"demo.lsp", "missing.lsp"});
        SetText(h, IDC_OUTPUT_DIR, out);
        Click(h, IDC_EXIT_AFTER_CONVERT);
        Click(h, IDOK);
        EXPECT_FALSE(::IsWindowVisible(h));
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"Unable to open input file."});
    EXPECT_EQ(ReadBytes(out + "demo.htm"), ExpectedPage("demo"));
}

TEST_F(BatchTest, OkTwiceConvertsAgainAndOverwrites) {
    const std::string out = FreshFolder("twice");
    Run([&](HWND h) {
        Choose(h, {"demo.lsp", "third.lsp"});
        SetText(h, IDC_OUTPUT_DIR, out);
        Click(h, IDOK);
        WriteBytes(out + "demo.htm", "changed");
        WriteBytes(out + "third.htm", std::string(10000, 'x'));  // longer than the page: emptied first
        Click(h, IDOK);
        EXPECT_EQ(dlg.m_nFileCount, 2);
    });
    EXPECT_EQ(ReadBytes(out + "demo.htm"), ExpectedPage("demo"));
    EXPECT_EQ(ReadBytes(out + "third.htm"), ExpectedPage("third"));
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(BatchTest, WriteErrorEndsTheBatchWithOneMessageAndTheDialogStaysUsable) {
    // T:\full\second.htm leads to a device that is always full (the test script links it).
    if (!Exists("T:\\full")) GTEST_SKIP() << "no full target in the fixtures";
    ::DeleteFileA("T:\\full\\demo.htm");
    ::DeleteFileA("T:\\full\\third.htm");
    INT_PTR result = Run([&](HWND h) {
        Choose(h, {"demo.lsp", "second.lsp", "third.lsp"});
        SetText(h, IDC_OUTPUT_DIR, "T:\\full");
        Click(h, IDC_EXIT_AFTER_CONVERT);  // skipped: the error ends OK before the exit step
        Click(h, IDOK);
        EXPECT_TRUE(::IsWindowVisible(h));
        EXPECT_TRUE(::IsWindowEnabled(h));
        EXPECT_EQ(ProgressPos(h), 90);  // the page's close failed, after the closing tags
        EXPECT_EQ(dlg.m_strFileName, "second.lsp");
        // Still usable: the next click works as before.
        Click(h, IDC_INCLUDE_VISUAL_LISP);
        EXPECT_TRUE(dlg.m_bIncludeVisualLisp);
    });
    EXPECT_EQ(result, kLeftOpen);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "The disk is full: T:\\full\\second.htm could not be written completely.");
    EXPECT_EQ(ui.messages[0].caption, winui::AppName());
    EXPECT_EQ(ReadBytes("T:\\full\\demo.htm"), ExpectedPage("demo"));
    EXPECT_FALSE(Exists("T:\\full\\third.htm"));
    ::DeleteFileA("T:\\full\\demo.htm");
}

TEST_F(BatchTest, DoubleByteNamesAreCutAtTheirRealLastBackslash) {
    // Run with LC_ALL=ja_JP.UTF-8, which gives Wine's programs code page 932.
    if (const char* expected = std::getenv("TARNWICK_EXPECT_ACP")) {
        ASSERT_EQ(::GetACP(), static_cast<UINT>(std::atoi(expected)));
    }
    if (::GetACP() != 932) GTEST_SKIP() << "code page " << ::GetACP() << " is not 932";
    const std::string source = "T:\\dbcs\\\x95\x5C.lsp";  // the second byte of U+8868 is 0x5C
    const std::string page = "T:\\dbcs\\\x95\x5C.htm";
    ::DeleteFileA(page.c_str());
    ui.fileAnswers.push_back({true, source + '\0'});
    ui.fileAnswers.push_back({true, std::string("T:\\img\\\x95\x5C.gif") + '\0'});
    Run([&](HWND h) {
        Click(h, IDC_BROWSE_INPUT);
        EXPECT_EQ(Text(h, IDC_INPUT_FILE), source);
        EXPECT_EQ(Text(h, IDC_OUTPUT_DIR), "T:\\dbcs\\");
        Click(h, IDC_BROWSE_BACKGROUND);
        SetText(h, IDC_OUTPUT_DIR, source);  // the output box names the source itself
        Click(h, IDOK);
        EXPECT_EQ(dlg.m_strOutputDir, "T:\\dbcs");
        EXPECT_EQ(dlg.m_strFileName, "\x95\x5C.lsp");
        EXPECT_EQ(dlg.m_strOutputPath, page);
        EXPECT_EQ(Text(h, IDC_STATUS), "Conversion Complete!");
    });
    EXPECT_TRUE(ui.messages.empty()) << ui.messages[0].text;
    EXPECT_EQ(ReadBytes(page), ExpectedPage("double-byte"));
    ::DeleteFileA(page.c_str());
}
