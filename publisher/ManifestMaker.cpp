#include "ManifestMaker.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "BesideWorker.h"
#include "BlockMap.h"
#include "DigestFile.h"
#include "ReadEachAtOnce.h"
#include "ReplacementFile.h"
#include "Sha256.h"

namespace {

// A map built beside the read pays a copy of the file: worth it from a few MiB, and
// only where the other cores are not reading files of their own.
constexpr uint64_t kMapBesideFrom = 8ull << 20;
constexpr auto kQuietFor = std::chrono::seconds(1);
// What an entry costs in the text beside its name, to reserve the text once.
constexpr size_t kEntryBytes = 72;
constexpr size_t kSha256Bytes = 74;
constexpr size_t kIndent = 2; // blanks a level, as TinyXML's printer was set to
// The levels of the elements: "update" inside "document", its children, theirs.
constexpr size_t kUpdateLevel = 1;
constexpr size_t kListLevel = 2;
constexpr size_t kEntryLevel = 3;

void Indent(std::string& out, size_t depth)
{
    out.append(depth * kIndent, ' ');
}

// Text as XML carries it: the five entities, and a control character as a character
// reference; every "&" is escaped, so a name that reads like a reference stays itself.
void AppendEscaped(std::string& out, std::string_view text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    size_t plain = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const char* entity = c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '"' ? "&quot;"
                           : c == '\'' ? "&apos;" : nullptr;
        if (entity == nullptr && c >= 0x20)
            continue;
        out.append(text, plain, i - plain);
        plain = i + 1;
        if (entity != nullptr) {
            out += entity;
        } else {
            const char reference[] = {'&', '#', 'x', kHex[c >> 4], kHex[c & 0xF], ';'};
            out.append(reference, sizeof reference);
        }
    }
    out.append(text, plain, std::string_view::npos);
}

// name="value", or name='value' when the value holds a '"' (TinyXML's choice).
void AppendAttribute(std::string& out, const char* name, std::string_view value)
{
    const char quote = value.find('"') == std::string_view::npos ? '"' : '\'';
    out += ' ';
    out += name;
    out += '=';
    out += quote;
    AppendEscaped(out, value);
    out += quote;
}

// <name>text</name> on a line of its own.
void AppendTextElement(std::string& out, size_t depth, const char* name, const std::string& text)
{
    Indent(out, depth);
    out += '<';
    out += name;
    out += '>';
    AppendEscaped(out, text);
    out += "</";
    out += name;
    out += ">\n";
}

// An element that holds other elements: its start, or " />" when it holds none.
void AppendOpen(std::string& out, size_t depth, const char* name, bool empty)
{
    Indent(out, depth);
    out += '<';
    out += name;
    out += empty ? " />\n" : ">\n";
}

void AppendClose(std::string& out, size_t depth, const char* name, bool empty)
{
    if (empty)
        return;
    Indent(out, depth);
    out += "</";
    out += name;
    out += ">\n";
}

} // namespace

bool ChecksumFiles(std::vector<ReleaseFile>& files, std::vector<uint32_t>& crcs, std::vector<std::string>* sha256s,
                   std::string& error, std::vector<BlockMapFile>* maps, uint64_t mapThreshold, unsigned threads)
{
    if (maps != nullptr)
        maps->assign(files.size(), BlockMapFile());
    crcs.assign(files.size(), 0);
    if (sha256s != nullptr)
        sha256s->assign(files.size(), std::string());
    std::vector<char> ok(files.size(), 0), changed(files.size(), 0);
    std::atomic<size_t> done{0};
    if (threads == 0)
        threads = ReadingThreads(files.size());
    // The calling thread also says how far they got once the tree takes a while.
    const auto start = std::chrono::steady_clock::now();
    auto lastShown = start;
    ReadEachAtOnce(files.size(), threads, [&](size_t i, unsigned thread) {
        FileDigest digest(sha256s != nullptr ? FileDigest::Sha256Mode::InPlace : FileDigest::Sha256Mode::None);
        bool moved = false;
        // The map comes from the same read as the checksums. The size is known
        // before the first bytes; a file that changes meanwhile is refused below.
        std::unique_ptr<BlockMapBuilder> map;
        std::unique_ptr<BesideWorker> beside; // a big file's map, on a core of its own
        bool mapDecided = maps == nullptr;
        ok[i] = ReadFileInOrder(
                    files[i].path,
                    [&](const unsigned char* data, size_t length) {
                        if (!mapDecided && files[i].size >= std::max<uint64_t>(1, mapThreshold)) {
                            map = std::make_unique<BlockMapBuilder>(files[i].size);
                            if (threads == 1 && files[i].size >= kMapBesideFrom) {
                                beside = std::make_unique<BesideWorker>(
                                    [&map](const unsigned char* bytes, size_t count) { map->Update(bytes, count); });
                                if (!beside->Start())
                                    beside.reset();
                            }
                        }
                        mapDecided = true;
                        digest.Update(data, length);
                        if (beside)
                            beside->Update(data, length);
                        else if (map)
                            map->Update(data, length);
                    },
                    &files[i].size, &moved)
                    ? 1
                    : 0;
        if (beside)
            beside->Drain();
        if (map && ok[i] && !moved) {
            BlockMapFile& out = (*maps)[i];
            out.bytes = map->Finish();
            moved = out.bytes.empty(); // another size than at the start
            Sha256 sha256;
            sha256.Update(out.bytes.data(), out.bytes.size());
            out.sha256 = sha256.Hex();
        }
        changed[i] = moved ? 1 : 0;
        crcs[i] = digest.Crc();
        if (sha256s != nullptr)
            (*sha256s)[i] = digest.Sha256Hex();
        ++done;
        if (thread != 0)
            return;
        const auto now = std::chrono::steady_clock::now();
        if (now - start > kQuietFor && now - lastShown > kQuietFor) {
            std::fprintf(stderr, "Checksummed %zu of %zu files\n", done.load(), files.size());
            lastShown = now;
        }
    });
    // The first file in the list's order that failed, however the threads met them.
    for (size_t i = 0; i < files.size(); ++i) {
        if (!ok[i]) {
            error = files[i].relative + ": cannot be read";
            return false;
        }
        if (changed[i]) {
            error = files[i].relative + " changed while it was read, so its size and CRC-32 would not match it; "
                                        "nothing was written. Run make again once the release folder is still.";
            return false;
        }
    }
    return true;
}

bool ManifestText(const ManifestContent& content, const std::vector<ReleaseFile>& files,
                  const std::vector<uint32_t>& crcs, const std::vector<std::string>* sha256s, std::string& text,
                  std::string& error, const std::vector<BlockMapFile>* maps)
{
    // Written as TinyXML's printer laid out the document it was once built as, straight
    // into the text: a release's entries never become a tree of nodes.
    size_t estimate = files.size() * (kEntryBytes + (sha256s != nullptr ? kSha256Bytes : 0));
    for (const ReleaseFile& file : files)
        estimate += file.relative.size();
    text.clear();
    text.reserve(estimate);
    text += "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<document>\n";
    Indent(text, kUpdateLevel);
    text += "<update";
    AppendAttribute(text, "version", content.version);
    if (!content.sequence.empty())
        AppendAttribute(text, "sequence", content.sequence);
    if (!content.expires.empty())
        AppendAttribute(text, "expires", content.expires);
    if (content.keepDropped)
        AppendAttribute(text, "keepdropped", "yes");
    text += ">\n";
    for (const std::string& line : content.changelog)
        AppendTextElement(text, kListLevel, "changelog", line);
    for (const std::string& line : content.notes)
        AppendTextElement(text, kListLevel, "notes", line);
    AppendOpen(text, kListLevel, "mirrors", content.mirrors.empty());
    for (size_t i = 0; i < content.mirrors.size(); ++i) {
        Indent(text, kEntryLevel);
        text += "<mirror";
        AppendAttribute(text, "url", content.mirrors[i]);
        if (i < content.weights.size())
            AppendAttribute(text, "weight", std::to_string(content.weights[i]));
        text += " />\n";
    }
    AppendClose(text, kListLevel, "mirrors", content.mirrors.empty());
    AppendOpen(text, kListLevel, "files", files.empty());
    std::unordered_map<std::string_view, size_t> flatNames; // name -> the file that has it
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string_view relative = files[i].relative;
        std::string_view name = relative;
        std::string localpath;
        if (content.flat) {
            const size_t slash = relative.find_last_of('/');
            name = slash == std::string::npos ? relative : relative.substr(slash + 1);
            localpath = slash == std::string::npos ? "" : std::string(relative.substr(0, slash + 1));
            std::replace(localpath.begin(), localpath.end(), '/', '\\');
            const auto taken = flatNames.emplace(name, i);
            if (!taken.second) {
                error = "--flat: " + files[taken.first->second].relative + " and " + files[i].relative +
                        " have the same name";
                return false;
            }
        }
        Indent(text, kEntryLevel);
        text += "<file";
        AppendAttribute(text, "name", name);
        AppendAttribute(text, "localpath", localpath);
        AppendAttribute(text, "crc", std::to_string(crcs[i]));
        AppendAttribute(text, "size", std::to_string(files[i].size));
        if (sha256s != nullptr)
            AppendAttribute(text, "sha256", (*sha256s)[i]);
        if (maps != nullptr && i < maps->size() && !(*maps)[i].bytes.empty()) {
            AppendAttribute(text, "map", std::string(name) + kBlockMapSuffix);
            AppendAttribute(text, "mapsize", std::to_string((*maps)[i].bytes.size()));
            AppendAttribute(text, "mapsha256", (*maps)[i].sha256);
        }
        text += " />\n";
    }
    AppendClose(text, kListLevel, "files", files.empty());
    Indent(text, kUpdateLevel);
    text += "</update>\n</document>\n";
    return true;
}

bool WriteAtomically(const std::string& path, const std::string& text, std::string& error)
{
    // The updater's own replacement: its temporary name, never opened through a link.
    ReplacementFile file(path, path);
    if (!file.Open(false, error))
        return false;
    if (!file.Write(text.data(), text.size())) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        file.Discard();
        return false;
    }
    return file.Commit(error);
}
