/*
 * Reads the updater's 32-byte key from its file, or makes one from libsodium's random source and
 * publishes it readable by the user alone. Load remembers success in m_loaded, so later calls
 * return at once without touching the file. LoadOrMake tries Load first and, after publishing a
 * new key, reads it back through Load. Each temporary copy of the key bytes is wiped once it has
 * been used.
 */
#include "RecordKey.h"

#include <cstring>
#include <filesystem>

#include <sodium.h>

#include "OwnFile.h"

RecordKey::RecordKey(std::string file) : m_file(std::move(file)) {}

RecordKey::~RecordKey()
{
    sodium_memzero(m_bytes.data(), m_bytes.size());
}

bool RecordKey::Load(std::string& problem)
{
    if (m_loaded)
        return true;
    if (m_file.empty()) {
        problem = "the updater was given no key to check it with";
        return false;
    }
    OwnFile file;
    const OwnFile::Kind kind = file.Open(m_file);
    std::string bytes;
    if (kind == OwnFile::Kind::Missing) {
        problem = "this user has no key of the updater's yet to check it with";
        return false;
    }
    // Anything but a regular file, or a read that does not give exactly kBytes bytes, is refused.
    if (kind != OwnFile::Kind::Regular || !file.ReadRest(bytes, kBytes) || bytes.size() != kBytes) {
        problem = "the updater's key " + m_file + " cannot be used (" +
                  (kind != OwnFile::Kind::Regular ? file.Problem() : "it is not a key the updater made") + ")";
        sodium_memzero(bytes.data(), bytes.size());
        return false;
    }
    std::memcpy(m_bytes.data(), bytes.data(), kBytes);
    sodium_memzero(bytes.data(), bytes.size());
    m_loaded = true;
    return true;
}

bool RecordKey::LoadOrMake(std::string& error)
{
    std::string problem;
    if (Load(problem))
        return true;
    if (m_file.empty()) {
        error = "Cannot write the release record: " + problem + ".";
        return false;
    }
    std::error_code failure;
    // The settings folder may not exist yet on first use.
    std::filesystem::create_directories(std::filesystem::u8path(m_file).parent_path(), failure);
    if (failure) {
        error = "Cannot make the folder of " + m_file + ": " + failure.message();
        return false;
    }
    if (sodium_init() < 0) {
        error = "Cannot make the updater's key " + m_file + ": the random source cannot be started";
        return false;
    }
    std::string bytes(kBytes, '\0');
    randombytes_buf(bytes.data(), bytes.size());
    // A key there that cannot be used is replaced; one that another run made meanwhile is taken.
    OwnFile there;
    const bool replace = there.Open(m_file) != OwnFile::Kind::Missing;
    const bool kept = PublishPrivateFile(m_file, bytes, replace, error);
    sodium_memzero(bytes.data(), bytes.size());
    // Reading back sets m_bytes from the file itself, and a failure leaves Load's problem in
    // error.
    return kept && Load(error);
}
