// Data exchange between members and controls.
#include "data_exchange.hpp"

namespace winui {

// Moves values between members and controls in the direction m_bSaveAndValidate gives, so one list
// of calls serves both loading and saving. DDX_Control alone ignores the direction and attaches
// either way.
void DDX_Control(DataExchange& dx, int id, Wnd& control) {
    control.Attach(dx.Control(id));
}

void DDX_Text(DataExchange& dx, int id, std::string& value) {
    HWND hwnd = dx.Control(id);
    if (dx.m_bSaveAndValidate) {
        const int length = ::GetWindowTextLengthA(hwnd);
        // The extra byte takes the terminating zero GetWindowTextA writes; the resize below drops
        // it.
        std::string text(static_cast<std::size_t>(length) + 1, '\0');
        const int got = ::GetWindowTextA(hwnd, text.data(), length + 1);
        text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
        value = std::move(text);
    } else {
        ::SetWindowTextA(hwnd, value.c_str());
    }
}

void DDX_Check(DataExchange& dx, int id, int& value) {
    HWND hwnd = dx.Control(id);
    if (dx.m_bSaveAndValidate) {
        value = static_cast<int>(::SendMessageA(hwnd, BM_GETCHECK, 0, 0));
    } else {
        ::SendMessageA(hwnd, BM_SETCHECK, static_cast<WPARAM>(value), 0);
    }
}

}  // namespace winui
