#include "ReleaseRecord.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include <sodium.h>

#include "FolderIdentity.h"
#include "LocalPath.h"
#include "OwnFile.h"
#include "ReplacementFile.h"

namespace {

constexpr const char* kFirstLine = "quorv-release 2";
// What records before the keyed digest began with: never proven ours.
constexpr const char* kUnkeyedFirstLine = "quorv-release 1";
constexpr const char* kDigestKey = "mac ";
constexpr size_t kDigestBytes = 32;
constexpr size_t kSha256HexLength = 64;
// A line's crc, size and digest with their blanks; its path comes on top, escaped.
constexpr size_t kLineFixedBytes = 10 + 1 + 20 + 1 + kSha256HexLength + 1;
// The longest path a system opens (Windows: 32767 UTF-16 units, up to 3 bytes each in
// UTF-8), every byte of it escaped.
constexpr size_t kLongestPathBytes = 32767 * 3;
constexpr size_t kEscapedBytes = 3;
constexpr size_t kLongestLine = kLineFixedBytes + kLongestPathBytes * kEscapedBytes;

std::string RecordPath(const std::string& installDir)
{
    return installDir + "/" + kRecordFileName;
}

bool NeedsEscape(unsigned char c)
{
    return c < 0x20 || c == 0x7f || c == '%';
}

// A line holds any name: its control characters and "%" go as %XX.
std::string Escaped(const std::string& path)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string text;
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (NeedsEscape(byte)) {
            text += '%';
            text += kHex[byte >> 4];
            text += kHex[byte & 15];
        } else {
            text += c;
        }
    }
    return text;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool Unescaped(const std::string& text, size_t from, std::string& path)
{
    path.clear();
    for (size_t i = from; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte != '%') {
            if (NeedsEscape(byte))
                return false;
            path += text[i];
            continue;
        }
        if (i + 2 >= text.size())
            return false;
        const int high = HexValue(text[i + 1]);
        const int low = HexValue(text[i + 2]);
        if (high < 0 || low < 0 || !NeedsEscape(static_cast<unsigned char>(high * 16 + low)))
            return false;
        path += static_cast<char>(high * 16 + low);
        i += 2;
    }
    path.shrink_to_fit(); // a million of them stay for the run
    return !path.empty();
}

bool IsDigits(const std::string& text)
{
    return !text.empty() && text.size() <= 20 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool IsSha256Hex(const std::string& text)
{
    return text.size() == kSha256HexLength && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// "crc size sha256-or-dash path", as RecordLine writes it.
bool ParseLine(const std::string& line, RecordedFile& file)
{
    const size_t first = line.find(' ');
    const size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
    const size_t third = second == std::string::npos ? second : line.find(' ', second + 1);
    if (third == std::string::npos)
        return false;
    const std::string crc = line.substr(0, first);
    const std::string size = line.substr(first + 1, second - first - 1);
    const std::string sha256 = line.substr(second + 1, third - second - 1);
    if (!IsDigits(crc) || std::stoull(crc) > UINT32_MAX || !IsDigits(size) || !ParseSizeText(size.c_str()))
        return false;
    if (sha256 != "-" && !IsSha256Hex(sha256))
        return false;
    file.crc = static_cast<uint32_t>(std::stoull(crc));
    file.size = *ParseSizeText(size.c_str());
    file.sha256 = sha256 == "-" ? RecordedSha256() : RecordedSha256(sha256);
    return Unescaped(line, third + 1, file.path);
}

// The bytes of a line's path as written: what follows its third blank.
size_t EscapedPathLength(const std::string& line)
{
    size_t at = 0;
    for (int blank = 0; blank < 3; ++blank) {
        at = line.find(' ', at);
        if (at == std::string::npos)
            return line.size();
        ++at;
    }
    return line.size() - at;
}

std::string RecordLine(const RecordedFile& file)
{
    return std::to_string(file.crc) + ' ' + std::to_string(file.size) + ' ' +
           (file.sha256.empty() ? std::string("-") : file.sha256.Hex()) + ' ' + Escaped(file.path);
}

// The keyed digest of a record's lines, bound to its folder: the same lines in another
// folder, or under another user's key, give another.
class RecordDigest {
public:
    RecordDigest(const RecordKey& key, const std::string& identity)
    {
        crypto_generichash_init(&m_state, key.Bytes().data(), key.Bytes().size(), kDigestBytes);
        const std::string bound = std::string(kFirstLine) + '\n' + std::to_string(identity.size()) + ':' + identity;
        Add(bound);
    }
    void Add(const std::string& line)
    {
        crypto_generichash_update(&m_state, reinterpret_cast<const unsigned char*>(line.data()), line.size());
        crypto_generichash_update(&m_state, reinterpret_cast<const unsigned char*>("\n"), 1);
    }
    std::string Hex()
    {
        unsigned char digest[kDigestBytes];
        crypto_generichash_final(&m_state, digest, sizeof digest);
        char hex[kDigestBytes * 2 + 1];
        sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
        return hex;
    }

private:
    crypto_generichash_state m_state;
};

// A piece of text compared, as it is made, with what a file holds: the record is
// written only where it would change.
class SameAsFile {
public:
    explicit SameAsFile(const std::string& path) { m_same = m_file.Open(path) == OwnFile::Kind::Regular; }
    void Add(const std::string& line)
    {
        std::string there;
        m_same = m_same && m_file.NextLine(there, line.size()) == OwnFile::Line::Read && there == line;
    }
    bool Same()
    {
        std::string there;
        return m_same && m_file.NextLine(there, 0) == OwnFile::Line::End;
    }

private:
    OwnFile m_file;
    bool m_same = false;
};

// One pass over an open record after its first line: each entry line goes through the
// digest and, with files, is read into one. False with problem unless every line reads
// and the last is the digest of them all.
bool ReadPass(OwnFile& file, const RecordKey& key, const std::string& identity, const RecordLimits& limits,
              std::vector<RecordedFile>* files, size_t& count, std::string& problem)
{
    RecordDigest digest(key, identity);
    count = 0;
    uint64_t pathBytes = 0;
    std::string line, written;
    for (size_t number = 2;; ++number) {
        const OwnFile::Line read = file.NextLine(line, kLongestLine);
        if (read == OwnFile::Line::End)
            break;
        if (read == OwnFile::Line::Failed) {
            problem = file.Problem();
            return false;
        }
        if (read != OwnFile::Line::Read || !written.empty()) {
            problem = "line " + std::to_string(number) + " is not one this program writes";
            return false;
        }
        if (line.compare(0, std::strlen(kDigestKey), kDigestKey) == 0) {
            written = line.substr(std::strlen(kDigestKey));
            continue;
        }
        pathBytes += EscapedPathLength(line);
        if (++count > limits.files || pathBytes > limits.pathBytes * kEscapedBytes) {
            problem = "it is larger than any record this program writes";
            return false;
        }
        digest.Add(line);
        if (files == nullptr)
            continue;
        RecordedFile entry;
        if (!ParseLine(line, entry)) {
            problem = "line " + std::to_string(number) + " is not one this program writes";
            return false;
        }
        files->push_back(std::move(entry));
    }
    const std::string made = digest.Hex();
    if (written.size() != made.size() || sodium_memcmp(written.data(), made.data(), made.size()) != 0) {
        problem = "it was not written by this updater for this folder";
        return false;
    }
    return true;
}

} // namespace

RecordedSha256::RecordedSha256(const std::string& hex)
{
    size_t length = 0;
    m_set = IsSha256Hex(hex) && sodium_hex2bin(m_bytes.data(), m_bytes.size(), hex.data(), hex.size(), nullptr,
                                               &length, nullptr) == 0 && length == m_bytes.size();
}

std::string RecordedSha256::Hex() const
{
    if (!m_set)
        return std::string();
    char hex[kSha256HexLength + 1];
    sodium_bin2hex(hex, sizeof hex, m_bytes.data(), m_bytes.size());
    return hex;
}

std::vector<RecordedFile> RecordableFiles(const std::list<FileEntry>& release, const std::string& installDir,
                                          const std::string& programPath)
{
    const std::string program = programPath.empty() ? std::string() : SameFileKey(programPath);
    std::vector<RecordedFile> files;
    for (const FileEntry& entry : release) {
        std::string resolved;
        // A file without a crc cannot be told from one a player changed, so it is never judged.
        if (entry.crc == 0 || entry.unreadable ||
            !ResolveLocalPath(installDir, programPath, entry.localpath, entry.name, resolved) ||
            (!program.empty() && SameFileKey(resolved) == program))
            continue;
        RecordedFile file;
        file.path = PathInside(installDir, resolved);
        // A path longer than any the system opens makes a line the reader refuses.
        if (file.path.size() > kLongestPathBytes)
            continue;
        file.crc = entry.crc;
        file.size = entry.size.value_or(0);
        file.sized = entry.size.has_value();
        file.sha256 = entry.sha256;
        files.push_back(std::move(file));
    }
    return files;
}

void FillSizes(std::vector<RecordedFile>& files, const std::string& installDir,
               const std::unordered_map<std::string, uint64_t>& learned)
{
    for (RecordedFile& file : files) {
        if (file.sized)
            continue;
        const auto known = learned.find(file.path);
        if (known != learned.end()) {
            file.size = known->second;
            file.sized = true;
            continue;
        }
        std::error_code failure;
        const auto size = std::filesystem::file_size(std::filesystem::u8path(installDir + "/" + file.path), failure);
        file.size = failure ? 0 : size;
        file.sized = !failure;
    }
    files.erase(std::remove_if(files.begin(), files.end(), [](const RecordedFile& file) { return !file.sized; }),
                files.end());
}

bool ReadReleaseRecord(const std::string& installDir, RecordKey& key, std::vector<RecordedFile>& files, bool& found,
                       std::string& problem, const RecordLimits& limits)
{
    files.clear();
    found = false;
    OwnFile file;
    const OwnFile::Kind kind = file.Open(RecordPath(installDir));
    if (kind == OwnFile::Kind::Missing)
        return true;
    found = true;
    if (kind != OwnFile::Kind::Regular) {
        problem = file.Problem();
        return false;
    }
    std::string first;
    const OwnFile::Line read = file.NextLine(first, kLongestLine);
    if (read == OwnFile::Line::Failed) {
        problem = file.Problem();
        return false;
    }
    if (read == OwnFile::Line::Read && first == kUnkeyedFirstLine) {
        problem = "an earlier version of the updater wrote it, and it cannot be shown to be this folder's";
        return false;
    }
    if (read != OwnFile::Line::Read || first != kFirstLine) {
        problem = "it does not start as this program writes one";
        return false;
    }
    std::string identity, error;
    if (!key.Load(problem))
        return false;
    if (!FolderIdentity(installDir, identity, error)) {
        problem = "the folder cannot be looked at: " + error;
        return false;
    }
    // The first pass keeps nothing, so a record that is not ours costs no memory; the
    // second reads the files, and proves again that the bytes are still the same.
    size_t count = 0;
    if (!ReadPass(file, key, identity, limits, nullptr, count, problem))
        return false;
    files.reserve(count);
    if (!file.Rewind() || file.NextLine(first, kLongestLine) != OwnFile::Line::Read ||
        !ReadPass(file, key, identity, limits, &files, count, problem)) {
        if (problem.empty())
            problem = file.Problem();
        files.clear();
        files.shrink_to_fit();
        return false;
    }
    return true;
}

bool KeepReleaseRecord(const std::string& installDir, RecordKey& key, const std::vector<RecordedFile>& files,
                       std::string& error)
{
    // Without a key nothing could prove the record ours: then there is none.
    if (!key.Named())
        return true;
    std::string identity, reason;
    if (!key.LoadOrMake(error))
        return false;
    if (!FolderIdentity(installDir, identity, reason)) {
        error = std::string("Cannot write ") + kRecordFileName + ": " + reason;
        return false;
    }
    // The lines are made twice, compared and then written, so the record is never
    // held whole.
    const auto eachLine = [&](const auto& take) {
        RecordDigest digest(key, identity);
        take(std::string(kFirstLine));
        for (const RecordedFile& file : files) {
            const std::string line = RecordLine(file);
            digest.Add(line);
            take(line);
        }
        take(kDigestKey + digest.Hex());
    };
    {
        // Closed before the rename: Windows replaces no file that is open.
        SameAsFile now(RecordPath(installDir));
        eachLine([&](const std::string& line) { now.Add(line); });
        if (now.Same())
            return true; // the same release again: nothing to write
    }
    ReplacementFile record(RecordPath(installDir), kRecordFileName);
    record.FlushOnCommit();
    if (!record.Open(false, error))
        return false;
    bool written = true;
    eachLine([&](const std::string& line) {
        written = written && record.Write(line.data(), line.size()) && record.Write("\n", 1);
    });
    if (!written) {
        error = record.WriteError().empty() ? std::string("Cannot write ") + kRecordFileName : record.WriteError();
        record.Discard();
        return false;
    }
    return record.Commit(error);
}
