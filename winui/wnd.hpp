// Thin wrappers over window handles: a window, the controls the dialogs bind, and the
// system menu.
#pragma once

#include <windows.h>

#include <string>

namespace winui {

class Wnd {
public:
    Wnd() = default;
    Wnd(const Wnd&) = delete;
    Wnd& operator=(const Wnd&) = delete;
    virtual ~Wnd() = default;

    HWND m_hWnd = nullptr;

    void Attach(HWND hwnd) { m_hWnd = hwnd; }

    void SetWindowText(const std::string& text);
    std::string GetWindowText() const;
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    BOOL IsIconic() const;
};

class Edit : public Wnd {};
class Static : public Wnd {};

class Button : public Wnd {
public:
    int GetCheck() const;
};

class ProgressCtrl : public Wnd {
public:
    int SetPos(int pos);
    int StepIt();
};

// A menu handle; FromHandle gives null for a null handle.
class Menu {
public:
    HMENU m_hMenu = nullptr;
    static Menu* FromHandle(HMENU menu);
    BOOL AppendMenu(UINT flags, UINT_PTR id = 0, const char* text = nullptr);
};

// Loads a string of the program's string table; empty when it is missing.
std::string LoadString(UINT id);

}  // namespace winui
