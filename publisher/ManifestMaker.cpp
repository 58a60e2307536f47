#include "ManifestMaker.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <thread>

#include <tinyxml.h>

#include "BesideWorker.h"
#include "BlockMap.h"
#include "DigestFile.h"
#include "FileList.h"
#include "ReplacementFile.h"
#include "Sha256.h"

namespace {

constexpr size_t kFilesPerThreadAtLeast = 64;
// A map built beside the read pays a copy of the file: worth it from a few MiB, and
// only where the other cores are not reading files of their own.
constexpr uint64_t kMapBesideFrom = 8ull << 20;
constexpr auto kQuietFor = std::chrono::seconds(1);

TiXmlElement* Add(TiXmlNode& parent, const char* name)
{
    return parent.LinkEndChild(new TiXmlElement(name))->ToElement();
}

void AddText(TiXmlNode& parent, const char* name, const std::string& text)
{
    Add(parent, name)->LinkEndChild(new TiXmlText(text));
}

} // namespace

bool ChecksumFiles(std::vector<ReleaseFile>& files, std::vector<uint32_t>& crcs, std::vector<std::string>* sha256s,
                   std::string& error, std::vector<BlockMapFile>* maps, uint64_t mapThreshold)
{
    if (maps != nullptr)
        maps->assign(files.size(), BlockMapFile());
    crcs.assign(files.size(), 0);
    if (sha256s != nullptr)
        sha256s->assign(files.size(), std::string());
    std::vector<char> ok(files.size(), 0), changed(files.size(), 0);
    std::atomic<size_t> next{0};
    std::atomic<size_t> done{0};
    const size_t threads = std::max<size_t>(
        1, std::min<size_t>(std::thread::hardware_concurrency(), files.size() / kFilesPerThreadAtLeast));
    // Every thread takes the next file; the calling one also says how far they got
    // once the tree takes a while.
    const auto start = std::chrono::steady_clock::now();
    auto work = [&](bool shows) {
        auto lastShown = start;
        for (size_t i = next++; i < files.size(); i = next++) {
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
            if (!shows)
                continue;
            const auto now = std::chrono::steady_clock::now();
            if (now - start > kQuietFor && now - lastShown > kQuietFor) {
                std::fprintf(stderr, "Checksummed %zu of %zu files\n", done.load(), files.size());
                lastShown = now;
            }
        }
    };
    std::vector<std::thread> helpers;
    for (size_t t = 1; t < threads; ++t)
        helpers.emplace_back(work, false);
    work(true);
    for (std::thread& helper : helpers)
        helper.join();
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
    TiXmlDocument document;
    document.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
    TiXmlElement* root = Add(document, "document");
    TiXmlElement* update = Add(*root, "update");
    update->SetAttribute("version", content.version);
    if (!content.sequence.empty())
        update->SetAttribute("sequence", content.sequence);
    if (!content.expires.empty())
        update->SetAttribute("expires", content.expires);
    if (content.keepDropped)
        update->SetAttribute("keepdropped", "yes");
    for (const std::string& line : content.changelog)
        AddText(*update, "changelog", line);
    for (const std::string& line : content.notes)
        AddText(*update, "notes", line);
    TiXmlElement* mirrors = Add(*update, "mirrors");
    for (size_t i = 0; i < content.mirrors.size(); ++i) {
        TiXmlElement* mirror = Add(*mirrors, "mirror");
        mirror->SetAttribute("url", content.mirrors[i]);
        if (i < content.weights.size())
            mirror->SetAttribute("weight", std::to_string(content.weights[i]));
    }
    TiXmlElement* list = Add(*update, "files");
    std::map<std::string, std::string> flatNames; // name -> the path that has it
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string& relative = files[i].relative;
        std::string name = relative, localpath;
        if (content.flat) {
            const size_t slash = relative.find_last_of('/');
            name = slash == std::string::npos ? relative : relative.substr(slash + 1);
            localpath = slash == std::string::npos ? "" : relative.substr(0, slash + 1);
            std::replace(localpath.begin(), localpath.end(), '/', '\\');
            const auto taken = flatNames.emplace(name, relative);
            if (!taken.second) {
                error = "--flat: " + taken.first->second + " and " + relative + " have the same name";
                return false;
            }
        }
        TiXmlElement* file = Add(*list, "file");
        file->SetAttribute("name", name);
        file->SetAttribute("localpath", localpath);
        file->SetAttribute("crc", std::to_string(crcs[i]));
        file->SetAttribute("size", std::to_string(files[i].size));
        if (sha256s != nullptr)
            file->SetAttribute("sha256", (*sha256s)[i]);
        if (maps != nullptr && i < maps->size() && !(*maps)[i].bytes.empty()) {
            file->SetAttribute("map", name + kBlockMapSuffix);
            file->SetAttribute("mapsize", std::to_string((*maps)[i].bytes.size()));
            file->SetAttribute("mapsha256", (*maps)[i].sha256);
        }
    }
    TiXmlPrinter printer;
    printer.SetIndent("  ");
    document.Accept(&printer);
    text = printer.Str();
    if (text.empty() || text.back() != '\n')
        text += '\n';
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
