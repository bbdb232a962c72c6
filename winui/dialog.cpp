// Modal dialogs: creation from the template, message forwarding, command dispatch and
// the report of errors that escape a handler.
#include "dialog.hpp"

#include <new>
#include <stdexcept>

#include "app.hpp"
#include "system_ui.hpp"

namespace winui {

namespace {

// Messages whose answer a dialog procedure returns itself instead of in DWLP_MSGRESULT.
bool AnswersDirectly(UINT message) {
    switch (message) {
        case WM_CHARTOITEM:
        case WM_COMPAREITEM:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORSCROLLBAR:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORMSGBOX:
        // The dialog manager reads this return value itself to decide whether it sets the focus.
        case WM_INITDIALOG:
        case WM_QUERYDRAGICON:
        case WM_VKEYTOITEM:
            return true;
        default:
            return false;
    }
}

// Whether the dialog's template places it at 0,0, which asks for a centred dialog.
bool TemplateAtOrigin(UINT templateId) {
    HRSRC found = ::FindResourceA(ResourceHandle(), MAKEINTRESOURCEA(templateId), MAKEINTRESOURCEA(5));
    // A template that cannot be found or loaded counts as not at the origin, so the dialog is left
    // where it is.
    if (found == nullptr) return false;
    const auto* bytes = static_cast<const BYTE*>(::LockResource(::LoadResource(ResourceHandle(), found)));
    if (bytes == nullptr) return false;
    // Joins two bytes, low byte first, into a signed word. 0xFF 0xFF comes out as -1, which is why
    // the signature is cast to unsigned before it is compared with 0xFFFF.
    const auto word = [bytes](int offset) { return static_cast<short>(bytes[offset] | (bytes[offset + 1] << 8)); };
    // An extended template (version 1, signature 0xFFFF) has x and y at 18; a plain one at 10.
    const bool extended = word(0) == 1 && static_cast<unsigned short>(word(2)) == 0xFFFF;
    const int at = extended ? 18 : 10;
    return word(at) == 0 && word(at + 2) == 0;
}

// Centres a dialog over its owner, or over the screen's work area when it has none.
void Centre(HWND dialog) {
    RECT area;
    HWND owner = ::GetWindow(dialog, GW_OWNER);
    // A hidden or minimised owner has no useful rectangle on the screen, so the work area is used
    // instead.
    if (owner == nullptr || !::IsWindowVisible(owner) || ::IsIconic(owner) || !::GetWindowRect(owner, &area)) {
        ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
    }
    RECT self;
    ::GetWindowRect(dialog, &self);
    const int width = self.right - self.left;
    const int height = self.bottom - self.top;
    // With an owner from 100 to 900 and a dialog 300 wide, x is 100 + (800 - 300) / 2 = 350. A
    // dialog wider than its owner can give a negative value, which is raised to 0 below.
    const int x = area.left + (area.right - area.left - width) / 2;
    const int y = area.top + (area.bottom - area.top - height) / 2;
    ::SetWindowPos(dialog, nullptr, x > 0 ? x : 0, y > 0 ? y : 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

Dialog::Dialog(UINT templateId, Wnd* parent) : m_nIDTemplate(templateId), m_pParentWnd(parent) {}

// Passes `this` as the creation parameter, which DialogProc receives with WM_INITDIALOG. The call
// returns only when the dialog has ended, so the object must live until then.
INT_PTR Dialog::DoModal() {
    HWND owner = m_pParentWnd != nullptr ? m_pParentWnd->m_hWnd : DefaultOwner();
    // When this dialog is itself the main window, DefaultOwner can give its own handle, and a
    // window cannot own itself.
    if (owner == m_hWnd) owner = nullptr;
    const INT_PTR result = ::DialogBoxParamA(ResourceHandle(), MAKEINTRESOURCEA(m_nIDTemplate), owner,
                                             &Dialog::DialogProc, reinterpret_cast<LPARAM>(this));
    // The window no longer exists here, so its handle must not be used again.
    m_hWnd = nullptr;
    return result;
}

// The derived DoDataExchange does the transfer through the current window's handle, so the window
// must exist.
BOOL Dialog::UpdateData(BOOL saveAndValidate) {
    DataExchange dx(m_hWnd, saveAndValidate != FALSE);
    DoDataExchange(dx);
    return TRUE;
}

// The system closes the window after the running handler returns; `result` becomes the return
// value of DoModal.
void Dialog::EndDialog(int result) { ::EndDialog(m_hWnd, result); }

BOOL Dialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

void Dialog::DoDataExchange(DataExchange&) {}

void Dialog::OnOK() {
    if (UpdateData(TRUE)) EndDialog(IDOK);
}

void Dialog::OnCancel() { EndDialog(IDCANCEL); }

void Dialog::OnPaint() { Default(); }

bool Dialog::OnMessage(UINT, WPARAM, LPARAM, LRESULT&) { return false; }

bool Dialog::OnCommand(UINT, UINT) { return false; }

// Only sets a flag. Dispatch reads it once the handler has returned and then answers FALSE, which
// starts the system's processing; the 0 is not used as the answer.
LRESULT Dialog::Default() {
    m_bDefault = true;
    return 0;
}

// Rethrows the error to find its type. bad_alloc derives from std::exception, so its clause has to
// come first.
std::string Dialog::ErrorText(const std::exception_ptr& error) const {
    try {
        std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
        return "Out of memory.";
    } catch (const std::exception& e) {
        return std::string("An unexpected error occurred: ") + e.what();
    } catch (...) {
        return "An unexpected error occurred.";
    }
}

INT_PTR CALLBACK Dialog::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* dialog = reinterpret_cast<Dialog*>(lParam);
        ::SetWindowLongPtrA(hwnd, DWLP_USER, lParam);
        // Both links must be in place before Dispatch runs: the handlers use m_hWnd, and the
        // lookup below reads DWLP_USER.
        dialog->m_hWnd = hwnd;
    }
    auto* dialog = reinterpret_cast<Dialog*>(::GetWindowLongPtrA(hwnd, DWLP_USER));
    if (dialog == nullptr) return FALSE;  // messages before WM_INITDIALOG
    return dialog->Dispatch(message, wParam, lParam);
}

INT_PTR Dialog::Dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
    // A handler can cause another message to arrive before it returns, for example by SendMessage.
    // Saving the flag and putting it back keeps the inner message from clearing or setting the
    // outer one's request for default processing.
    const bool outerDefault = m_bDefault;
    m_bDefault = false;
    LRESULT result = 0;
    bool handled = false;
    // No exception may unwind through the system's frames: a handler's error ends the
    // handler here and is reported in one message box; the dialog carries on.
    try {
        handled = Route(message, wParam, lParam, result);
    } catch (...) {
        const std::string text = ErrorText(std::current_exception());
        CurrentSystemUi().MessageBox(m_hWnd, text, AppName(), MB_OK | MB_ICONEXCLAMATION);
        // A failed message counts as handled with the answer 0, so the system does not process it
        // as well.
        handled = true;
        result = 0;
    }
    const bool wantDefault = m_bDefault;
    m_bDefault = outerDefault;
    if (!handled || wantDefault) return FALSE;
    // For other messages the answer goes into DWLP_MSGRESULT, and TRUE tells the system to take it
    // from there.
    if (AnswersDirectly(message)) return static_cast<INT_PTR>(result);
    ::SetWindowLongPtrA(m_hWnd, DWLP_MSGRESULT, result);
    return TRUE;
}

bool Dialog::Route(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (message) {
        case WM_INITDIALOG:
            // Centring comes before OnInitDialog, so a position set by a derived dialog stands.
            if (TemplateAtOrigin(m_nIDTemplate)) Centre(m_hWnd);
            result = OnInitDialog();
            return true;
        case WM_COMMAND: {
            const UINT id = LOWORD(wParam);
            const UINT code = HIWORD(wParam);
            // The derived dialog is asked first and can therefore take over IDOK and IDCANCEL.
            // Commands leave `result` at 0.
            if (OnCommand(id, code)) return true;
            if (code == BN_CLICKED && id == IDOK) {
                OnOK();
                return true;
            }
            if (code == BN_CLICKED && id == IDCANCEL) {
                OnCancel();
                return true;
            }
            // lParam holds the control's handle for a control and 0 for a menu, so only menu
            // commands reach the application; an unhandled button click ends here.
            if (code == BN_CLICKED && lParam == 0 && GetApp() != nullptr) return GetApp()->OnCommand(id);
            return false;
        }
        default:
            return OnMessage(message, wParam, lParam, result);
    }
}

}  // namespace winui
