// Window and control wrappers.
#include "wnd.hpp"

#include <commctrl.h>

#include <map>
#include <memory>

#include "app.hpp"

namespace winui {

// Wraps window, control and menu handles, passing each call on to the system's ANSI functions or
// as a message through Wnd::SendMessage. The wrappers keep only the handle, so texts, check states
// and positions are read from the control itself each time.
void Wnd::SetWindowText(const std::string& text) { ::SetWindowTextA(m_hWnd, text.c_str()); }

std::string Wnd::GetWindowText() const {
    const int length = ::GetWindowTextLengthA(m_hWnd);
    // One byte more than the length, for the terminating zero; the resize below cuts to what was
    // copied.
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    const int got = ::GetWindowTextA(m_hWnd, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
    return text;
}

LRESULT Wnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
    return ::SendMessageA(m_hWnd, message, wParam, lParam);
}

BOOL Wnd::IsIconic() const { return ::IsIconic(m_hWnd); }

int Button::GetCheck() const { return static_cast<int>(SendMessage(BM_GETCHECK, 0, 0)); }

// The control answers with its position before the change.
int ProgressCtrl::SetPos(int pos) { return static_cast<int>(SendMessage(PBM_SETPOS, static_cast<WPARAM>(pos), 0)); }

int ProgressCtrl::StepIt() { return static_cast<int>(SendMessage(PBM_STEPIT, 0, 0)); }

Menu* Menu::FromHandle(HMENU menu) {
    if (menu == nullptr) return nullptr;
    // One wrapper per handle for the life of the program, as handles are few.
    static std::map<HMENU, std::unique_ptr<Menu>> wrappers;
    // The first call for a handle creates an empty slot, filled below; later calls get the same
    // object, whose address stays valid.
    auto& slot = wrappers[menu];
    if (!slot) {
        slot = std::make_unique<Menu>();
        slot->m_hMenu = menu;
    }
    return slot.get();
}

BOOL Menu::AppendMenu(UINT flags, UINT_PTR id, const char* text) { return ::AppendMenuA(m_hMenu, flags, id, text); }

std::string LoadString(UINT id) {
    // Holds up to 1023 characters and the terminating zero; longer strings are cut, and a missing
    // one gives an empty string.
    char buffer[1024];
    const int n = ::LoadStringA(ResourceHandle(), id, buffer, static_cast<int>(sizeof buffer));
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

}  // namespace winui
