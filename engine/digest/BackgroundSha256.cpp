/*
 * Sends bytes to the hash in place until the total would pass kBesideWorthBytes, then to a worker
 * thread. The piece that crosses the mark goes to the worker whole.
 */
#include "BackgroundSha256.h"

void BackgroundSha256::Update(const void* data, size_t length)
{
    if (!m_beside && !m_inPlace && m_fed + length > kBesideWorthBytes) {
        m_beside = std::make_unique<BesideWorker>(
            [this](const unsigned char* bytes, size_t count) { m_sha256.Update(bytes, count); });
        // A worker that cannot start leaves hashing in place for good.
        if (!m_beside->Start()) {
            m_beside.reset();
            m_inPlace = true;
        }
    }
    m_fed += length;
    if (m_beside)
        m_beside->Update(data, length);
    else
        m_sha256.Update(data, length);
}

std::string BackgroundSha256::Hex()
{
    if (m_beside)
        m_beside->Drain();
    return m_sha256.Hex();
}
