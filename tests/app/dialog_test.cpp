// The main dialog and the About box: templates, start-up state, check boxes, the About
// box from its button and from the system menu, the ways out, the version record.
#include <windows.h>
#include <commctrl.h>

#include <cstring>
#include <vector>

#include "dialog_fixture.hpp"

using namespace harness;

namespace {

// One control of a dialog template.
struct TemplateItem {
    // Borrowed pointers: literals in the two tables below, strings owned by the enclosing Template
    // in a parsed one. A null text in a table means that the text is not compared.
    const char* cls;
    int id;
    const char* text;
    // In dialog units; ExpectLiveControls maps them to pixels before it compares.
    short x, y, cx, cy;
    DWORD style;  // besides WS_CHILD and WS_VISIBLE
};

// The tables leave these two bits out; ExpectItems ORs them back in, so a control that lacks
// either one fails.
constexpr DWORD kBase = WS_CHILD | WS_VISIBLE;

// The order is part of the check: the compare functions match entries by index, and a dialog
// creates its controls in template order, which is also the tab order. OK standing first is why it
// has the focus at start-up. Labels that the program need not address share the id -1.
const std::vector<TemplateItem> kMainItems = {
    {"Button", IDOK, "OK", 225, 7, 49, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
    {"Button", IDCANCEL, "Cancel", 226, 23, 49, 14, WS_TABSTOP},
    {"Button", IDC_ABOUT, "About", 226, 39, 49, 14, WS_TABSTOP},
    {"Static", -1, "Input File:", 7, 8, 55, 12, SS_LEFT | WS_GROUP},
    {"Static", -1, "Output Directory:", 7, 37, 64, 12, SS_LEFT | WS_GROUP},
    {"Edit", IDC_INPUT_FILE, "", 7, 19, 184, 14, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL},
    {"Button", IDC_BROWSE_INPUT, "...", 197, 19, 16, 14, WS_TABSTOP},
    {"Edit", IDC_OUTPUT_DIR, "", 7, 48, 184, 14, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL},
    {"Button", IDC_BROWSE_OUTPUT, "...", 197, 49, 16, 14, WS_TABSTOP},
    {"Button", IDC_EXIT_AFTER_CONVERT, "Exit After Convert", 7, 95, 73, 12, BS_AUTOCHECKBOX | WS_TABSTOP},
    {"msctls_progress32", IDC_PROGRESS, "Progress1", 7, 122, 267, 13, WS_BORDER},
    {"Static", IDC_STATUS, "", 7, 110, 121, 11, SS_LEFT | WS_GROUP},
    {"Static", -1, "Background Graphics File (Optional):", 7, 66, 127, 12, SS_LEFT | WS_GROUP},
    {"Edit", IDC_BACKGROUND_FILE, "", 7, 77, 184, 14, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL},
    {"Button", IDC_BROWSE_BACKGROUND, "...", 197, 78, 16, 14, WS_TABSTOP},
    {"Button", IDC_INCLUDE_VISUAL_LISP, "Include Visual Lisp Functions", 108, 95, 112, 12,
     BS_AUTOCHECKBOX | WS_TABSTOP},
};

// "#128" is how NameOrOrdinal writes a title stored as a number, here the icon to show. The null
// text stands for the notice line, which the template test only requires not to be empty.
const std::vector<TemplateItem> kAboutItems = {
    {"Static", -1, "#128", 11, 17, 20, 20, SS_ICON},
    {"Static", -1, "tarnwick Version 1.1", 40, 10, 119, 8, SS_LEFT | WS_GROUP | SS_NOPREFIX},
    {"Static", -1, nullptr, 40, 25, 170, 8, SS_LEFT | WS_GROUP},
    {"Button", IDOK, "OK", 178, 7, 32, 14, BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP},
    {"Static", -1, "AutoLISP to HTML Converter program.", 40, 39, 164, 9, SS_LEFT | WS_GROUP},
};

struct TemplateHeader {
    DWORD style, exStyle;
    short x, y, cx, cy;
    std::string caption, font;
    WORD points;
};

// A parsed extended dialog template.
struct Template {
    TemplateHeader dialog{};
    // The items' cls and text point into the two string vectors below. Moving a Template keeps
    // those pointers good, because a moved vector hands over its buffer; in a copy they would
    // still point into the source's strings.
    std::vector<TemplateItem> items;
    std::vector<std::string> texts;  // keeps the items' texts
    std::vector<std::string> classes;
};

// Takes a zero-terminated UTF-16 string and leaves p on the word after the terminator, so that
// calls can follow one another field by field. Each unit is cut to its low byte, so only
// characters up to 0xFF survive.
std::string Narrow(const WORD*& p) {
    std::string s;
    while (*p != 0) s += static_cast<char>(*p++);
    // Needed for an empty string too: it is one zero word, gives "" and still moves p by one.
    ++p;
    return s;
}

// A name or an ordinal (0xFFFF then the number, written as "#n").
std::string NameOrOrdinal(const WORD*& p) {
    // The number has no terminator after it, so this form must be told apart before Narrow runs.
    // The words 0xFFFF 0x0080 give "#128" and move p by two; an absent menu or class is a single
    // zero word and comes back as "".
    if (*p == 0xFFFF) {
        const WORD ordinal = p[1];
        p += 2;
        return "#" + std::to_string(ordinal);
    }
    return Narrow(p);
}

// Walks the resource once from front to back. After the fixed header the fields vary in length, so
// each read relies on the one before having left p exactly behind its field. The template must be
// an extended one with DS_SETFONT, as the font fields are read unconditionally.
Template ParseTemplate(int id) {
    Template t;
    // Type 5 is RT_DIALOG. The null module is the running executable, so the dialogs must be
    // linked into the test program itself.
    HRSRC found = ::FindResourceA(nullptr, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(5));
    // The ASSERT macros return without a value and cannot be used in a function that gives a
    // Template, hence EXPECT and a return by hand.
    EXPECT_NE(found, nullptr);
    if (found == nullptr) return t;
    // Resource memory lives as long as its module, so nothing is freed. base stays at the start of
    // the template because item alignment is counted from there.
    const auto* base = static_cast<const BYTE*>(::LockResource(::LoadResource(nullptr, found)));
    const auto* w = reinterpret_cast<const WORD*>(base);
    EXPECT_EQ(w[0], 1);       // extended template
    EXPECT_EQ(w[1], 0xFFFF);
    // Joins two words, low one first: 0x0000 then 0x0001 gives 0x00010000.
    const auto dword = [](const WORD* p) { return static_cast<DWORD>(p[0] | (p[1] << 16)); };
    // Words 2 and 3 hold the help id, which is not checked. The extended style comes before the
    // style here, the reverse of the plain DLGTEMPLATE.
    t.dialog.exStyle = dword(w + 4);
    t.dialog.style = dword(w + 6);
    const WORD count = w[8];
    t.dialog.x = static_cast<short>(w[9]);
    t.dialog.y = static_cast<short>(w[10]);
    t.dialog.cx = static_cast<short>(w[11]);
    t.dialog.cy = static_cast<short>(w[12]);
    const WORD* p = w + 13;
    // These two reads also carry p forward; without them the caption would be read from the wrong
    // place.
    EXPECT_EQ(NameOrOrdinal(p), "");  // no menu
    EXPECT_EQ(NameOrOrdinal(p), "");  // the standard dialog class
    t.dialog.caption = Narrow(p);
    t.dialog.points = p[0];
    p += 3;  // point size, weight, italic and charset
    t.dialog.font = Narrow(p);
    // The predefined classes in the order of their ordinals from 0x80 to 0x85. A static control is
    // stored as 0x82, which NameOrOrdinal gives as "#130"; 130 - 128 = 2 picks "Static".
    static const char* kOrdinalClasses[] = {"Button", "Edit", "Static", "ListBox", "ScrollBar", "ComboBox"};
    t.texts.resize(count);
    t.classes.resize(count);
    for (WORD i = 0; i < count; ++i) {
        // Each item starts on a four-byte boundary.
        const auto offset = reinterpret_cast<const BYTE*>(p) - base;
        // Rounds up within the template: offset 46 becomes (46 + 3) & ~3 = 48, and 48 stays 48.
        p = reinterpret_cast<const WORD*>(base + ((offset + 3) & ~3));
        TemplateItem item{};
        // The fixed part of an item is twelve words: help id, extended style, style, four shorts
        // of placement and a 32-bit id. The first two are skipped unchecked.
        item.style = dword(p + 4);
        item.x = static_cast<short>(p[6]);
        item.y = static_cast<short>(p[7]);
        item.cx = static_cast<short>(p[8]);
        item.cy = static_cast<short>(p[9]);
        item.id = static_cast<int>(dword(p + 10));
        p += 12;
        t.classes[i] = NameOrOrdinal(p);
        // Classes without an ordinal, such as msctls_progress32, are stored by name and stay as
        // they were read.
        if (t.classes[i].size() > 1 && t.classes[i][0] == '#') {
            const int ordinal = std::stoi(t.classes[i].substr(1));
            if (ordinal >= 0x80 && ordinal <= 0x85) t.classes[i] = kOrdinalClasses[ordinal - 0x80];
        }
        t.texts[i] = NameOrOrdinal(p);
        // The item ends with a count of creation data in bytes, not words, so p moves on as a byte
        // pointer. The rounding at the top of the loop then finds the next item.
        const WORD extra = *p++;
        p = reinterpret_cast<const WORD*>(reinterpret_cast<const BYTE*>(p) + extra);
        t.items.push_back(item);
    }
    // The pointers are taken only when all strings are in their final place. Assigning to or
    // resizing texts or classes after this would leave them dangling.
    for (WORD i = 0; i < count; ++i) {
        t.items[i].cls = t.classes[i].c_str();
        t.items[i].text = t.texts[i].c_str();
    }
    return t;
}

void ExpectItems(const Template& t, const std::vector<TemplateItem>& expected) {
    // The loop indexes both lists with the same i, so the sizes must agree before it starts.
    ASSERT_EQ(t.items.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const TemplateItem& e = expected[i];
        const TemplateItem& a = t.items[i];
        // Names the failing control in the output. A null text cannot be appended to a string, so
        // a placeholder stands in for it.
        SCOPED_TRACE("item " + std::to_string(i) + " " + (e.text != nullptr ? e.text : "(notice)"));
        // Window class names are not case-sensitive in Windows, so the spelling in the resource
        // may differ in case.
        EXPECT_STRCASEEQ(a.cls, e.cls);
        EXPECT_EQ(a.id, e.id);
        if (e.text != nullptr) {
            EXPECT_STREQ(a.text, e.text);
        }
        EXPECT_EQ(a.x, e.x);
        EXPECT_EQ(a.y, e.y);
        EXPECT_EQ(a.cx, e.cx);
        EXPECT_EQ(a.cy, e.cy);
        // The whole style is compared, so a surplus bit fails just as a missing one does. It is
        // printed in hex to be read against the constants.
        EXPECT_EQ(a.style, kBase | e.style) << std::hex << a.style;
    }
}

// The children of a dialog in creation order, with their rectangles in pixels.
std::vector<HWND> Children(HWND dialog) {
    std::vector<HWND> children;
    for (HWND child = ::GetWindow(dialog, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
        children.push_back(child);
    }
    return children;
}

// Checks the live controls against the template: class, id, text and place.
void ExpectLiveControls(HWND dialog, const std::vector<TemplateItem>& expected) {
    const std::vector<HWND> children = Children(dialog);
    ASSERT_EQ(children.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const TemplateItem& e = expected[i];
        SCOPED_TRACE(std::string("control ") + std::to_string(i));
        char cls[64] = {};
        ::GetClassNameA(children[i], cls, sizeof cls);
        EXPECT_STRCASEEQ(cls, e.cls);
        // Cut to 16 bits so that the labels' id compares as -1 even when it comes back as 0xFFFF.
        EXPECT_EQ(static_cast<short>(::GetDlgCtrlID(children[i])), e.id);
        // A text that begins with "#" names a resource and is not a caption the live control would
        // show.
        if (e.text != nullptr && e.text[0] != '#') {
            EXPECT_EQ(WindowText(children[i]), e.text);
        }
        // Place and size are mapped to pixels each on its own, as the dialog does.
        RECT units{e.x, e.y, e.cx, e.cy};
        ::MapDialogRect(dialog, &units);
        // right and bottom hold the mapped width and height here, not edges. Mapping the sum could
        // round differently: at 6 pixels per 4 units, x 7 and cx 55 give 11 + 83 = 94, while 62
        // units give 93.
        const RECT want{units.left, units.top, units.left + units.right, units.top + units.bottom};
        RECT got;
        ::GetWindowRect(children[i], &got);
        ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&got), 2);
        EXPECT_EQ(got.left, want.left);
        EXPECT_EQ(got.top, want.top);
        // An icon control takes the size of its icon.
        if ((e.style & SS_TYPEMASK) != SS_ICON || std::strcmp(e.cls, "Static") != 0) {
            // The class has to be tested along with the style: BS_AUTOCHECKBOX and SS_ICON are
            // both 3, so by style alone the check boxes would lose their size check.
            EXPECT_EQ(got.right, want.right);
            EXPECT_EQ(got.bottom, want.bottom);
        }
        EXPECT_TRUE(::IsWindowVisible(children[i]));
    }
}

// The About box's caption: the box shown by the button and the system menu.
constexpr char kAboutCaption[] = "About tarnwick";

}  // namespace

TEST(Templates, MainDialogIsExactlyAsDesigned) {
    const Template t = ParseTemplate(IDD_MAIN);
    EXPECT_EQ(t.dialog.style, WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT);
    EXPECT_EQ(t.dialog.exStyle, static_cast<DWORD>(WS_EX_APPWINDOW));
    EXPECT_EQ(t.dialog.x, 0);
    EXPECT_EQ(t.dialog.y, 0);
    EXPECT_EQ(t.dialog.cx, 281);
    EXPECT_EQ(t.dialog.cy, 142);
    EXPECT_EQ(t.dialog.caption, "Fernquill 1.0");
    EXPECT_EQ(t.dialog.font, "MS Sans Serif");
    EXPECT_EQ(t.dialog.points, 8);
    ExpectItems(t, kMainItems);
}

TEST(Templates, AboutBoxIsExactlyAsDesigned) {
    const Template t = ParseTemplate(IDD_ABOUT);
    // WS_VISIBLE is absent here, unlike in the main dialog. The About test still finds the
    // controls visible, so it is the modal run that shows the box.
    EXPECT_EQ(t.dialog.style, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT);
    EXPECT_EQ(t.dialog.exStyle, 0u);
    EXPECT_EQ(t.dialog.x, 0);
    EXPECT_EQ(t.dialog.y, 0);
    EXPECT_EQ(t.dialog.cx, 217);
    EXPECT_EQ(t.dialog.cy, 55);
    EXPECT_EQ(t.dialog.caption, kAboutCaption);
    EXPECT_EQ(t.dialog.font, "MS Sans Serif");
    EXPECT_EQ(t.dialog.points, 8);
    ExpectItems(t, kAboutItems);
    EXPECT_FALSE(t.texts[2].empty());  // the notice line
}

TEST(Resources, StringIconAndVersionRecord) {
    char text[256] = {};
    EXPECT_GT(::LoadStringA(::GetModuleHandleA(nullptr), IDS_ABOUT_MENU, text, sizeof text), 0);
    EXPECT_STREQ(text, "&About tarnwick...");
    // LoadStringA gives 0 when the string table has no such id, so this checks for absence.
    EXPECT_EQ(::LoadStringA(::GetModuleHandleA(nullptr), 57344, text, sizeof text), 0);  // no application title

    // Icon group 128: a 32x32 and a 16x16 image, 16 colours each, in US English.
    HRSRC group = ::FindResourceExA(nullptr, MAKEINTRESOURCEA(14), MAKEINTRESOURCEA(IDI_APP),
                                    MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    ASSERT_NE(group, nullptr);
    const auto* dir = static_cast<const BYTE*>(::LockResource(::LoadResource(nullptr, group)));
    // A group directory opens with three words, the last of which, at bytes 4 and 5, is the number
    // of images.
    ASSERT_EQ(dir[4] | (dir[5] << 8), 2);
    for (int i = 0; i < 2; ++i) {
        // Entries take 14 bytes in a resource, so the two start at bytes 6 and 20. Their first
        // three bytes are width, height and colour count.
        const BYTE* entry = dir + 6 + 14 * i;
        EXPECT_EQ(entry[0], i == 0 ? 32 : 16);
        EXPECT_EQ(entry[1], i == 0 ? 32 : 16);
        EXPECT_EQ(entry[2], 16);
    }
    for (int id : {IDD_MAIN, IDD_ABOUT}) {
        EXPECT_NE(::FindResourceExA(nullptr, MAKEINTRESOURCEA(5), MAKEINTRESOURCEA(id),
                                    MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)),
                  nullptr);
    }

    // The version functions read a file, not a loaded module, so the test needs the path of its
    // own executable.
    char self[MAX_PATH] = {};
    ::GetModuleFileNameA(nullptr, self, MAX_PATH);
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeA(self, &ignored);
    ASSERT_GT(size, 0u);
    // fixed, translation and each got below point into this buffer, so it must outlive them all
    // and they are not freed.
    std::vector<char> info(size);
    ASSERT_TRUE(::GetFileVersionInfoA(self, 0, size, info.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(::VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    // Each half holds two 16-bit numbers: 0x00010000 is 1 and 0, 0x00000002 is 0 and 2. Together
    // they make the "1, 0, 0, 2" of the strings below, and the two must be changed together.
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00000002u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0x00000002u);
    // The mask says which bits of dwFileFlags count; with no flag set the record claims neither a
    // debug nor a prerelease build.
    EXPECT_EQ(fixed->dwFileFlagsMask, 0x3Fu);
    EXPECT_EQ(fixed->dwFileFlags, 0u);
    EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS__WINDOWS32));
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
    EXPECT_EQ(fixed->dwFileSubtype, 0u);
    WORD* translation = nullptr;
    ASSERT_TRUE(::VerQueryValueA(info.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                                 &length));
    // Four bytes are exactly one pair of language and code page.
    ASSERT_EQ(length, 4u);
    EXPECT_EQ(translation[0], 0x0409);
    EXPECT_EQ(translation[1], 1200);
    const std::pair<const char*, const char*> strings[] = {
        {"Comments", "Converts multiple files to html from lsp for display."},
        {"FileDescription", "tarnwick MFC Application"},
        {"FileVersion", "1, 0, 0, 2"},
        {"InternalName", "tarnwick"},
        {"OriginalFilename", "tarnwick.exe"},
        {"ProductName", "tarnwick Application"},
        {"ProductVersion", "1, 0, 0, 2"},
    };
    for (const auto& [key, value] : strings) {
        char* got = nullptr;
        // The block name is the translation pair in hex: 0x0409, then 1200 as 04b0. If the two
        // disagree, programs that build the name from the pair do not find the strings.
        const std::string query = std::string("\\StringFileInfo\\040904b0\\") + key;
        ASSERT_TRUE(::VerQueryValueA(info.data(), query.c_str(), reinterpret_cast<void**>(&got), &length)) << key;
        EXPECT_STREQ(got, value) << key;
    }
}

TEST_F(DialogTest, StartsEmptyUncheckedAndCentred) {
    EXPECT_EQ(dlg.m_nFileCount, 0);
    EXPECT_TRUE(dlg.m_inputFiles.empty());
    // The icon exists before there is a window; the script then expects this same handle as big,
    // small and drag icon.
    EXPECT_NE(dlg.m_hIcon, nullptr);
    Run([&](HWND h) {
        EXPECT_EQ(WindowText(h), "Fernquill 1.0");
        ExpectLiveControls(h, kMainItems);
        for (int id : {IDC_INPUT_FILE, IDC_OUTPUT_DIR, IDC_BACKGROUND_FILE, IDC_STATUS}) EXPECT_EQ(Text(h, id), "");
        EXPECT_EQ(CheckState(h, IDC_EXIT_AFTER_CONVERT), BST_UNCHECKED);
        EXPECT_EQ(CheckState(h, IDC_INCLUDE_VISUAL_LISP), BST_UNCHECKED);
        EXPECT_EQ(ProgressPos(h), 0);
        PBRANGE range{};
        ::SendMessageA(::GetDlgItem(h, IDC_PROGRESS), PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
        EXPECT_EQ(range.iLow, 0);
        EXPECT_EQ(range.iHigh, 100);
        EXPECT_EQ(::GetFocus(), ::GetDlgItem(h, IDOK));  // the first tab stop
        EXPECT_EQ(reinterpret_cast<HICON>(::SendMessageA(h, WM_GETICON, ICON_BIG, 0)), dlg.m_hIcon);
        EXPECT_EQ(reinterpret_cast<HICON>(::SendMessageA(h, WM_GETICON, ICON_SMALL, 0)), dlg.m_hIcon);
        EXPECT_EQ(reinterpret_cast<HICON>(::SendMessageA(h, WM_QUERYDRAGICON, 0, 0)), dlg.m_hIcon);
        EXPECT_TRUE(::GetWindowLongA(h, GWL_EXSTYLE) & WS_EX_APPWINDOW);
        // With no owner and WS_EX_APPWINDOW the dialog gets a taskbar button of its own.
        EXPECT_EQ(::GetWindow(h, GW_OWNER), nullptr);
        // Centred on the work area: the template asks for it by placing the dialog at 0,0.
        RECT area, rect;
        ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
        ::GetWindowRect(h, &rect);
        // Compares the left margin with the right one. An odd remainder cannot be split evenly:
        // 575 spare pixels give 287 and 288, hence the tolerance of one.
        EXPECT_LE(std::abs((rect.left - area.left) - (area.right - rect.right)), 1);
        EXPECT_LE(std::abs((rect.top - area.top) - (area.bottom - rect.bottom)), 1);
        // The system menu ends with a separator and the About item.
        HMENU menu = ::GetSystemMenu(h, FALSE);
        ASSERT_NE(menu, nullptr);
        const int count = ::GetMenuItemCount(menu);
        // The separator is looked up at count - 2, which must not fall below zero.
        ASSERT_GE(count, 2);
        MENUITEMINFOA separator{};
        separator.cbSize = sizeof separator;
        separator.fMask = MIIM_FTYPE;
        ::GetMenuItemInfoA(menu, count - 2, TRUE, &separator);
        EXPECT_TRUE(separator.fType & MFT_SEPARATOR);
        EXPECT_EQ(::GetMenuItemID(menu, count - 1), static_cast<UINT>(IDM_ABOUT));
        char item[64] = {};
        ::GetMenuStringA(menu, count - 1, item, sizeof item, MF_BYPOSITION);
        EXPECT_STREQ(item, "&About tarnwick...");
    });
}

TEST_F(DialogTest, CheckBoxesFollowTheUsersClicks) {
    Run([&](HWND h) {
        Click(h, IDC_INCLUDE_VISUAL_LISP);
        EXPECT_EQ(CheckState(h, IDC_INCLUDE_VISUAL_LISP), BST_CHECKED);
        EXPECT_TRUE(dlg.m_bIncludeVisualLisp);
        Click(h, IDC_EXIT_AFTER_CONVERT);
        EXPECT_EQ(CheckState(h, IDC_EXIT_AFTER_CONVERT), BST_CHECKED);
        EXPECT_EQ(dlg.m_bExitAfterConvert, 1);  // at once, before any data exchange
        // No exchange touches the Visual LISP flag: the output picker's exchange keeps it,
        // and reads the Exit check box back unchanged.
        ui.folderAnswers.push_back({harness::ScriptedUi::FolderAnswer::Cancel, ""});
        // The click runs its handler before it returns, so the picker's answer has to be queued
        // beforehand.
        Click(h, IDC_BROWSE_OUTPUT);
        EXPECT_TRUE(dlg.m_bIncludeVisualLisp);
        EXPECT_EQ(dlg.m_bExitAfterConvert, 1);

        Click(h, IDC_INCLUDE_VISUAL_LISP);
        EXPECT_EQ(CheckState(h, IDC_INCLUDE_VISUAL_LISP), BST_UNCHECKED);
        EXPECT_FALSE(dlg.m_bIncludeVisualLisp);
        Click(h, IDC_EXIT_AFTER_CONVERT);
        EXPECT_EQ(dlg.m_bExitAfterConvert, 0);
    });
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(DialogTest, AboutBoxFromButtonAndFromSystemMenu) {
    // The system uses the low four bits of a system command itself, so handlers compare under the
    // mask 0xFFF0. Both 0x1F and 0x50013 become 0x10 that way.
    const std::vector<std::function<void(HWND)>> ways = {
        [](HWND h) { Click(h, IDC_ABOUT); },
        [](HWND h) { ::SendMessageA(h, WM_SYSCOMMAND, IDM_ABOUT, 0); },
        [](HWND h) { ::SendMessageA(h, WM_SYSCOMMAND, 0x1F, 0); },  // any id from 0x10 to 0x1F
        [](HWND h) { ::SendMessageA(h, WM_SYSCOMMAND, 0x50013, 0); },  // only the low 16 bits count
    };
    for (std::size_t way = 0; way < ways.size(); ++way) {
        SCOPED_TRACE("way " + std::to_string(way));
        Run([&](HWND h) {
            // ways[way](h) does not return until the About box is closed, since the box runs its
            // own message loop inside the call. The checks therefore sit in the second function,
            // which gets the box while the first is still blocked.
            const bool opened = WhileWindowOpens(
                kAboutCaption, [&] { ways[way](h); },
                [&](HWND about) {
                    EXPECT_EQ(::GetWindow(about, GW_OWNER), h);
                    EXPECT_FALSE(::IsWindowEnabled(h));  // modal over the main dialog
                    ExpectLiveControls(about, kAboutItems);
                    // The icon control comes first in kAboutItems, so it is the first child.
                    const HWND icon = ::GetWindow(about, GW_CHILD);
                    EXPECT_NE(::SendMessageA(icon, STM_GETICON, 0, 0), 0);
                    Click(about, IDOK);
                    // Ending a modal dialog hides it at once but destroys it only when its loop
                    // unwinds, so visibility is what can be tested here.
                    EXPECT_FALSE(::IsWindowVisible(about));
                });
            EXPECT_TRUE(opened);
            // The owner must be enabled again, or the main dialog would take no more input.
            EXPECT_TRUE(::IsWindowEnabled(h));
            EXPECT_TRUE(::IsWindowVisible(h));
        });
    }
}

TEST_F(DialogTest, CancelEscapeAndCloseEndTheDialogWithoutConverting) {
    const std::vector<std::function<void(HWND)>> ways = {
        [](HWND h) { Click(h, IDCANCEL); },
        [](HWND h) {
            ::SetFocus(::GetDlgItem(h, IDC_INPUT_FILE));
            // Handed straight to IsDialogMessageA, which turns Escape into the Cancel command. The
            // last number is the key's lParam: repeat count 1, scan code 1.
            MSG esc{::GetDlgItem(h, IDC_INPUT_FILE), WM_KEYDOWN, VK_ESCAPE, 0x00010001, 0, {}};
            ::IsDialogMessageA(h, &esc);
        },
        [](HWND h) { ::SendMessageA(h, WM_CLOSE, 0, 0); },  // the close box
        [](HWND h) { ::SendMessageA(h, WM_SYSCOMMAND, SC_CLOSE, 0); },
    };
    for (std::size_t way = 0; way < ways.size(); ++way) {
        SCOPED_TRACE("way " + std::to_string(way));
        INT_PTR result = Run([&](HWND h) {
            // A path and a ticked Exit box give a conversion started by mistake something to act
            // on.
            SetText(h, IDC_INPUT_FILE, "T:\\lisp\\demo.lsp");
            Click(h, IDC_EXIT_AFTER_CONVERT);
            ways[way](h);
            Pump(100);  // the close box's cancel arrives as a posted command
            EXPECT_FALSE(::IsWindowVisible(h));
        });
        // kLeftOpen here would mean that the harness, not the dialog, had ended the run.
        EXPECT_EQ(result, IDCANCEL);
    }
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(DialogTest, EnterInAnEditBoxPressesOk) {
    INT_PTR result = Run([&](HWND h) {
        SetText(h, IDC_INPUT_FILE, "");
        ::SetFocus(::GetDlgItem(h, IDC_INPUT_FILE));
        // IsDialogMessageA turns Enter into a press of the default button, although the focus is
        // in the edit box.
        MSG enter{::GetDlgItem(h, IDC_INPUT_FILE), WM_KEYDOWN, VK_RETURN, 0x001C0001, 0, {}};
        ::IsDialogMessageA(h, &enter);
        // OK ran the batch driver: an empty input path fails to open, and the dialog stays.
        EXPECT_TRUE(::IsWindowVisible(h));
        // The status is set before the open is tried and is not cleared when it fails.
        EXPECT_EQ(Text(h, IDC_STATUS), "Converting File.");
    });
    EXPECT_EQ(result, kLeftOpen);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "Unable to open input file.");
}

TEST_F(DialogTest, MinimisedDialogPaintsItsIcon) {
    Run([&](HWND h) {
        ::ShowWindow(h, SW_MINIMIZE);
        // Checked first, because a dialog that is not minimised would paint in the ordinary way
        // and the icon drawing would go untested.
        EXPECT_TRUE(::IsIconic(h));
        ::InvalidateRect(h, nullptr, TRUE);
        ::UpdateWindow(h);  // WM_PAINT while minimised draws the icon; it must not fail
        ::ShowWindow(h, SW_RESTORE);
        EXPECT_FALSE(::IsIconic(h));
        // Standard system commands still work through the default processing.
        ::SendMessageA(h, WM_SYSCOMMAND, SC_MINIMIZE, 0);
        EXPECT_TRUE(::IsIconic(h));
        ::SendMessageA(h, WM_SYSCOMMAND, SC_RESTORE, 0);
        EXPECT_FALSE(::IsIconic(h));
    });
}
