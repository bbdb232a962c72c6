// The real pickers and message box.
#include "system_ui.hpp"

namespace winui {

namespace {
// Passes pickers and message boxes to the system through one object, g_ui when set and g_realUi
// otherwise.
SystemUi g_realUi;
SystemUi* g_ui = nullptr;
}  // namespace

BOOL SystemUi::GetOpenFileName(OPENFILENAMEA& request) { return ::GetOpenFileNameA(&request); }

PIDLIST_ABSOLUTE SystemUi::BrowseForFolder(BROWSEINFOA& request) { return ::SHBrowseForFolderA(&request); }

int SystemUi::MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) {
    return ::MessageBoxA(owner, text.c_str(), caption.c_str(), type);
}

SystemUi& CurrentSystemUi() { return g_ui != nullptr ? *g_ui : g_realUi; }

// `ui` is not owned and must outlive its use; passing the returned pointer back restores the
// earlier state.
SystemUi* SetSystemUi(SystemUi* ui) {
    SystemUi* previous = g_ui;
    g_ui = ui;
    return previous;
}

}  // namespace winui
