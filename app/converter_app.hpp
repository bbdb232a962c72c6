// CConverterApp: the application object; its start-up shows the main dialog modally and
// ends the program when the dialog closes.
#pragma once

#include "app.hpp"

class CConverterApp : public winui::WinApp {
public:
    CConverterApp() = default;
    ~CConverterApp() override = default;

    BOOL InitInstance() override;
    // Command map: ID_HELP goes to OnHelp.
    bool OnCommand(UINT id) override;
};
