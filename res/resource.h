// Resource ids of the dialog program: templates, controls, icon, strings and commands.
#pragma once

#define IDD_ABOUT                   100
#define IDS_ABOUT_MENU              101
#define IDD_MAIN                    102
#define IDI_APP                     128

#define IDC_ABOUT                   1000
#define IDC_INPUT_FILE              1001
#define IDC_BROWSE_INPUT            1002
#define IDC_OUTPUT_DIR              1003
#define IDC_BROWSE_OUTPUT           1004
#define IDC_EXIT_AFTER_CONVERT      1005
#define IDC_PROGRESS                1006
#define IDC_STATUS                  1007
#define IDC_BACKGROUND_FILE         1008
#define IDC_BROWSE_BACKGROUND       1009
#define IDC_INCLUDE_VISUAL_LISP     1010

// System-menu command of the About item; the low four bits are left to the system.
#define IDM_ABOUT                   0x0010

#ifndef IDC_STATIC
#define IDC_STATIC                  (-1)
#endif
