// Application object, start-up and the application's message box.
#include "app.hpp"

#include <commctrl.h>
#include <objbase.h>

#include "system_ui.hpp"

namespace winui {

namespace {
// Holds the current application object and runs start-up and the message loop around it. Building
// a WinApp makes it current and destroying it brings back the one before, so nested objects must
// go in reverse order. RunApp needs the object built beforehand; without one it returns 0 and runs
// no loop.
WinApp* g_app = nullptr;
}

WinApp::WinApp(const char* appName) : m_previous(g_app) {
    if (appName != nullptr) m_strAppName = appName;
    g_app = this;
}

WinApp::~WinApp() {
    if (g_app == this) g_app = m_previous;
}

BOOL WinApp::InitInstance() { return TRUE; }

bool WinApp::OnCommand(UINT) { return false; }

void WinApp::OnHelp() {}

WinApp* GetApp() { return g_app; }

HINSTANCE ResourceHandle() { return ::GetModuleHandleA(nullptr); }

std::string AppName() {
    if (g_app != nullptr && !g_app->m_strAppName.empty()) return g_app->m_strAppName;
    char path[MAX_PATH] = {};
    const DWORD n = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string name(path, n);
    const std::size_t slash = name.find_last_of("\\/");
    if (slash != std::string::npos) name.erase(0, slash + 1);
    // The directory is gone by now, so a dot in a folder name cannot cut the result:
    // C:\my.dir\view.exe becomes view.exe, then view.
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    return name;
}

HWND DefaultOwner() {
    if (g_app != nullptr && g_app->m_pMainWnd != nullptr) return g_app->m_pMainWnd->m_hWnd;
    return nullptr;
}

void EnableControlContainer() {}

int RunApp() {
    INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES | ICC_PROGRESS_CLASS};
    ::InitCommonControlsEx(&controls);
    // The shell's folder picker needs COM on this thread.
    const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // Stored before InitInstance, which can then read the name from the member.
    if (g_app != nullptr && g_app->m_strAppName.empty()) g_app->m_strAppName = AppName();
    int exitCode = 0;
    if (g_app != nullptr && g_app->InitInstance()) {
        MSG msg;
        while (::GetMessageA(&msg, nullptr, 0, 0) > 0) {
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        }
        // WM_QUIT ends the loop and carries the exit code in wParam.
        exitCode = static_cast<int>(msg.wParam);
    }
    // Each successful CoInitializeEx needs one CoUninitialize, and a failed one needs none.
    if (SUCCEEDED(com)) ::CoUninitialize();
    return exitCode;
}

int AppMessageBox(const std::string& text, UINT type, UINT) {
    return CurrentSystemUi().MessageBox(DefaultOwner(), text, AppName(), type);
}

}  // namespace winui
