// What the system needs before libcurl's first start, one file a system
// (TransferPosix.cpp, TransferWin32.cpp): included by Transfer's own files only.
#pragma once

// Called once, under the library's lock, before curlpp::initialize.
void PrepareSystemForTransfers();
