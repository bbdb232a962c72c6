// Start-up and the way errors that escape a handler are shown.
#include <new>

#include "converter_app.hpp"
#include "dialog_fixture.hpp"
#include "tarnwick/file_error.hpp"

using namespace harness;

TEST(StartUp, InitInstanceRunsTheMainDialogAndEndsTheProgram) {
    CConverterApp app;
    // The entry point in test_main.cpp has already made an application object; this one must take
    // its place before the dialog runs.
    ASSERT_EQ(winui::GetApp(), &app);
    // Starts as TRUE, so that the check for FALSE below shows that InitInstance has returned.
    BOOL result = TRUE;
    HWND shown = nullptr;
    // InitInstance runs the dialog until it closes, so the checks on the open window happen in the
    // second function, which must also close it.
    const bool opened = WhileWindowOpens(
        "Fernquill 1.0", [&] { result = app.InitInstance(); },
        [&](HWND h) {
            shown = h;
            ASSERT_NE(app.m_pMainWnd, nullptr);
            EXPECT_EQ(app.m_pMainWnd->m_hWnd, h);  // the dialog is the main window
            EXPECT_EQ(winui::DefaultOwner(), h);
            Click(h, IDCANCEL);
        });
    EXPECT_TRUE(opened);
    EXPECT_FALSE(result);  // no message loop follows
    EXPECT_FALSE(::IsWindow(shown));
    EXPECT_TRUE(app.OnCommand(0xE146));  // ID_HELP is in the command map
    EXPECT_FALSE(app.OnCommand(0xE140));
}

namespace {

// The main dialog whose About button throws the error under test.
class ThrowingDlg : public CConverterDlg {
public:
    // Null means that the About button acts as usual.
    std::exception_ptr error;

protected:
    bool OnCommand(UINT id, UINT code) override {
        // Rethrowing a null pointer is undefined, hence the second condition. Every other command
        // goes to the base class, so the check box still works after the error.
        if (id == IDC_ABOUT && error) std::rethrow_exception(error);
        return CConverterDlg::OnCommand(id, code);
    }
};

}  // namespace

TEST(EscapedErrors, OneMessageBoxWithAPlainTextAndTheDialogCarriesOn) {
    using tarnwick::FileError;
    using Cause = FileError::Cause;
    struct Case {
        // An exception_ptr lets one table hold errors of unrelated types.
        std::exception_ptr error;
        const char* text;
    };
    // Only the generic cause shows the system's own message; the other file errors have a fixed
    // text around the path.
    const Case cases[] = {
        {std::make_exception_ptr(std::bad_alloc()), "Out of memory."},
        {std::make_exception_ptr(FileError(Cause::DiskFull, "T:\\out\\a.htm", 112, "There is not enough space")),
         "The disk is full: T:\\out\\a.htm could not be written completely."},
        {std::make_exception_ptr(FileError(Cause::AccessDenied, "T:\\out\\a.htm", 5, "Access denied")),
         "Access to T:\\out\\a.htm was denied."},
        {std::make_exception_ptr(FileError(Cause::HardIO, "T:\\lisp\\a.lsp", 23, "Data error")),
         "A hardware error occurred while accessing T:\\lisp\\a.lsp."},
        {std::make_exception_ptr(FileError(Cause::Generic, "T:\\lisp\\a.lsp", 1, "Invalid function")),
         "An error occurred while accessing T:\\lisp\\a.lsp: Invalid function"},
    };
    // New objects for each case, so that the single message counted below belongs to this error.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ScriptedUi ui;
        ThrowingDlg dlg;
        // Points at a local object, so it is cleared again before the dialog goes out of scope.
        winui::GetApp()->m_pMainWnd = &dlg;
        dlg.error = c.error;
        const INT_PTR result = RunModal(dlg, [&](HWND h) {
            Click(h, IDC_ABOUT);
            EXPECT_TRUE(::IsWindowVisible(h));
            EXPECT_TRUE(::IsWindowEnabled(h));
            Click(h, IDC_INCLUDE_VISUAL_LISP);  // still usable
            EXPECT_TRUE(dlg.m_bIncludeVisualLisp);
        });
        winui::GetApp()->m_pMainWnd = nullptr;
        // The error must not have ended the dialog.
        EXPECT_EQ(result, kLeftOpen);
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].text, c.text);
        EXPECT_EQ(ui.messages[0].caption, winui::AppName());
        // The mask drops the icon bits and leaves the set of buttons.
        EXPECT_EQ(ui.messages[0].type & MB_TYPEMASK, static_cast<UINT>(MB_OK));
    }
}
