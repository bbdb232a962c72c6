// The real pickers and message box of the system, which the program uses when no test
// has scripted them: driven through their own windows as a user would.
#include <windows.h>

#include "converter_app.hpp"
#include "dialog_fixture.hpp"

using namespace harness;

namespace {

// The system's own user interface, without the fixture's scripted one.
class RealUiTest : public ::testing::Test {
protected:
    void SetUp() override {
        winui::GetApp()->m_pMainWnd = &dlg;
        if (!HaveFixtures()) GTEST_SKIP() << "fixture drive T: is not mapped (run scripts/test-windows.sh)";
    }
    void TearDown() override { winui::GetApp()->m_pMainWnd = nullptr; }

    CConverterDlg dlg;
};

BOOL CALLBACK CollectText(HWND child, LPARAM param) {
    auto* texts = reinterpret_cast<std::string*>(param);
    *texts += WindowText(child) + "\n";
    return TRUE;
}

std::string ChildTexts(HWND hwnd) {
    std::string texts;
    ::EnumChildWindows(hwnd, &CollectText, reinterpret_cast<LPARAM>(&texts));
    return texts;
}

// The file-name box of the system's Explorer-style open dialog.
constexpr int kFileNameCombo = 0x47C;
constexpr int kFileNameEdit = 0x480;

void TypeFileName(HWND picker, const std::string& text) {
    HWND box = ::GetDlgItem(picker, kFileNameCombo);
    if (box == nullptr) box = ::GetDlgItem(picker, kFileNameEdit);
    ASSERT_NE(box, nullptr);
    ::SetWindowTextA(box, text.c_str());
}

}  // namespace

TEST_F(RealUiTest, OpenFilePickerGivesOneOrSeveralFiles) {
    harness::RunModal(dlg, [&](HWND h) {
        // One file, typed with its full path.
        bool opened = WhileWindowOpens(
            "Open", [&] { Click(h, IDC_BROWSE_INPUT); },
            [&](HWND picker) {
                EXPECT_EQ(::GetWindow(picker, GW_OWNER), h);
                TypeFileName(picker, "T:\\lisp\\demo.lsp");
                Click(picker, IDOK);
            });
        EXPECT_TRUE(opened);
        EXPECT_EQ(Text(h, IDC_INPUT_FILE), "T:\\lisp\\demo.lsp");
        EXPECT_EQ(Text(h, IDC_OUTPUT_DIR), "T:\\lisp\\");
        EXPECT_EQ(dlg.m_nFileCount, 1);

        // Two files of one folder: the picker answers in the Explorer multi-select form.
        opened = WhileWindowOpens(
            "Open", [&] { Click(h, IDC_BROWSE_INPUT); },
            [&](HWND picker) {
                TypeFileName(picker, "T:\\lisp\\");
                Click(picker, IDOK);  // opens the folder
                Pump(200);
                TypeFileName(picker, "\"third.lsp\" \"demo.lsp\"");
                Click(picker, IDOK);
            });
        EXPECT_TRUE(opened);
        EXPECT_EQ(Text(h, IDC_INPUT_FILE), "T:\\lisp\\*MULTIPLE FILES*");
        EXPECT_EQ(Text(h, IDC_OUTPUT_DIR), "T:\\lisp");
        EXPECT_EQ(dlg.m_inputFiles, (std::vector<std::string>{"T:\\lisp\\third.lsp", "T:\\lisp\\demo.lsp"}));

        // Cancel leaves the selection.
        opened = WhileWindowOpens(
            "Open", [&] { Click(h, IDC_BROWSE_INPUT); }, [&](HWND picker) { Click(picker, IDCANCEL); });
        EXPECT_TRUE(opened);
        EXPECT_EQ(dlg.m_nFileCount, 2);
    });
}

TEST_F(RealUiTest, FolderPickerOpensOnTheOutputFolder) {
    harness::RunModal(dlg, [&](HWND h) {
        SetText(h, IDC_OUTPUT_DIR, "T:\\lisp\\");
        std::string texts;
        const bool opened = WhileWindowOpens(
            "Browse for Folder", [&] { Click(h, IDC_BROWSE_OUTPUT); },
            [&](HWND picker) {
                EXPECT_EQ(::GetWindow(picker, GW_OWNER), nullptr);  // no owner
                EXPECT_TRUE(::IsWindowEnabled(h));                  // the main dialog stays usable
                Pump(200);
                texts = ChildTexts(picker);
                Click(picker, IDOK);  // takes the folder the callback selected
            });
        EXPECT_TRUE(opened);
        EXPECT_NE(texts.find("Select an Output Directory:"), std::string::npos) << texts;
        EXPECT_EQ(Text(h, IDC_OUTPUT_DIR), "T:\\lisp\\");
        EXPECT_EQ(dlg.m_strOutputDir, "T:\\lisp\\");
    });
}

TEST_F(RealUiTest, MessageBoxCarriesTheApplicationsName) {
    harness::RunModal(dlg, [&](HWND h) {
        SetText(h, IDC_INPUT_FILE, "T:\\lisp\\missing.lsp");
        std::string texts;
        const bool opened = WhileWindowOpens(
            winui::AppName(), [&] { Click(h, IDOK); },
            [&](HWND box) {
                EXPECT_EQ(::GetWindow(box, GW_OWNER), h);
                texts = ChildTexts(box);
                Click(box, IDOK);
            });
        EXPECT_TRUE(opened);
        EXPECT_NE(texts.find("Unable to open input file."), std::string::npos) << texts;
        EXPECT_NE(texts.find("OK"), std::string::npos) << texts;
        EXPECT_EQ(texts.find("Cancel"), std::string::npos) << texts;
    });
}
