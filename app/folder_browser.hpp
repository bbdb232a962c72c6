// CFolderBrowser: the shell's folder picker, giving back a file-system folder's path.
#pragma once

#include <windows.h>

#include <string>

class CFolderBrowser {
public:
    explicit CFolderBrowser(std::string title) : m_strTitle(std::move(title)) {}

    // Shows the picker with `initialPath` selected and the special folder `rootCsidl` as
    // its root: the chosen folder's path, or empty when none was chosen.
    std::string Browse(const char* initialPath, int rootCsidl);

    std::string m_strTitle;
};

// The picker's callback: selects the initial path once the picker is up.
int CALLBACK BrowseCallbackProc(HWND hwnd, UINT uMsg, LPARAM lParam, LPARAM lpData);
