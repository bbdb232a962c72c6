// Dialog driver, box finder and scripted pickers.
#include "dialog_harness.hpp"

#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstring>

namespace harness {

namespace {

// A timer callback carries no closure, so the action waits in this one slot; a second SoonInLoop
// before the timer fires replaces it.
std::function<void()> g_timerAction;

void CALLBACK OnTimer(HWND, UINT, UINT_PTR id, DWORD) {
    ::KillTimer(nullptr, id);
    // The slot is emptied before the call, so an action that itself calls SoonInLoop doesn't have
    // its new entry wiped afterwards.
    auto action = std::move(g_timerAction);
    g_timerAction = nullptr;
    if (action) action();
}

// Runs `action` from the message loop that is running (the modal loop of a dialog).
void SoonInLoop(std::function<void()> action) {
    // A timer without a window reaches OnTimer through the thread's message queue, so the action
    // runs only once some loop on this thread dispatches messages.
    g_timerAction = std::move(action);
    ::SetTimer(nullptr, 0, 20, &OnTimer);
}

struct Search {
    std::string caption;
    HWND found = nullptr;
};

BOOL CALLBACK MatchWindow(HWND hwnd, LPARAM param) {
    auto* search = reinterpret_cast<Search*>(param);
    if (::IsWindowVisible(hwnd) && WindowText(hwnd) == search->caption) {
        search->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

HWND FindThreadWindow(const std::string& caption) {
    Search search{caption};
    ::EnumThreadWindows(::GetCurrentThreadId(), &MatchWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

struct Watch {
    std::string caption;
    std::function<void(HWND)> inside;
    int ticks = 0;
    bool seen = false;
};
Watch* g_watch = nullptr;

void CALLBACK OnWatchTimer(HWND, UINT, UINT_PTR id, DWORD) {
    Watch* watch = g_watch;
    // If the action returned before the window appeared, the timer is still ticking; with no outer
    // watch it finds null here and stops itself.
    if (watch == nullptr || watch->seen) {
        ::KillTimer(nullptr, id);
        return;
    }
    if (++watch->ticks > 250) {  // about five seconds
        ::KillTimer(nullptr, id);
        return;
    }
    HWND box = FindThreadWindow(watch->caption);
    if (box == nullptr) return;
    ::KillTimer(nullptr, id);
    // Set, with the timer already killed, before `inside` runs: `inside` may dispatch messages,
    // and a late tick must not enter it again.
    watch->seen = true;
    watch->inside(box);
    // A box that `inside` left open would keep the action blocked in its modal loop, so it is
    // cancelled here.
    if (::IsWindow(box) && ::IsWindowVisible(box)) ::EndDialog(box, IDCANCEL);
}

// The recorder window that stands in for the folder picker's own window.
ScriptedUi::FolderRequest* g_folderRequest = nullptr;

LRESULT CALLBACK RecorderProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // The pointer is set only during the BFFM_INITIALIZED call, so a selection message at another
    // time falls through to the default. A wParam of TRUE means that lParam is a path string, not
    // an item list.
    if (message == BFFM_SETSELECTIONA && g_folderRequest != nullptr) {
        g_folderRequest->selectionSent = wParam == TRUE;
        g_folderRequest->selection = lParam != 0 ? reinterpret_cast<const char*>(lParam) : "";
        return 0;
    }
    return ::DefWindowProcA(hwnd, message, wParam, lParam);
}

HWND RecorderWindow() {
    static HWND recorder = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = &RecorderProc;
        wc.hInstance = ::GetModuleHandleA(nullptr);
        wc.lpszClassName = "TarnwickTestRecorder";
        ::RegisterClassA(&wc);
        return ::CreateWindowA("TarnwickTestRecorder", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance,
                               nullptr);
    }();
    return recorder;
}

}  // namespace

// The script is queued first because DoModal returns only when the dialog has ended. The result is
// kLeftOpen if the script left the dialog open, otherwise the value the dialog ended with.
INT_PTR RunModal(winui::Dialog& dialog, const std::function<void(HWND)>& script) {
    SoonInLoop([&dialog, &script] {
        HWND hwnd = dialog.m_hWnd;
        ASSERT_NE(hwnd, nullptr);
        script(hwnd);
        // EndDialog hides the dialog at once but destroys it later, so visibility shows whether
        // the script already ended it. Without this test kLeftOpen would replace a result such as
        // IDOK.
        if (::IsWindow(hwnd) && ::IsWindowVisible(hwnd)) ::EndDialog(hwnd, kLeftOpen);
    });
    return dialog.DoModal();
}

// The action must run a message loop on this thread, as a modal box does, or the watch timer is
// never dispatched. `inside` runs nested within the action.
bool WhileWindowOpens(const std::string& caption, const std::function<void()>& action,
                      const std::function<void(HWND)>& inside) {
    Watch watch{caption, inside};
    Watch* outer = g_watch;
    g_watch = &watch;
    ::SetTimer(nullptr, 0, 20, &OnWatchTimer);
    action();
    g_watch = outer;
    return watch.seen;
}

// SendMessage returns only after the button's handler has finished, so results can be checked on
// the next line. A handler that opens a modal box blocks here until the box closes.
void Click(HWND dialog, int id) { ::SendMessageA(::GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

void SetText(HWND dialog, int id, const std::string& text) { ::SetDlgItemTextA(dialog, id, text.c_str()); }

std::string WindowText(HWND hwnd) {
    char text[4096] = {};
    const int n = ::GetWindowTextA(hwnd, text, sizeof text);
    return std::string(text, n > 0 ? static_cast<std::size_t>(n) : 0);
}

std::string Text(HWND dialog, int id) { return WindowText(::GetDlgItem(dialog, id)); }

int CheckState(HWND dialog, int id) {
    return static_cast<int>(::SendMessageA(::GetDlgItem(dialog, id), BM_GETCHECK, 0, 0));
}

int ProgressPos(HWND dialog) {
    return static_cast<int>(::SendMessageA(::GetDlgItem(dialog, 1006), PBM_GETPOS, 0, 0));
}

void Pump(int ms) {
    const DWORD end = ::GetTickCount() + static_cast<DWORD>(ms);
    // The signed difference survives the tick counter's wrap: from 0xFFFFFFF0, 100 ms gives an end
    // of 0x54, and at tick 0xFFFFFFF8 the difference is still 92.
    while (static_cast<int>(end - ::GetTickCount()) > 0) {
        MSG msg;
        while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        }
        ::Sleep(10);
    }
}

ScriptedUi::ScriptedUi() : m_previous(winui::SetSystemUi(this)) {}

// Restores the previous interface, so nested instances must end in reverse order. An answer left
// over means that an expected picker never opened.
ScriptedUi::~ScriptedUi() {
    winui::SetSystemUi(m_previous);
    EXPECT_TRUE(fileAnswers.empty()) << "open-file answers left over";
    EXPECT_TRUE(folderAnswers.empty()) << "folder answers left over";
}

BOOL ScriptedUi::GetOpenFileName(OPENFILENAMEA& request) {
    FileRequest seen{};
    seen.structSize = request.lStructSize;
    seen.owner = request.hwndOwner;
    seen.flags = request.Flags;
    // The filter is a list of NUL-ended strings closed by an empty one; "A\0*.a\0\0" is recorded
    // as "A|*.a||".
    if (request.lpstrFilter != nullptr) {
        const char* p = request.lpstrFilter;
        while (*p != '\0') {
            seen.filter += p;
            seen.filter += '|';
            p += std::strlen(p) + 1;
        }
        seen.filter += '|';
    }
    seen.filterIndex = request.nFilterIndex;
    seen.defaultExtension = request.lpstrDefExt != nullptr ? request.lpstrDefExt : "";
    seen.bufferSize = request.nMaxFile;
    // Checked before the answer is copied in, over all nMaxFile bytes, so it shows the buffer as
    // the caller prepared it.
    seen.bufferAllZero = true;
    for (DWORD i = 0; i < request.nMaxFile; ++i) {
        if (request.lpstrFile[i] != '\0') seen.bufferAllZero = false;
    }
    fileRequests.push_back(seen);

    if (fileAnswers.empty()) {
        ADD_FAILURE() << "unexpected open-file picker";
        return FALSE;
    }
    FileAnswer answer = fileAnswers.front();
    fileAnswers.pop_front();
    if (!answer.confirmed) return FALSE;
    // What does not fit the buffer makes the real picker fail.
    if (answer.buffer.size() > request.nMaxFile) return FALSE;
    // No terminator is added, so the answer must bring its own: "T:\lisp\demo.lsp" needs 17 bytes
    // with its NUL.
    std::memcpy(request.lpstrFile, answer.buffer.data(), answer.buffer.size());
    return TRUE;
}

PIDLIST_ABSOLUTE ScriptedUi::BrowseForFolder(BROWSEINFOA& request) {
    FolderRequest seen{};
    seen.owner = request.hwndOwner;
    PIDLIST_ABSOLUTE desktop = nullptr;
    ::SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &desktop);
    seen.rootIsDesktop = request.pidlRoot == nullptr || (desktop != nullptr && ::ILIsEqual(request.pidlRoot, desktop));
    ::CoTaskMemFree(desktop);
    seen.title = request.lpszTitle != nullptr ? request.lpszTitle : "";
    seen.flags = request.ulFlags;
    seen.hasDisplayBuffer = request.pszDisplayName != nullptr;
    seen.lParamNull = request.lParam == 0;
    folderRequests.push_back(seen);

    // The picker tells its callback that it is up, as the real one does.
    if (request.lpfn != nullptr) {
        // Points into the vector, so folderRequests must not grow during the callback.
        // RecorderProc fills in this entry when the callback sends its selection.
        g_folderRequest = &folderRequests.back();
        request.lpfn(RecorderWindow(), BFFM_INITIALIZED, 0, request.lParam);
        g_folderRequest = nullptr;
    }

    if (folderAnswers.empty()) {
        ADD_FAILURE() << "unexpected folder picker";
        return nullptr;
    }
    FolderAnswer answer = folderAnswers.front();
    folderAnswers.pop_front();
    switch (answer.kind) {
        case FolderAnswer::Path:
            // The caller owns the returned item list and frees it, as with the real picker.
            return ::ILCreateFromPathA(answer.path.c_str());
        // Control Panel is a virtual folder: its item list is valid but has no file system path.
        case FolderAnswer::NonFileSystem: {
            PIDLIST_ABSOLUTE controlPanel = nullptr;
            ::SHGetSpecialFolderLocation(nullptr, CSIDL_CONTROLS, &controlPanel);
            return controlPanel;
        }
        default:
            return nullptr;
    }
}

int ScriptedUi::MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) {
    messages.push_back(Message{owner, text, caption, type});
    return IDOK;
}

std::vector<std::string> ScriptedUi::MessageTexts() const {
    std::vector<std::string> texts;
    for (const auto& m : messages) texts.push_back(m.text);
    return texts;
}

// Builds the multiple-selection layout: the folder, each name, then an extra NUL. "T:\lisp" with
// "a.lsp" and "b.lsp" takes 8 + 6 + 6 + 1 = 21 bytes.
std::string ExplorerBuffer(const std::string& directory, const std::vector<std::string>& names) {
    std::string buffer = directory;
    buffer += '\0';
    for (const auto& name : names) {
        buffer += name;
        buffer += '\0';
    }
    buffer += '\0';
    return buffer;
}

}  // namespace harness
