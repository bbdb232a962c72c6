// OK: converts the one file of the input box, or every file of the last multi-file
// selection, then ends the dialog when "Exit After Convert" is checked.
#include <cstring>

#include "tarnwick/path_rules.hpp"
#include "converter_dlg.hpp"

void CConverterDlg::OnOK() {
    UpdateData(TRUE);
    if (m_nFileCount < 2) {
        m_staticStatus.SetWindowText("Converting File.");
        // An output box naming the source itself sends the page into the source's folder.
        if (std::strcmp(m_strOutputDir.c_str(), m_strInputFile.c_str()) == 0) {
            const std::size_t slash = tarnwick::FindLastSeparator(m_strOutputDir, tarnwick::NativePathRules());
            m_strOutputDir.resize(slash == std::string::npos ? 0 : slash);
        }
        ConvertFile(m_strInputFile, m_strBackgroundFile, m_strOutputDir);
    } else {
        for (m_itCurrentFile = m_inputFiles.begin(); m_itCurrentFile != m_inputFiles.end(); ++m_itCurrentFile) {
            ConvertFile(*m_itCurrentFile, m_strBackgroundFile, m_strOutputDir);
        }
    }
    if (m_bExitAfterConvert == 1) winui::Dialog::OnOK();
}
