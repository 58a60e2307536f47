// SHA-256 over a stream of bytes, fed as they arrive: the strong check of a download
// whose manifest entry gives a "sha256". One object per stream, on one thread.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void Update(const void* data, size_t length);
    // The digest of everything fed so far, as 64 lowercase hex digits; the stream
    // may go on after it.
    std::string Hex() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// The manifest's "sha256" text as the digest is compared: blanks around it dropped,
// letters in lower case; empty when the text is.
std::string NormalizedSha256Text(const char* text);
