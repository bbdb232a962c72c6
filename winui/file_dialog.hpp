// The open-file picker: a request built from a filter in "a|b|c|d||" notation, and the
// result in the Explorer format (directory, then each name, each ended by a zero byte,
// and one more zero byte), or a single full path.
#pragma once

#include <windows.h>
#include <commdlg.h>

#include <string>

#include "wnd.hpp"

namespace winui {

class FileDialog {
public:
    // A position among the chosen files; null after the last.
    using Position = const char*;

    FileDialog(BOOL openFileDialog, const char* defaultExtension = nullptr, const char* fileName = nullptr,
               DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, const char* filter = nullptr,
               Wnd* parent = nullptr);
    FileDialog(const FileDialog&) = delete;
    FileDialog& operator=(const FileDialog&) = delete;

    // The request; a caller may give it a buffer of its own (lpstrFile, nMaxFile).
    OPENFILENAMEA m_ofn;

    // IDOK when the user confirmed, IDCANCEL otherwise (also when the picker failed).
    INT_PTR DoModal();
    // The first string of the buffer: the full path of one file, or the directory.
    std::string GetPathName() const;
    Position GetStartPosition() const;
    // The full path of the file at `position`; advances it.
    std::string GetNextPathName(Position& position) const;

private:
    std::string m_filter;
    std::string m_defaultExtension;
    char m_szFileName[MAX_PATH];
    Wnd* m_pParentWnd;
};

}  // namespace winui
