// What every system's ReplacementFile has alike: the target, its temporary name, and
// appending, gathered into large writes at the end.
#include "ReplacementFile.h"

#include <algorithm>
#include <cerrno>
#include <new>

#include "Sha256.h"

namespace {

constexpr const char* kTemporaryPrefix = ".";
constexpr const char* kTemporarySuffix = ".quorv-part";
constexpr const char* kAsideSuffix = ".quorv-old";
// The longest name ext4 and NTFS allow in one folder (bytes there, UTF-16 units here;
// a UTF-8 name is never shorter in bytes).
constexpr size_t kLongestName = 255;
// A name too long to carry the prefix and suffix is stood for by this much of its SHA-256:
// still one temporary name a target, and found again by the next attempt.
constexpr size_t kDigestDigits = 32;
// A transfer hands its body over 16 KiB at a time; one system call a piece cost a
// large download much of its time (bench/README.md).
constexpr size_t kAppendBytes = 256 * 1024;

bool EndsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

ReplacementFile::ReplacementFile(std::string target, std::string shownAs)
    : m_target(std::move(target)), m_shownAs(std::move(shownAs)), m_temporary(TemporaryPathFor(m_target))
{
}

std::string ReplacementFile::TemporaryPathFor(const std::string& target)
{
    return OurNameBeside(target, kTemporarySuffix);
}

std::string ReplacementFile::AsidePathFor(const std::string& target)
{
    return OurNameBeside(target, kAsideSuffix);
}

std::string ReplacementFile::OurNameBeside(const std::string& target, const char* ourSuffix)
{
    const size_t slash = target.find_last_of('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    std::string name = target.substr(nameStart);
    const std::string prefix = kTemporaryPrefix, suffix = ourSuffix;
    if (prefix.size() + name.size() + suffix.size() > kLongestName) {
        Sha256 digest;
        digest.Update(name.data(), name.size());
        name = digest.Hex().substr(0, kDigestDigits);
    }
    return target.substr(0, nameStart) + prefix + name + suffix;
}

bool ReplacementFile::Write(const char* data, size_t length)
{
    if (m_appendFailed)
        return false;
    // A large piece goes out as it is, after what was gathered: copying it would cost
    // more than the one call it saves.
    if (length >= kAppendBytes) {
        m_appendFailed = !WriteAppended() || !WriteOut(m_size, data, length);
        return !m_appendFailed;
    }
    if (m_appended.capacity() < kAppendBytes) {
        try {
            m_appended.reserve(kAppendBytes);
        } catch (const std::bad_alloc&) {
            // Called from inside a transfer or beside it: no exception may leave.
            m_writeError = Reason("Cannot write", ENOMEM);
            m_appendFailed = true;
            return false;
        }
    }
    while (length > 0) {
        const size_t piece = std::min(length, kAppendBytes - m_appended.size());
        m_appended.insert(m_appended.end(), data, data + piece);
        data += piece;
        length -= piece;
        if (m_appended.size() == kAppendBytes && !WriteAppended())
            return false;
    }
    return true;
}

bool ReplacementFile::WriteAppended()
{
    if (m_appendFailed)
        return false;
    if (m_appended.empty())
        return true;
    m_appendFailed = !WriteOut(m_size, m_appended.data(), m_appended.size());
    m_appended.clear();
    return !m_appendFailed;
}

bool ReplacementFile::ReadLeftover(const std::function<void(const unsigned char*, size_t)>& consume)
{
    return ReadRange(m_leftover, consume);
}

bool ReplacementFile::ReadBack(const std::function<void(const unsigned char*, size_t)>& consume)
{
    return ReadRange(Size(), consume);
}

bool ReplacementFile::WriteAt(uint64_t offset, const char* data, size_t length)
{
    return WriteAppended() && WriteOut(offset, data, length);
}

bool ReplacementFile::IsTemporaryName(const std::string& name)
{
    const std::string prefix = kTemporaryPrefix;
    return name.compare(0, prefix.size(), prefix) == 0
           && (EndsWith(name, kTemporarySuffix) || EndsWith(name, kAsideSuffix));
}
