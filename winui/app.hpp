// The application object and start-up: one object per program, built during static
// initialisation; start-up prepares the common controls and COM and calls InitInstance.
#pragma once

#include <windows.h>

#include <string>

#include "wnd.hpp"

namespace winui {

class WinApp {
public:
    // With no name, the application is named after its executable, without extension.
    explicit WinApp(const char* appName = nullptr);
    WinApp(const WinApp&) = delete;
    WinApp& operator=(const WinApp&) = delete;
    virtual ~WinApp();

    // Called once at start-up; false ends the program without a message loop.
    virtual BOOL InitInstance();
    // The command map: commands that no window handled; true when handled.
    virtual bool OnCommand(UINT id);
    // Help command; the program has no help file, so there is nothing to show.
    void OnHelp();

    Wnd* m_pMainWnd = nullptr;
    std::string m_strAppName;

private:
    WinApp* m_previous;  // the object this one stands in for while it lives (tests)
};

// The one application object, or null when none was built (tests).
WinApp* GetApp();
// The module that holds the program's resources.
HINSTANCE ResourceHandle();
// The application's name: the caption of its message boxes.
std::string AppName();
// The window that owns pickers and boxes opened without a parent: the main window.
HWND DefaultOwner();
// Prepares hosting of controls; the dialogs need nothing beyond start-up.
void EnableControlContainer();
// Start-up: common controls, COM, then the application's InitInstance. Exit code.
int RunApp();

// The application's message box: `text`, the buttons of `type`, the application's name
// as caption, owned by the main window.
int AppMessageBox(const std::string& text, UINT type = MB_OK, UINT helpContext = 0);

}  // namespace winui
