// The framework the application is written against, over the real Win32 calls: the
// dialog comes from the executable's own resources (compiled by windres), its
// controls are the system's, and a message sent from the worker is a real
// SendMessage, carried out on the user-interface thread while the worker waits. Text
// crosses this layer as UTF-8 and reaches the system as wide characters.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "CString.h"
#include "FrameworkObjects.h"
#include "MessageMap.h"
#include "WinTypes.h"


class CWnd;



class CWnd : public CCmdTarget {
public:
    HWND m_hWnd = nullptr;
    virtual ~CWnd() = default;

    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    BOOL EnableWindow(BOOL enable = TRUE);
    HICON SetIcon(HICON icon, BOOL bigIcon);
    UINT_PTR SetTimer(UINT_PTR id, UINT elapseMs, void (*timerProc)(HWND, UINT, UINT_PTR, DWORD));
    int MessageBox(LPCSTR text, LPCSTR caption = nullptr, UINT type = MB_OK);
    BOOL IsIconic() const { return ::IsIconic(m_hWnd); }
    void GetClientRect(CRect* rect) const;
};

class CDialog : public CWnd {
public:
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    virtual INT_PTR DoModal();
    virtual BOOL OnInitDialog();
    void EndDialog(int result);
    BOOL UpdateData(BOOL saveAndValidate = TRUE);
    // The dialog procedure's side of a message; false leaves it to the system.
    bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

protected:
    virtual void DoDataExchange(CDataExchange* dx);
    virtual void OnOK();
    virtual void OnCancel();
    void OnPaint() {} // the system paints the dialog and its controls
    static const MessageMap* GetThisMessageMap();
    const MessageMap* GetMessageMap() const override { return GetThisMessageMap(); }

private:
    INT_PTR RunHidden();

    UINT m_templateId;
    CWnd* m_parent;
    bool m_hidden = false;
    bool m_ended = false;
    int m_result = 0;
};

class CButton : public CWnd {};
class CStatic : public CWnd {};
class CListBox : public CWnd {};
class CProgressCtrl : public CWnd {};


class CPaintDC {
public:
    explicit CPaintDC(CWnd* window);
    ~CPaintDC();
    HDC GetSafeHdc() const { return m_dc; }
    void DrawIcon(int x, int y, HICON icon) { ::DrawIcon(m_dc, x, y, icon); }

private:
    HWND m_window;
    PAINTSTRUCT m_paint{};
    HDC m_dc;
};

class CWinApp : public CCmdTarget {
public:
    explicit CWinApp(LPCSTR appName = nullptr);
    virtual ~CWinApp();
    virtual BOOL InitInstance();
    HICON LoadIcon(UINT id) const;
    void SetRegistryKey(LPCSTR) {} // nothing is kept in the registry
    void OnHelp() {}

    CWnd* m_pMainWnd = nullptr;
};

CWinApp* AfxGetApp();
// True on the thread that runs the dialogs.
bool AfxIsUserInterfaceThread();
HINSTANCE AfxGetInstanceHandle();
void DDX_Control(CDataExchange* dx, int id, CWnd& control);
// Called with every line added to a list box (the console mode prints them).
void SetListLineListener(std::function<void(const std::string&)> listener);
// afterInit runs with each dialog once it has handled WM_INITDIALOG, before its loop.
void SetDialogInitListener(std::function<void(CDialog&)> afterInit);
// For the console mode: dialogs open without ever showing their window, with
// afterInit as above.
void RunDialogsHidden(std::function<void(CDialog&)> afterInit);
