// What the system's SHA-256 files (Sha256Posix.cpp, Sha256Win32.cpp) share with the
// generic one: included by Sha256's own files only. Each defines Sha256::State and
// the class's constructor, Update and Hex.
#pragma once

#include <cstddef>
#include <string>

constexpr size_t kDigestBytes = 32;

// The digest as lowercase hex digits.
std::string HexOf(const unsigned char* digest, size_t length);
