// The open-file picker and its multi-select result.
#include "file_dialog.hpp"

#include <cstring>

#include "app.hpp"
#include "system_ui.hpp"

namespace winui {

namespace {

// Whether a directory text ends with a backslash or a slash that is a character of its
// own, not the second byte of a double-byte character.
bool EndsWithSeparator(const char* text) {
    bool last = false;
    for (const char* p = text; *p != '\0'; ++p) {
        if (::IsDBCSLeadByte(static_cast<BYTE>(*p)) && p[1] != '\0') {
            ++p;
            last = false;
        } else {
            last = *p == '\\' || *p == '/';
        }
    }
    return last;
}

}  // namespace

FileDialog::FileDialog(BOOL openFileDialog, const char* defaultExtension, const char* fileName, DWORD flags,
                       const char* filter, Wnd* parent)
    : m_ofn{}, m_szFileName{}, m_pParentWnd(parent) {
    (void)openFileDialog;  // only open pickers are used
    m_ofn.lStructSize = sizeof(OPENFILENAMEA);
    m_ofn.hInstance = ResourceHandle();
    m_ofn.lpstrFile = m_szFileName;
    m_ofn.nMaxFile = MAX_PATH;
    m_ofn.Flags = flags | OFN_EXPLORER;
    if (fileName != nullptr) {
        std::strncpy(m_szFileName, fileName, MAX_PATH - 1);
    }
    if (defaultExtension != nullptr) {
        m_defaultExtension = defaultExtension;
        m_ofn.lpstrDefExt = m_defaultExtension.c_str();
    }
    if (filter != nullptr) {
        m_filter = filter;
        for (char& c : m_filter) {
            if (c == '|') c = '\0';
        }
        m_ofn.lpstrFilter = m_filter.c_str();
        m_ofn.nFilterIndex = 1;
    }
}

INT_PTR FileDialog::DoModal() {
    m_ofn.hwndOwner = m_pParentWnd != nullptr ? m_pParentWnd->m_hWnd : DefaultOwner();
    return CurrentSystemUi().GetOpenFileName(m_ofn) ? IDOK : IDCANCEL;
}

std::string FileDialog::GetPathName() const { return m_ofn.lpstrFile; }

FileDialog::Position FileDialog::GetStartPosition() const {
    return m_ofn.lpstrFile[0] != '\0' ? m_ofn.lpstrFile : nullptr;
}

std::string FileDialog::GetNextPathName(Position& position) const {
    const char* first = m_ofn.lpstrFile;
    const char* afterFirst = first + std::strlen(first) + 1;
    // One file: the buffer holds its full path only.
    if ((m_ofn.Flags & OFN_ALLOWMULTISELECT) == 0 || *afterFirst == '\0') {
        position = nullptr;
        return first;
    }
    const char* name = position == first ? afterFirst : position;
    std::string path = first;
    if (!EndsWithSeparator(first)) path += '\\';
    path += name;
    const char* next = name + std::strlen(name) + 1;
    position = *next != '\0' ? next : nullptr;
    return path;
}

}  // namespace winui
