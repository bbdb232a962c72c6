// CAboutDlg: the About box, shown by the About button and the system menu's item.
#pragma once

#include "dialog.hpp"

class CAboutDlg : public winui::Dialog {
public:
    CAboutDlg();
    ~CAboutDlg() override = default;

protected:
    void DoDataExchange(winui::DataExchange& dx) override;
};
