#include "ReleaseRecord.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "LocalPath.h"
#include "ReplacementFile.h"

namespace {

constexpr const char* kFirstLine = "quorv-release 1";
// Far above what a manifest at its own limit gives; a larger file is none of ours.
constexpr uint64_t kRecordLimitBytes = 512ull * 1024 * 1024;
constexpr size_t kSha256HexLength = 64;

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

bool Unescaped(const std::string& text, std::string& path)
{
    path.clear();
    for (size_t i = 0; i < text.size(); ++i) {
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

// "crc size sha256-or-dash path", as ReleaseRecordText writes it.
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
    file.sha256 = sha256 == "-" ? std::string() : sha256;
    return Unescaped(line.substr(third + 1), file.path);
}

} // namespace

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

std::string ReleaseRecordText(const std::vector<RecordedFile>& files)
{
    std::string text = std::string(kFirstLine) + "\n";
    for (const RecordedFile& file : files) {
        text += std::to_string(file.crc) + ' ' + std::to_string(file.size) + ' ' +
                (file.sha256.empty() ? std::string("-") : file.sha256) + ' ' + Escaped(file.path) + '\n';
    }
    return text;
}

bool ReadReleaseRecord(const std::string& installDir, std::vector<RecordedFile>& files, bool& found,
                       std::string& problem)
{
    files.clear();
    found = false;
    const std::filesystem::path path = std::filesystem::u8path(RecordPath(installDir));
    std::error_code failure;
    const std::filesystem::file_status status = std::filesystem::symlink_status(path, failure);
    if (status.type() == std::filesystem::file_type::not_found)
        return true;
    found = true;
    if (failure) {
        problem = failure.message();
        return false;
    }
    if (status.type() != std::filesystem::file_type::regular) {
        problem = status.type() == std::filesystem::file_type::symlink ? "it is a link" : "it is not a file";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        problem = std::string("it cannot be read: ") + std::strerror(errno);
        return false;
    }
    std::string line;
    uint64_t read = 0;
    if (!std::getline(in, line) || line != kFirstLine) {
        problem = "it does not start as this program writes one";
        return false;
    }
    read += line.size() + 1;
    while (std::getline(in, line)) {
        read += line.size() + 1;
        RecordedFile file;
        if (read > kRecordLimitBytes) {
            problem = "it is larger than any record this program writes";
            return false;
        }
        if (in.eof() || !ParseLine(line, file)) {
            problem = "line " + std::to_string(files.size() + 2) + " is not one this program writes";
            files.clear();
            return false;
        }
        files.push_back(std::move(file));
    }
    if (in.bad()) {
        problem = std::string("it cannot be read: ") + std::strerror(errno);
        files.clear();
        return false;
    }
    return true;
}

bool KeepReleaseRecord(const std::string& installDir, const std::vector<RecordedFile>& files, std::string& error)
{
    const std::string text = ReleaseRecordText(files);
    {
        std::ifstream in(std::filesystem::u8path(RecordPath(installDir)), std::ios::binary);
        std::string now(text.size() + 1, '\0');
        in.read(now.data(), static_cast<std::streamsize>(now.size()));
        if (static_cast<size_t>(in.gcount()) == text.size() && now.compare(0, text.size(), text) == 0)
            return true; // the same release again: nothing to write
    }
    ReplacementFile record(RecordPath(installDir), kRecordFileName);
    if (!record.Open(false, error))
        return false;
    if (!record.Write(text.data(), text.size())) {
        error = record.WriteError().empty() ? std::string("Cannot write ") + kRecordFileName : record.WriteError();
        record.Discard();
        return false;
    }
    return record.Commit(error);
}
