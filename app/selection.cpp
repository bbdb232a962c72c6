// The three "..." buttons: source files, output directory and background image. They
// only record choices; nothing is opened or checked until OK.
#include <shlobj.h>

#include <cstring>

#include "tarnwick/path_rules.hpp"
#include "converter_dlg.hpp"
#include "file_dialog.hpp"
#include "folder_browser.hpp"

namespace {

// Fills the dialog's members and edit boxes from the pickers, for OnOK to use later. OnBrowseInput
// rebuilds m_inputFiles and m_nFileCount together, and that count decides whether OnOK reads the
// input box or walks the list. A cancelled picker leaves the earlier choices as they were.
constexpr DWORD kInputFlags = OFN_ALLOWMULTISELECT | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
constexpr DWORD kImageFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
constexpr char kInputFilter[] = "AutoLISP Files (*.lsp)|*.lsp|All Files (*.*)|*.*||";
constexpr char kImageFilter[] = "GIF Graphics Files (*.gif)|*.gif|All Files (*.*)|*.*||";
constexpr char kMultipleFiles[] = "\\*MULTIPLE FILES*";
constexpr DWORD kInputBufferSize = 2048;

}  // namespace

void CConverterDlg::OnBrowseInput() {
    char fileNames[kInputBufferSize];
    // The picker reads this buffer as the initial file name, so it must start out empty.
    std::memset(fileNames, 0, sizeof fileNames);
    winui::FileDialog picker(TRUE, "lsp", nullptr, kInputFlags, kInputFilter);
    picker.m_ofn.lpstrFile = fileNames;
    picker.m_ofn.nMaxFile = kInputBufferSize;
    if (picker.DoModal() != IDOK) return;

    m_inputFiles.clear();
    m_nFileCount = 0;
    const std::string base = picker.GetPathName();
    for (auto position = picker.GetStartPosition(); position != nullptr;) {
        m_inputFiles.push_back(picker.GetNextPathName(position));
        ++m_nFileCount;
    }

    if (m_nFileCount > 1) {
        // The marker is for display only: with two or more files OnOK takes the paths from
        // m_inputFiles.
        m_editInputFile.SetWindowText(base + kMultipleFiles);
        m_editOutputDir.SetWindowText(base);
    } else {
        m_editInputFile.SetWindowText(base);
        const std::size_t slash = tarnwick::FindLastSeparator(base, tarnwick::NativePathRules());
        // Keeps the separator: for C:\lisp\a.lsp slash is 7, and the first 8 characters are the
        // folder. A name without a separator clears the box.
        m_editOutputDir.SetWindowText(slash == std::string::npos ? std::string() : base.substr(0, slash + 1));
    }
}

void CConverterDlg::OnBrowseOutput() {
    // Fetches a directory typed by hand, so that the picker starts from it.
    UpdateData(TRUE);
    CFolderBrowser browser("Select an Output Directory:");
    std::string initial = m_strOutputDir;
    if (!initial.empty() && initial.back() == '\\') initial.pop_back();
    const std::string folder = browser.Browse(initial.c_str(), CSIDL_DESKTOP);
    if (folder.empty()) return;
    m_strOutputDir = folder + "\\";
    m_editOutputDir.SetWindowText(m_strOutputDir);
}

void CConverterDlg::OnBrowseBackground() {
    winui::FileDialog picker(TRUE, "gif", nullptr, kImageFlags, kImageFilter);
    if (picker.DoModal() != IDOK) return;
    m_strBackgroundFile = picker.GetPathName();
    m_editBackgroundFile.SetWindowText(m_strBackgroundFile);
}
