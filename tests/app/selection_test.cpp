// The three "..." buttons: one file, several files, a drive's root, cancel, a second
// selection, the folder picker's result, the background picker.
#include "dialog_fixture.hpp"

using namespace harness;
using FolderAnswer = ScriptedUi::FolderAnswer;

namespace {
// Used as a mask as well as the expected value, so other flags may be set without failing the
// comparison.
constexpr DWORD kMultiSelectFlags = OFN_ALLOWMULTISELECT | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
}

TEST_F(DialogTest, InputPickerIsAskedForLispFiles) {
    // The answer is queued before the click that uses it. A cancelled one is enough here, because
    // only the request is examined.
    ui.fileAnswers.push_back({false, ""});
    Run([&](HWND h) { Click(h, IDC_BROWSE_INPUT); });
    ASSERT_EQ(ui.fileRequests.size(), 1u);
    const auto& r = ui.fileRequests[0];
    EXPECT_EQ(r.structSize, sizeof(OPENFILENAMEA));
    EXPECT_NE(r.owner, nullptr);  // the main dialog owns it
    EXPECT_EQ(r.flags & kMultiSelectFlags, kMultiSelectFlags);
    EXPECT_TRUE(r.flags & OFN_EXPLORER);  // so that several files come in the Explorer form
    EXPECT_EQ(r.filter, "AutoLISP Files (*.lsp)|*.lsp|All Files (*.*)|*.*||");
    EXPECT_EQ(r.filterIndex, 1u);
    EXPECT_EQ(r.defaultExtension, "lsp");
    EXPECT_EQ(r.bufferSize, 2048u);
    EXPECT_TRUE(r.bufferAllZero);
}

TEST_F(DialogTest, InputPickerResultsAsShown) {
    // The buffer is what the picker hands back. The other fields are the file list and the texts
    // of the two boxes that must follow from it.
    struct Case {
        const char* what;
        std::string buffer;
        std::vector<std::string> files;
        const char* inputBox;
        const char* outputBox;
    };
    // One file leaves its folder with a final backslash in the output box, while several leave the
    // folder as the picker gave it. For a drive's root the input box therefore shows two
    // backslashes, "C:\" plus "\*MULTIPLE FILES*", yet the file paths have just one. A name
    // without a folder empties the output box.
    const Case cases[] = {
        {"one file", std::string("T:\\lisp\\demo.lsp") + '\0', {"T:\\lisp\\demo.lsp"}, "T:\\lisp\\demo.lsp",
         "T:\\lisp\\"},
        {"three files", ExplorerBuffer("T:\\lisp", {"third.lsp", "demo.lsp", "second.lsp"}),
         {"T:\\lisp\\third.lsp", "T:\\lisp\\demo.lsp", "T:\\lisp\\second.lsp"}, "T:\\lisp\\*MULTIPLE FILES*",
         "T:\\lisp"},
        {"a drive's root", ExplorerBuffer("C:\\", {"a.lsp", "b.lsp"}), {"C:\\a.lsp", "C:\\b.lsp"},
         "C:\\\\*MULTIPLE FILES*", "C:\\"},
        {"a name without folder", std::string("demo.lsp") + '\0', {"demo.lsp"}, "demo.lsp", ""},
    };
    // The same dialog object serves all cases, so each one also shows that the selection of the
    // case before is gone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui.fileAnswers.push_back({true, c.buffer});
        Run([&](HWND h) {
            SetText(h, IDC_OUTPUT_DIR, "D:\\typed\\before");
            Click(h, IDC_BROWSE_INPUT);
            EXPECT_EQ(Text(h, IDC_INPUT_FILE), c.inputBox);
            EXPECT_EQ(Text(h, IDC_OUTPUT_DIR), c.outputBox);  // replaces what was there
        });
        // The members outlive the window, so they can be read after the run.
        EXPECT_EQ(dlg.m_inputFiles, c.files);
        EXPECT_EQ(dlg.m_nFileCount, static_cast<int>(c.files.size()));
    }
}

TEST_F(DialogTest, CancelKeepsAndASecondSelectionReplacesTheFirst) {
    ui.fileAnswers.push_back({true, ExplorerBuffer("T:\\lisp", {"a.lsp", "b.lsp"})});
    ui.fileAnswers.push_back({false, ""});
    ui.fileAnswers.push_back({true, ExplorerBuffer("T:\\other", {"c.lsp", "d.lsp"})});
    // 2100 characters exceed the 2048 of the input picker's buffer.
    ui.fileAnswers.push_back({true, std::string(2100, 'x')});  // does not fit: the picker fails
    Run([&](HWND h) {
        Click(h, IDC_BROWSE_INPUT);
        // Typed after the first selection, so that a cancelled picker which still rewrote the box
        // would be noticed.
        SetText(h, IDC_OUTPUT_DIR, "T:\\mine\\");
        Click(h, IDC_BROWSE_INPUT);  // cancelled: nothing changes
        EXPECT_EQ(Text(h, IDC_INPUT_FILE), "T:\\lisp\\*MULTIPLE FILES*");
        EXPECT_EQ(Text(h, IDC_OUTPUT_DIR), "T:\\mine\\");
        EXPECT_EQ(dlg.m_inputFiles, (std::vector<std::string>{"T:\\lisp\\a.lsp", "T:\\lisp\\b.lsp"}));
        EXPECT_EQ(dlg.m_nFileCount, 2);

        Click(h, IDC_BROWSE_INPUT);
        EXPECT_EQ(dlg.m_inputFiles, (std::vector<std::string>{"T:\\other\\c.lsp", "T:\\other\\d.lsp"}));
        // Two files and then two more give 2, not 4: the list is replaced, not extended.
        EXPECT_EQ(dlg.m_nFileCount, 2);
        EXPECT_EQ(Text(h, IDC_OUTPUT_DIR), "T:\\other");

        Click(h, IDC_BROWSE_INPUT);  // failed: treated as cancel
        EXPECT_EQ(dlg.m_nFileCount, 2);
        EXPECT_EQ(Text(h, IDC_INPUT_FILE), "T:\\other\\*MULTIPLE FILES*");
    });
    // Neither the cancelled nor the failed picker may show a message box.
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(DialogTest, FolderPickerStartsOnTheOutputBoxAndAppendsABackslash) {
    struct Case {
        const char* what;
        const char* box;
        FolderAnswer answer;
        const char* initial;
        const char* after;
    };
    // The start folder is the box's text less one final backslash, so "T:\out\\" starts on
    // "T:\out\". The chosen folder gets one backslash appended without a look at its end, so "T:\"
    // becomes "T:\\". Without a usable answer the box keeps its text.
    const Case cases[] = {
        {"a folder", "T:\\out\\", {FolderAnswer::Path, "T:\\lisp"}, "T:\\out", "T:\\lisp\\"},
        {"no final backslash", "T:\\out", {FolderAnswer::Path, "T:\\lisp"}, "T:\\out", "T:\\lisp\\"},
        {"only one backslash removed", "T:\\out\\\\", {FolderAnswer::Path, "T:\\lisp"}, "T:\\out\\", "T:\\lisp\\"},
        {"a drive's root", "", {FolderAnswer::Path, "T:\\"}, "", "T:\\\\"},
        {"cancelled", "T:\\typed", {FolderAnswer::Cancel, ""}, "T:\\typed", "T:\\typed"},
        {"no file-system folder", "T:\\typed", {FolderAnswer::NonFileSystem, ""}, "T:\\typed", "T:\\typed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The scripted interface lives through the whole loop, so old requests must go for index 0
        // to be this case's.
        ui.folderRequests.clear();
        ui.folderAnswers.push_back(c.answer);
        Run([&](HWND h) {
            SetText(h, IDC_OUTPUT_DIR, c.box);
            // Has no part in choosing a folder; it is there to show below that the handler reads
            // the other boxes too.
            SetText(h, IDC_BACKGROUND_FILE, "T:\\img\\typed.gif");
            Click(h, IDC_BROWSE_OUTPUT);
            EXPECT_EQ(Text(h, IDC_OUTPUT_DIR), c.after);
            EXPECT_EQ(dlg.m_strOutputDir, c.after);
            EXPECT_EQ(dlg.m_strBackgroundFile, "T:\\img\\typed.gif");  // the exchange read every box
        });
        ASSERT_EQ(ui.folderRequests.size(), 1u);
        const auto& r = ui.folderRequests[0];
        EXPECT_EQ(r.owner, nullptr);
        EXPECT_TRUE(r.rootIsDesktop);
        EXPECT_EQ(r.title, "Select an Output Directory:");
        EXPECT_EQ(r.flags, static_cast<UINT>(BIF_RETURNONLYFSDIRS | BIF_RETURNFSANCESTORS));
        EXPECT_TRUE(r.hasDisplayBuffer);
        // The start folder reaches the picker through its callback, so the parameter must be set
        // and the selection sent, even when the text is empty.
        EXPECT_FALSE(r.lParamNull);
        EXPECT_TRUE(r.selectionSent);
        EXPECT_EQ(r.selection, c.initial);
    }
}

TEST_F(DialogTest, BackgroundPickerReplacesTheBackground) {
    // One answer for each of the three clicks below: a file, a cancel, another file.
    ui.fileAnswers.push_back({true, std::string("T:\\img\\paper.gif") + '\0'});
    ui.fileAnswers.push_back({false, ""});
    ui.fileAnswers.push_back({true, std::string("T:\\img\\other.png") + '\0'});
    Run([&](HWND h) {
        SetText(h, IDC_INPUT_FILE, "T:\\lisp\\demo.lsp");
        Click(h, IDC_BROWSE_BACKGROUND);
        EXPECT_EQ(Text(h, IDC_BACKGROUND_FILE), "T:\\img\\paper.gif");
        EXPECT_EQ(dlg.m_strBackgroundFile, "T:\\img\\paper.gif");
        // The input box was filled above, yet its member stays empty, unlike in the output
        // folder's handler, which reads the boxes into the members.
        EXPECT_EQ(dlg.m_strInputFile, "");  // no data exchange in this handler
        Click(h, IDC_BROWSE_BACKGROUND);
        EXPECT_EQ(Text(h, IDC_BACKGROUND_FILE), "T:\\img\\paper.gif");
        // A file of another type than the filter's is accepted as it is.
        Click(h, IDC_BROWSE_BACKGROUND);
        EXPECT_EQ(Text(h, IDC_BACKGROUND_FILE), "T:\\img\\other.png");
    });
    ASSERT_EQ(ui.fileRequests.size(), 3u);
    const auto& r = ui.fileRequests[0];
    // The mask holds the multi-select flag and the expected value doesn't, so this also proves
    // that only one file can be chosen.
    EXPECT_EQ(r.flags & (OFN_ALLOWMULTISELECT | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT),
              static_cast<DWORD>(OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT));
    EXPECT_EQ(r.filter, "GIF Graphics Files (*.gif)|*.gif|All Files (*.*)|*.*||");
    EXPECT_EQ(r.defaultExtension, "gif");
    EXPECT_EQ(r.bufferSize, static_cast<DWORD>(MAX_PATH));
    EXPECT_NE(r.owner, nullptr);
    // Choosing a background must not count as choosing an input file.
    EXPECT_EQ(dlg.m_nFileCount, 0);
}
