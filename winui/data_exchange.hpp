// Data exchange between a dialog's members and its controls: texts, check states and
// control binding. Saving reads the controls into the members; loading writes them.
#pragma once

#include <windows.h>

#include <string>

#include "wnd.hpp"

namespace winui {

class DataExchange {
public:
    DataExchange(HWND dialog, bool saveAndValidate) : m_hDialog(dialog), m_bSaveAndValidate(saveAndValidate) {}
    HWND m_hDialog;
    bool m_bSaveAndValidate;
    HWND Control(int id) const { return ::GetDlgItem(m_hDialog, id); }
};

// Binds `control` to the dialog's control `id`, anew for each run of the dialog.
void DDX_Control(DataExchange& dx, int id, Wnd& control);
// The control's text and a string member.
void DDX_Text(DataExchange& dx, int id, std::string& value);
// A check box's state and an integer member (0 unchecked, 1 checked, 2 indeterminate).
void DDX_Check(DataExchange& dx, int id, int& value);

}  // namespace winui
