// The shell's folder picker, ANSI forms throughout.
#include "folder_browser.hpp"

#include <shlobj.h>

#include "system_ui.hpp"

// Shows the picker and turns the chosen item into a path, with an empty string for a cancel or an
// item without one. The item lists of root and choice belong to this method, which frees both
// through the shell's allocator before releasing it.
std::string CFolderBrowser::Browse(const char* initialPath, int rootCsidl) {
    std::string result;
    IMalloc* shellMalloc = nullptr;
    if (::SHGetMalloc(&shellMalloc) != S_OK) return result;

    PIDLIST_ABSOLUTE root = nullptr;
    if (::SHGetSpecialFolderLocation(nullptr, rootCsidl, &root) != S_OK) {
        root = nullptr;
        // If the desktop fails too, root stays null, which the picker takes as the desktop.
        if (::SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &root) != S_OK) root = nullptr;
    }

    char displayName[MAX_PATH] = {};
    BROWSEINFOA info{};
    info.hwndOwner = nullptr;
    info.pidlRoot = root;
    info.pszDisplayName = displayName;
    info.lpszTitle = m_strTitle.c_str();
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_RETURNFSANCESTORS;
    info.lpfn = &BrowseCallbackProc;
    info.lParam = reinterpret_cast<LPARAM>(initialPath);

    PIDLIST_ABSOLUTE chosen = winui::CurrentSystemUi().BrowseForFolder(info);
    if (chosen != nullptr) {
        if (::SHGetPathFromIDListA(chosen, displayName)) result = displayName;
        shellMalloc->Free(chosen);
    }
    if (root != nullptr) shellMalloc->Free(root);
    shellMalloc->Release();
    return result;
}

int CALLBACK BrowseCallbackProc(HWND hwnd, UINT uMsg, LPARAM, LPARAM lpData) {
    // lpData is the initialPath stored in info.lParam; TRUE says it is a path string, not an item
    // list.
    if (uMsg == BFFM_INITIALIZED && lpData != 0) ::SendMessageA(hwnd, BFFM_SETSELECTIONA, TRUE, lpData);
    return 0;
}
