// A small stand-in for the desktop application framework the program is written
// against: the application object, the modal dialog with its message map and data
// exchange, the controls, and the window calls and messages the program uses. All of
// it runs over the platform core and reaches windows only through its calls and
// messages; only the user-interface thread changes controls.
#pragma once

#include <cstdint>

#include "CString.h"
#include "FrameworkObjects.h"
#include "MessageMap.h"
#include "WinTypes.h"
#include "MessageTarget.h"

using INT_PTR = intptr_t;
using HINSTANCE = void*;


class CWnd;



class CWnd : public CCmdTarget, public MessageTarget {
public:
    HWND m_hWnd = nullptr;

    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    BOOL EnableWindow(BOOL enable = TRUE);
    HICON SetIcon(HICON icon, BOOL bigIcon);
    UINT_PTR SetTimer(UINT_PTR id, UINT elapseMs, void (*timerProc)(HWND, UINT, UINT_PTR, DWORD));
    int MessageBox(LPCSTR text, LPCSTR caption = nullptr, UINT type = MB_OK);
    BOOL IsIconic() const { return FALSE; } // the window manager draws a minimised window's icon
    void GetClientRect(CRect* rect) const;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    void WindowCreated(HWND window) override { m_hWnd = window; }
    void WindowDestroyed() override { m_hWnd = nullptr; }
};

class CDialog : public CWnd {
public:
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    virtual INT_PTR DoModal();
    virtual BOOL OnInitDialog();
    void EndDialog(int result);
    BOOL UpdateData(BOOL saveAndValidate = TRUE);

protected:
    virtual void DoDataExchange(CDataExchange* dx);
    virtual void OnOK();
    virtual void OnCancel();
    void OnPaint() {}
    static const MessageMap* GetThisMessageMap();
    const MessageMap* GetMessageMap() const override { return GetThisMessageMap(); }
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    UINT m_templateId;
};

// The controls are reached through their messages.
class CButton : public CWnd {};
class CStatic : public CWnd {};
class CListBox : public CWnd {};
class CProgressCtrl : public CWnd {};


// A paint context; painting itself is the back end's.
class CPaintDC {
public:
    explicit CPaintDC(CWnd*) {}
    HDC GetSafeHdc() const { return nullptr; }
    void DrawIcon(int, int, HICON) {}
};

class CWinApp : public CCmdTarget {
public:
    explicit CWinApp(LPCSTR appName = nullptr);
    virtual ~CWinApp();
    virtual BOOL InitInstance();
    HICON LoadIcon(UINT id) const;
    void SetRegistryKey(LPCSTR) {} // nothing is kept in a registry here
    void OnHelp() {}

    CWnd* m_pMainWnd = nullptr;
};

CWinApp* AfxGetApp();
// True on the thread that runs the dialogs.
bool AfxIsUserInterfaceThread();
HINSTANCE AfxGetInstanceHandle();
HBITMAP LoadBitmap(HINSTANCE instance, UINT id);
void DDX_Control(CDataExchange* dx, int id, CWnd& control);
void PostQuitMessage(int exitCode);
int GetSystemMetrics(int index);
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The exit code last given to PostQuitMessage, or 0.
int QuitExitCode();
