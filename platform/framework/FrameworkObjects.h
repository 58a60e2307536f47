// What both forms of the framework have alike: plain values and the picture object
// the application keeps its banners in.
#pragma once

#include "WinTypes.h"

struct CRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

class CWnd;

class CDataExchange {
public:
    explicit CDataExchange(CWnd* dialog) : m_pDlgWnd(dialog) {}
    CWnd* m_pDlgWnd;
    BOOL m_bSaveAndValidate = FALSE;
};

class CGdiObject {
public:
    virtual ~CGdiObject() = default;
};
class CBitmap : public CGdiObject {
public:
    BOOL Attach(HBITMAP bitmap)
    {
        m_hObject = bitmap;
        return bitmap != nullptr;
    }
    HBITMAP GetSafeHandle() const { return m_hObject; }
    operator HBITMAP() const { return m_hObject; }

private:
    HBITMAP m_hObject = nullptr;
};
