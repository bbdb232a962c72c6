// The main dialog under test, registered as the application's main window, with the
// pickers and the message box scripted.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "app.hpp"
#include "converter_dlg.hpp"
#include "dialog_harness.hpp"
#include "fixture_files.hpp"
#include "resource.h"

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override { winui::GetApp()->m_pMainWnd = &dlg; }
    void TearDown() override { winui::GetApp()->m_pMainWnd = nullptr; }

    INT_PTR Run(const std::function<void(HWND)>& script) { return harness::RunModal(dlg, script); }

    CConverterDlg dlg;
    harness::ScriptedUi ui;
};

