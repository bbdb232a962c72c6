// The About box: template only; OK and the close box end it.
#include "about_dlg.hpp"

#include "resource.h"

CAboutDlg::CAboutDlg() : winui::Dialog(IDD_ABOUT) {}

void CAboutDlg::DoDataExchange(winui::DataExchange&) {}
