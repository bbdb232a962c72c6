// Drives real dialogs in-process: runs one modally and plays a script from a timer once
// it is up; finds boxes that open inside a script; scripts the pickers and the message
// box and records what the program asked of them.
#pragma once

#include <windows.h>
#include <commdlg.h>
#include <shlobj.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "dialog.hpp"
#include "system_ui.hpp"

namespace harness {

// The result of a dialog that a script left open.
constexpr INT_PTR kLeftOpen = 0x5EED;

// Runs `dialog` modally; `script` gets its window once it is shown. A dialog that the
// script leaves open is ended with kLeftOpen afterwards. Gives DoModal's result.
INT_PTR RunModal(winui::Dialog& dialog, const std::function<void(HWND)>& script);

// Runs `action`; when a window captioned `caption` of this thread shows up while it runs
// (a modal box, say), `inside` gets it. A box that `inside` leaves open is ended with
// IDCANCEL. False when no such window appeared within a few seconds.
bool WhileWindowOpens(const std::string& caption, const std::function<void()>& action,
                      const std::function<void(HWND)>& inside);

// Controls, as a user works them.
void Click(HWND dialog, int id);  // BM_CLICK: the button's real click, through the message map
void SetText(HWND dialog, int id, const std::string& text);
std::string Text(HWND dialog, int id);
std::string WindowText(HWND hwnd);
int CheckState(HWND dialog, int id);
int ProgressPos(HWND dialog);
// Lets the dialog paint: dispatches pending messages for about `ms` milliseconds.
void Pump(int ms);

// The pickers and the message box, scripted.
class ScriptedUi : public winui::SystemUi {
public:
    ScriptedUi();
    ~ScriptedUi() override;

    // Answers of the open-file pickers, first to last. `buffer` is what the picker leaves
    // in the file-name buffer (zero bytes included); an unconfirmed answer leaves none.
    struct FileAnswer {
        bool confirmed;
        std::string buffer;
    };
    // What a picker was asked.
    struct FileRequest {
        DWORD structSize;
        HWND owner;
        DWORD flags;
        std::string filter;  // with "|" for each zero byte
        DWORD filterIndex;
        std::string defaultExtension;
        DWORD bufferSize;
        bool bufferAllZero;
    };
    // Answers of the folder picker: a folder path, or a shell item without one.
    struct FolderAnswer {
        enum Kind { Cancel, Path, NonFileSystem } kind;
        std::string path;
    };
    struct FolderRequest {
        HWND owner;
        bool rootIsDesktop;
        std::string title;
        UINT flags;
        bool hasDisplayBuffer;
        bool lParamNull;
        // What the callback asked the picker when told it was up: BFFM_SETSELECTIONA with
        // wParam TRUE and this path, or nothing.
        bool selectionSent;
        std::string selection;
    };
    struct Message {
        HWND owner;
        std::string text;
        std::string caption;
        UINT type;
    };

    std::deque<FileAnswer> fileAnswers;
    std::deque<FolderAnswer> folderAnswers;
    std::vector<FileRequest> fileRequests;
    std::vector<FolderRequest> folderRequests;
    std::vector<Message> messages;

    BOOL GetOpenFileName(OPENFILENAMEA& request) override;
    PIDLIST_ABSOLUTE BrowseForFolder(BROWSEINFOA& request) override;
    int MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) override;

    std::vector<std::string> MessageTexts() const;

private:
    winui::SystemUi* m_previous;
};

// The Explorer multi-select buffer: directory, each name, each ended by a zero byte,
// and one more zero byte.
std::string ExplorerBuffer(const std::string& directory, const std::vector<std::string>& names);

}  // namespace harness
