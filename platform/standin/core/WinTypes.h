// The handle types, messages and style bits the application uses, with the values
// the original platform gives them, so that resource scripts and code read as usual.
#pragma once

#include <cstdint>

using UINT = unsigned int;
using BOOL = int;
using BYTE = unsigned char;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT_PTR = uintptr_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using LPCSTR = const char*;

// Handles are pointers to these types, so a null handle is nullptr and handles compare as
// addresses; HICON and HBITMAP point at decoded resource data that callers cannot change through
// them.
struct WindowState;
struct IconData;
struct BitmapData;
using HWND = WindowState*;
using HICON = const IconData*;
using HCURSOR = HICON;
using HBITMAP = const BitmapData*;
using HDC = void*;

#ifndef TRUE
// Guarded so that a definition from another header is kept.
#define TRUE 1
#define FALSE 0
#endif

// Example: 0x00010005 gives LOWORD 5 and HIWORD 1.
constexpr WORD LOWORD(uintptr_t value) { return static_cast<WORD>(value & 0xFFFF); }
constexpr WORD HIWORD(uintptr_t value) { return static_cast<WORD>((value >> 16) & 0xFFFF); }
constexpr LPARAM MAKELPARAM(WORD low, WORD high) { return static_cast<LPARAM>(static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16)); }
// ClickButton builds WM_COMMAND's wParam as MAKEWPARAM(id, BN_CLICKED): the button id goes low and
// the notification high, and since BN_CLICKED is 0 the value is just the id.
constexpr WPARAM MAKEWPARAM(WORD low, WORD high) { return static_cast<WPARAM>(static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16)); }

// Messages.
constexpr UINT WM_SETICON = 0x0080;
constexpr UINT WM_GETICON = 0x007F;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_GETTEXTLENGTH = 0x000E;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_QUERYDRAGICON = 0x0037;
constexpr UINT WM_ICONERASEBKGND = 0x0027;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT LB_ADDSTRING = 0x0180;
constexpr UINT LB_GETTEXT = 0x0189;
constexpr UINT LB_GETTEXTLEN = 0x018A;
constexpr UINT LB_GETCOUNT = 0x018B;
// A signed result, compared with an LRESULT; it is not a message.
constexpr int LB_ERR = -1;
constexpr UINT LB_GETTOPINDEX = 0x018E;
constexpr UINT LB_SETTOPINDEX = 0x0197;
constexpr UINT LB_SETCARETINDEX = 0x019E;
constexpr UINT PBM_SETRANGE = 0x0401;
constexpr UINT PBM_SETPOS = 0x0402;
constexpr UINT PBM_GETPOS = 0x0408;
constexpr UINT PBM_GETRANGE = 0x0407;
constexpr UINT PBM_SETSTATE = 0x0410;
constexpr UINT PBM_GETSTATE = 0x0411;
constexpr WPARAM PBST_NORMAL = 0x0001;
constexpr WPARAM PBST_ERROR = 0x0002;
constexpr UINT STM_SETIMAGE = 0x0172;
constexpr UINT STM_GETIMAGE = 0x0173;
constexpr UINT BN_CLICKED = 0;
constexpr UINT WM_APP = 0x8000; // the first message number an application may define

// The wParam of WM_SETICON and WM_GETICON.
constexpr WPARAM ICON_SMALL = 0;
constexpr WPARAM ICON_BIG = 1;
constexpr WPARAM IMAGE_BITMAP = 0;

// Dialog results and standard ids.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
constexpr int IDC_STATIC = -1;

// A resource number where the system takes a resource name.
constexpr UINT MAKEINTRESOURCE(UINT id) { return id; }

// Message boxes.
constexpr UINT MB_OK = 0x0;
constexpr UINT MB_YESNO = 0x4;
constexpr UINT MB_ICONQUESTION = 0x20;
// EnterAnswer and EscapeAnswer compare masked fields, not single bits: MB_YESNO | MB_DEFBUTTON2 is
// 0x104, whose type 0x4 is MB_YESNO and whose default 0x100 makes Enter answer IDNO.
constexpr UINT MB_TYPEMASK = 0xF;
constexpr UINT MB_DEFBUTTON2 = 0x100; // Enter presses the second button (No of MB_YESNO)
constexpr UINT MB_DEFMASK = 0xF00;

// Show values.
constexpr int SW_HIDE = 0;

// Metrics.
constexpr int SM_CXICON = 11;
constexpr int SM_CYICON = 12;

// Window styles.
constexpr DWORD WS_POPUP = 0x80000000u;
constexpr DWORD WS_VISIBLE = 0x10000000u;
constexpr DWORD WS_CAPTION = 0x00C00000u;
constexpr DWORD WS_BORDER = 0x00800000u;
constexpr DWORD WS_VSCROLL = 0x00200000u;
constexpr DWORD WS_HSCROLL = 0x00100000u;
constexpr DWORD WS_SYSMENU = 0x00080000u;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000u;
constexpr DWORD WS_TABSTOP = 0x00010000u;
// Same value as WS_MINIMIZEBOX, but it belongs in exStyle, which the templates keep as a separate
// field.
constexpr DWORD WS_EX_STATICEDGE = 0x00020000u;
constexpr DWORD WS_EX_APPWINDOW = 0x00040000u;
constexpr DWORD DS_SETFONT = 0x40u;
constexpr DWORD DS_MODALFRAME = 0x80u;
// 0x48: a shell font implies DS_SETFONT.
constexpr DWORD DS_SHELLFONT = DS_SETFONT | 0x8u;
// Zero, so a push button is told apart from BS_DEFPUSHBUTTON only by bit 0 being clear, which is
// what PressEnter tests.
constexpr DWORD BS_PUSHBUTTON = 0x0u;
constexpr DWORD BS_DEFPUSHBUTTON = 0x1u;
constexpr DWORD PBS_SMOOTH = 0x1u;
// A type within SS_TYPEMASK, not a bit: a test masks the style with SS_TYPEMASK and compares the
// result with 0xE, instead of testing single bits.
constexpr DWORD SS_BITMAP = 0xEu;
constexpr DWORD SS_TYPEMASK = 0x1Fu;
constexpr DWORD SS_REALSIZECONTROL = 0x40u;
constexpr DWORD LBS_NOTIFY = 0x1u;
constexpr DWORD LBS_NOINTEGRALHEIGHT = 0x100u;
constexpr DWORD LBS_NOSEL = 0x4000u;
