// Start-up of the dialog program.
#include "converter_app.hpp"

#include "converter_dlg.hpp"

namespace {
constexpr UINT kIdHelp = 0xE146;
}

BOOL CConverterApp::InitInstance() {
    winui::EnableControlContainer();
    CConverterDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    m_pMainWnd = nullptr;
    // No message loop: the program ends with the dialog.
    return FALSE;
}

bool CConverterApp::OnCommand(UINT id) {
    if (id == kIdHelp) {
        OnHelp();
        return true;
    }
    return false;
}
