// Resource numbers of the Quorv Updater, shared by WinUpdater.rc and the code.
#pragma once

#define IDD_WINUPDATER_DIALOG 102
#define IDR_MAINFRAME 128
#define IDB_BANNER1 129
#define IDB_BANNER2 130
#define IDB_BANNER3 131
#define IDB_BANNER4 132
#define IDB_BANNER5 133
#define IDB_BANNER6 134
#define IDB_BANNER7 135
#define IDB_BANNER8 136
#define IDB_BANNER9 137
#define IDB_BANNER10 138
#define IDC_TRANSFER_PROGRESS 1000
#define IDC_FILES_PROGRESS 1001
#define IDC_STATUS_LIST 1002
#define IDC_UPDATE 1004
#define IDC_BANNER 1006
#define IDC_PLAY 3
