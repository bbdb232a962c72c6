// A modal dialog on a template, with data exchange and a message map: a static dialog
// procedure finds the object through DWLP_USER and forwards every message to members.
#pragma once

#include <windows.h>

#include <exception>
#include <string>

#include "data_exchange.hpp"
#include "wnd.hpp"

namespace winui {

class Dialog : public Wnd {
public:
    explicit Dialog(UINT templateId, Wnd* parent = nullptr);

    // Runs the dialog modally: its result, or -1 when it could not be created.
    INT_PTR DoModal();
    // Controls to members (true) or members to controls (false); there is no validation,
    // so it always succeeds.
    BOOL UpdateData(BOOL saveAndValidate = TRUE);
    void EndDialog(int result);

protected:
    // Binds and loads the controls (UpdateData(FALSE)); true lets the system set focus.
    virtual BOOL OnInitDialog();
    virtual void DoDataExchange(DataExchange& dx);
    // OK: controls to members, then end with IDOK. Cancel: end with IDCANCEL.
    virtual void OnOK();
    virtual void OnCancel();
    // Painting by the system.
    void OnPaint();

    // The message map of a derived dialog: true when it handled `message` (its answer in
    // `result`). Unhandled messages get the system's default processing.
    virtual bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    // Commands from controls and menus: true when handled. IDOK and IDCANCEL fall back to
    // OnOK and OnCancel, anything else to the application's command map.
    virtual bool OnCommand(UINT id, UINT code);
    // Asks for the system's default processing of the message being handled.
    LRESULT Default();

    // The text shown for an error that escaped a handler.
    virtual std::string ErrorText(const std::exception_ptr& error) const;

private:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR Dispatch(UINT message, WPARAM wParam, LPARAM lParam);
    bool Route(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

    UINT m_nIDTemplate;
    Wnd* m_pParentWnd;
    bool m_bDefault = false;
};

}  // namespace winui
