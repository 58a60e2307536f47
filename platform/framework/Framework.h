// The desktop application framework the program is written against, one interface for
// both forms: over the real Win32 calls (platform/win32), and our stand-in over the
// platform core and its back ends (platform/standin). It has the application object,
// the modal dialog with its message map and data exchange, the controls, and the ways
// the program runs (a shown dialog, or hidden ones for the console). Text crosses it
// as UTF-8. Only the user-interface thread changes controls; a message sent from
// another thread is carried out there while the sender waits, before any posted one.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "CString.h"
#include "FrameworkObjects.h"
#include "MessageMap.h"
#include "SystemCalls.h" // the form's own: the system's calls, or the stand-in's
#include "WinTypes.h"

class CWnd : public CCmdTarget {
public:
    HWND m_hWnd = nullptr;

    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    BOOL EnableWindow(BOOL enable = TRUE);
    HICON SetIcon(HICON icon, BOOL bigIcon);
    UINT_PTR SetTimer(UINT_PTR id, UINT elapseMs, void (*timerProc)(HWND, UINT, UINT_PTR, DWORD));
    int MessageBox(LPCSTR text, LPCSTR caption = nullptr, UINT type = MB_OK);
    BOOL IsIconic() const;
    void GetClientRect(CRect* rect) const;

    // The framework's side of a message to this window: true, with result, where the
    // class handles it; otherwise the form's default handling applies.
    virtual bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
};

class CDialog : public CWnd {
public:
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    ~CDialog() override;
    virtual INT_PTR DoModal();
    virtual BOOL OnInitDialog();
    void EndDialog(int result);
    BOOL UpdateData(BOOL saveAndValidate = TRUE);
    bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

protected:
    virtual void DoDataExchange(CDataExchange* dx);
    virtual void OnOK();
    virtual void OnCancel();
    void OnPaint() {} // the form paints the dialog and its controls
    static const MessageMap* GetThisMessageMap();
    const MessageMap* GetMessageMap() const override { return GetThisMessageMap(); }

private:
    struct Loop; // the form's state of the modal loop
    UINT m_templateId;
    CWnd* m_parent;
    std::unique_ptr<Loop> m_loop;
};

// The controls are reached through their messages.
class CButton : public CWnd {};
class CStatic : public CWnd {};
class CListBox : public CWnd {};
class CProgressCtrl : public CWnd {};

// A paint context for the time of one WM_PAINT.
class CPaintDC {
public:
    explicit CPaintDC(CWnd* window);
    ~CPaintDC();
    CPaintDC(const CPaintDC&) = delete;
    CPaintDC& operator=(const CPaintDC&) = delete;
    HDC GetSafeHdc() const { return m_dc; }
    void DrawIcon(int x, int y, HICON icon);

private:
    struct Paint; // the form's painting state
    std::unique_ptr<Paint> m_paint;
    HDC m_dc = nullptr;
};

class CWinApp : public CCmdTarget {
public:
    explicit CWinApp(LPCSTR appName = nullptr);
    virtual ~CWinApp();
    virtual BOOL InitInstance();
    HICON LoadIcon(UINT id) const;
    void SetRegistryKey(LPCSTR) {} // nothing is kept in a registry here

    CWnd* m_pMainWnd = nullptr;
};

CWinApp* AfxGetApp();
// True on the thread that runs the dialogs.
bool AfxIsUserInterfaceThread();
HINSTANCE AfxGetInstanceHandle();
void DDX_Control(CDataExchange* dx, int id, CWnd& control);

// How the program runs: dialogs shown on the screen, or hidden for the console.
// Makes the screen ready for shown dialogs; false, with the reason, when there is none.
bool OpenWindowSystem(std::string& reason);
// From now on dialogs open without ever showing their window; afterInit runs with each
// on the user-interface thread once it has handled WM_INITDIALOG, before its loop.
void RunDialogsHidden(std::function<void(CDialog&)> afterInit);
// As RunDialogsHidden's afterInit, for shown dialogs too; empty: none.
void SetDialogInitListener(std::function<void(CDialog&)> afterInit);
// Why the last DoModal could not open its dialog (it returned -1); empty when none failed.
std::string DialogFailure();

// Asks the user for a folder with the system's own chooser, over the owner window and
// opened at startFolder (empty: the system's choice); user-interface thread. True with
// the folder chosen, absolute, when one was; false when the chooser was cancelled or
// none can be shown.
bool ChooseFolder(CWnd& owner, const std::string& title, const std::string& startFolder, std::string& folder);
// For tests: from now on ChooseFolder calls answer, as the user would answer the
// chooser, in place of showing it; empty: the system's chooser again.
void AnswerFolderChoosers(std::function<bool(const std::string& title, std::string& folder)> answer);
