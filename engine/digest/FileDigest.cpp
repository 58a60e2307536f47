/*
 * Feeds every byte to the CRC register and count, and to whichever SHA-256 the mode made. Crc
 * finishes a copy of the register, so feeding can go on after it.
 */
#include "FileDigest.h"

#include "BackgroundSha256.h"
#include "Crc32.h"
#include "Sha256.h"

// Only the chosen mode's hasher is made. With None both stay null, HasSha256 is false and
// Sha256Hex is empty.
FileDigest::FileDigest(Sha256Mode mode)
    : m_inPlace(mode == Sha256Mode::InPlace ? std::make_unique<Sha256>() : nullptr),
      m_beside(mode == Sha256Mode::Beside ? std::make_unique<BackgroundSha256>() : nullptr)
{
    Crc32Init(m_crc);
}

FileDigest::~FileDigest() = default;

void FileDigest::Update(const void* data, size_t length)
{
    UpdateCrc(data, length);
    if (m_beside)
        m_beside->Update(data, length);
    else
        UpdateSha256(data, length);
}

void FileDigest::UpdateCrc(const void* data, size_t length)
{
    Crc32Update(m_crc, data, length);
    m_bytes += length;
}

void FileDigest::UpdateSha256(const void* data, size_t length)
{
    // A Beside digest has no in-place hasher, so this does nothing for it.
    if (m_inPlace)
        m_inPlace->Update(data, length);
}

uint32_t FileDigest::Crc() const
{
    uint32_t crc = m_crc;
    Crc32Final(crc);
    return crc;
}

bool FileDigest::HasSha256() const
{
    return m_inPlace || m_beside;
}

std::string FileDigest::Sha256Hex() const
{
    if (m_inPlace)
        return m_inPlace->Hex();
    return m_beside ? m_beside->Hex() : std::string();
}
