// On Windows the handle types, messages and style bits are the system's own.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <commctrl.h>

// The bar's error state (common controls 6); an older library ignores it.
#ifndef PBM_SETSTATE
#define PBM_SETSTATE (WM_USER + 16)
#define PBM_GETSTATE (WM_USER + 17)
#define PBST_NORMAL 0x0001
#define PBST_ERROR 0x0002
#endif
