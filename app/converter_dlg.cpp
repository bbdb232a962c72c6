// The main dialog: construction, data exchange, start-up, message map, the About box,
// painting when minimised, the two check boxes and the job's hooks.
#include "converter_dlg.hpp"

#include <commctrl.h>

#include <new>

#include "about_dlg.hpp"
#include "app.hpp"
#include "tarnwick/conversion_job.hpp"
#include "tarnwick/file_error.hpp"
#include "tarnwick/path_rules.hpp"
#include "resource.h"

// Ties the controls, the user's choices and the conversion job together. Texts and the exit flag
// travel between controls and members whenever UpdateData runs DoDataExchange, while OnMessage and
// OnCommand route window events to the handlers. ConvertFile hands the dialog itself to the job as
// its host, so the job calls back into the short hooks below for options, progress, status and
// messages while it runs.
CConverterDlg::CConverterDlg(winui::Wnd* parent) : winui::Dialog(IDD_MAIN, parent) {
    m_strInputFile = "";
    m_strOutputDir = "";
    m_strBackgroundFile = "";
    // LoadIconA gives a shared icon, which must not be destroyed, so no destructor code releases
    // it.
    m_hIcon = ::LoadIconA(winui::ResourceHandle(), MAKEINTRESOURCEA(IDI_APP));
}

void CConverterDlg::DoDataExchange(winui::DataExchange& dx) {
    winui::DDX_Control(dx, IDC_BACKGROUND_FILE, m_editBackgroundFile);
    winui::DDX_Control(dx, IDC_STATUS, m_staticStatus);
    winui::DDX_Control(dx, IDC_PROGRESS, m_progress);
    winui::DDX_Control(dx, IDC_EXIT_AFTER_CONVERT, m_checkExitAfterConvert);
    winui::DDX_Control(dx, IDC_OUTPUT_DIR, m_editOutputDir);
    winui::DDX_Control(dx, IDC_INPUT_FILE, m_editInputFile);
    winui::DDX_Text(dx, IDC_INPUT_FILE, m_strInputFile);
    winui::DDX_Text(dx, IDC_OUTPUT_DIR, m_strOutputDir);
    winui::DDX_Check(dx, IDC_EXIT_AFTER_CONVERT, m_bExitAfterConvert);
    winui::DDX_Text(dx, IDC_BACKGROUND_FILE, m_strBackgroundFile);
    // Only the control is bound here, not its value: UpdateData leaves m_bIncludeVisualLisp alone,
    // and OnIncludeVisualLisp keeps it in step with the box.
    winui::DDX_Control(dx, IDC_INCLUDE_VISUAL_LISP, m_checkVisualLisp);
}

BOOL CConverterDlg::OnInitDialog() {
    winui::Dialog::OnInitDialog();

    // FALSE asks for this window's own copy of the system menu, which can be changed without
    // touching other windows.
    if (winui::Menu* sysMenu = winui::Menu::FromHandle(::GetSystemMenu(m_hWnd, FALSE))) {
        const std::string aboutMenu = winui::LoadString(IDS_ABOUT_MENU);
        // A missing text skips the separator as well, so the menu never ends in a bare line.
        if (!aboutMenu.empty()) {
            sysMenu->AppendMenu(MF_SEPARATOR);
            sysMenu->AppendMenu(MF_STRING, IDM_ABOUT, aboutMenu.c_str());
        }
    }

    SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));
    return TRUE;
}

// True means handled, and result is written only for the drag icon. WM_SYSCOMMAND counts as
// handled even when it isn't the About item, because OnSysCommand calls Default itself.
bool CConverterDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (message) {
        case WM_SYSCOMMAND:
            OnSysCommand(static_cast<UINT>(wParam), lParam);
            return true;
        case WM_PAINT:
            OnPaint();
            return true;
        case WM_QUERYDRAGICON:
            result = reinterpret_cast<LRESULT>(OnQueryDragIcon());
            return true;
        default:
            return false;
    }
}

// Notifications other than a click, such as an edit box's change, are left to the caller by
// returning false.
bool CConverterDlg::OnCommand(UINT id, UINT code) {
    if (code != BN_CLICKED) return false;
    switch (id) {
        case IDC_BROWSE_INPUT: OnBrowseInput(); return true;
        case IDC_BROWSE_OUTPUT: OnBrowseOutput(); return true;
        case IDC_EXIT_AFTER_CONVERT: OnExitAfterConvert(); return true;
        case IDC_ABOUT: OnAbout(); return true;
        case IDC_BROWSE_BACKGROUND: OnBrowseBackground(); return true;
        case IDC_INCLUDE_VISUAL_LISP: OnIncludeVisualLisp(); return true;
        default: return false;
    }
}

void CConverterDlg::OnSysCommand(UINT nID, LPARAM) {
    // Windows uses the low four bits of the command itself, so they are masked off before
    // comparing: a caption drag arrives as 0xF012 and compares as 0xF010. IDM_ABOUT must therefore
    // have its low four bits clear, or the test could not match.
    if ((nID & 0xFFF0) == IDM_ABOUT) {
        CAboutDlg about;
        about.DoModal();
    } else {
        Default();
    }
}

// The base class paints the normal window and must be called before any BeginPaint here, since
// BeginPaint validates the update region. The minimised branch needs its matching EndPaint.
void CConverterDlg::OnPaint() {
    if (!IsIconic()) {
        winui::Dialog::OnPaint();
        return;
    }
    PAINTSTRUCT paint;
    HDC dc = ::BeginPaint(m_hWnd, &paint);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    const int cx = ::GetSystemMetrics(SM_CXICON);
    const int cy = ::GetSystemMetrics(SM_CYICON);
    RECT rect;
    ::GetClientRect(m_hWnd, &rect);
    // Centres the icon, with an odd spare pixel rounded up: a client width of 37 and an icon of 32
    // give (37 - 32 + 1) / 2 = 3, and a width of 36 gives 2.
    const int x = (rect.right - rect.left - cx + 1) / 2;
    const int y = (rect.bottom - rect.top - cy + 1) / 2;
    ::DrawIcon(dc, x, y, m_hIcon);
    ::EndPaint(m_hWnd, &paint);
}

HCURSOR CConverterDlg::OnQueryDragIcon() { return static_cast<HCURSOR>(m_hIcon); }

void CConverterDlg::OnExitAfterConvert() {
    m_bExitAfterConvert = m_checkExitAfterConvert.GetCheck() == BST_CHECKED ? 1 : 0;
}

void CConverterDlg::OnAbout() {
    CAboutDlg about;
    about.DoModal();
}

void CConverterDlg::OnIncludeVisualLisp() {
    m_bIncludeVisualLisp = m_checkVisualLisp.GetCheck() == BST_CHECKED;
}

// The parameters are already copies, so they can be moved on, and the job cannot change the
// dialog's own texts through them. JobHost is a private base, so *this converts to it only inside
// the class.
void CConverterDlg::ConvertFile(std::string inputPath, std::string backgroundPath, std::string outputDir) {
    tarnwick::ConvertFile(*this, std::move(inputPath), std::move(backgroundPath), std::move(outputDir),
                          tarnwick::NativePathRules());
}

bool CConverterDlg::IncludeVisualLisp() const { return m_bIncludeVisualLisp; }
// This and the next hook return references to members, so what the job writes there stays in the
// dialog after the job ends.
std::string& CConverterDlg::DerivedName() { return m_strFileName; }
std::string& CConverterDlg::DerivedOutputPath() { return m_strOutputPath; }
void CConverterDlg::ProgressReset() { m_progress.SetPos(0); }
void CConverterDlg::ProgressStep() { m_progress.StepIt(); }
void CConverterDlg::StatusText(const std::string& text) { m_staticStatus.SetWindowText(text); }
void CConverterDlg::UserMessage(const std::string& text) { winui::AppMessageBox(text, MB_OK, 0); }

// Rethrows the stored exception to get its type back. A FileError gets a text by cause, and
// anything else goes to the base class with the same pointer. The pointer must not be null, as
// rethrowing a null one is undefined.
std::string CConverterDlg::ErrorText(const std::exception_ptr& error) const {
    try {
        std::rethrow_exception(error);
    } catch (const tarnwick::FileError& e) {
        using Cause = tarnwick::FileError::Cause;
        switch (e.cause()) {
            case Cause::DiskFull:
                return "The disk is full: " + e.path() + " could not be written completely.";
            case Cause::AccessDenied:
                return "Access to " + e.path() + " was denied.";
            case Cause::HardIO:
                return "A hardware error occurred while accessing " + e.path() + ".";
            case Cause::FileTooLarge:
                return e.path() + " has grown too large.";
            default:
                return "An error occurred while accessing " + e.path() + ": " + e.reason();
        }
    } catch (...) {
        return winui::Dialog::ErrorText(error);
    }
}
