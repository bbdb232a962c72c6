// The system's pickers and message box, behind one replaceable object, so that tests can
// script the answers and collect the messages. The real system calls are the default.
#pragma once

#include <windows.h>
#include <commdlg.h>
#include <shlobj.h>

#include <string>

namespace winui {

class SystemUi {
public:
    virtual ~SystemUi() = default;
    // GetOpenFileNameA: fills the request's file buffer; false when not confirmed.
    virtual BOOL GetOpenFileName(OPENFILENAMEA& request);
    // SHBrowseForFolderA: the chosen item, or null when cancelled.
    virtual PIDLIST_ABSOLUTE BrowseForFolder(BROWSEINFOA& request);
    // MessageBoxA: the button that closed the box.
    virtual int MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type);
};

// The object in use; the real one unless a test has installed its own.
SystemUi& CurrentSystemUi();
// Installs `ui` (null: back to the real one); gives the previous one, null for the real.
SystemUi* SetSystemUi(SystemUi* ui);

}  // namespace winui
