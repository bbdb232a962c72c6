// CConverterDlg: the main dialog. It holds every choice the user makes, runs the batch
// on OK and is the conversion job's host: its progress bar, status line and message box.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "dialog.hpp"
#include "tarnwick/job_host.hpp"
#include "wnd.hpp"

class CConverterDlg : public winui::Dialog, private tarnwick::JobHost {
public:
    explicit CConverterDlg(winui::Wnd* parent = nullptr);
    ~CConverterDlg() override = default;

    // One conversion job on copies of the three texts, reporting to the dialog.
    void ConvertFile(std::string inputPath, std::string backgroundPath, std::string outputDir);

    winui::Edit m_editBackgroundFile;
    winui::Static m_staticStatus;
    winui::ProgressCtrl m_progress;
    winui::Button m_checkExitAfterConvert;
    winui::Edit m_editOutputDir;
    winui::Edit m_editInputFile;
    std::string m_strInputFile;
    std::string m_strOutputDir;
    BOOL m_bExitAfterConvert = FALSE;
    std::string m_strBackgroundFile;
    winui::Button m_checkVisualLisp;
    bool m_bIncludeVisualLisp = false;
    HICON m_hIcon = nullptr;
    std::vector<std::string> m_inputFiles;
    std::vector<std::string>::iterator m_itCurrentFile;
    int m_nFileCount = 0;
    std::string m_strFileName;
    std::string m_strOutputPath;

protected:
    void DoDataExchange(winui::DataExchange& dx) override;
    BOOL OnInitDialog() override;
    // The batch driver.
    void OnOK() override;

    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    bool OnCommand(UINT id, UINT code) override;
    std::string ErrorText(const std::exception_ptr& error) const override;

    void OnSysCommand(UINT nID, LPARAM lParam);
    void OnPaint();
    HCURSOR OnQueryDragIcon();
    void OnBrowseInput();
    void OnBrowseOutput();
    void OnExitAfterConvert();
    void OnAbout();
    void OnBrowseBackground();
    void OnIncludeVisualLisp();

private:
    // The job's hooks.
    bool IncludeVisualLisp() const override;
    std::string& DerivedName() override;
    std::string& DerivedOutputPath() override;
    void ProgressReset() override;
    void ProgressStep() override;
    void StatusText(const std::string& text) override;
    void UserMessage(const std::string& text) override;
};
