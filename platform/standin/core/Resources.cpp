/*
 * Keeps one process-wide resource table, swapped in by UseResources and read through an atomic
 * pointer, and answers lookups of the dialog template, icon and bitmap files and version strings
 * from it. Bitmaps and icons are decoded from their BMP and ICO bytes into caches guarded by one
 * mutex, so each handle handed out points into memory kept for the process. A bitmap is only
 * validated when loaded, and its pixels are decoded on the first Rgb call. A test can hide an id,
 * after which FindResource and both loaders return null for it.
 */
#include "Resources.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace {

// Keeps g_table non-null, so lookups made before UseResources find nothing.
const ResourceTable kNoResources = {nullptr, nullptr, 0, nullptr, 0, {0, 0, 0, 0}};
std::atomic<const ResourceTable*> g_table{&kNoResources};
// Guards g_hidden and both caches, not the table, which is never written.
std::mutex g_mutex;
std::set<int> g_hidden;
// A failed decode leaves its slot empty, so it is retried on the next load and null is returned;
// map nodes never move, so the pointers returned stay valid.
std::map<int, std::unique_ptr<BitmapData>> g_bitmaps;
// Keyed by id and wanted size, so one icon asked for at two sizes is decoded and kept twice.
std::map<std::pair<int, int>, std::unique_ptr<IconData>> g_icons;

// Little-endian; the top byte goes through uint32_t so shifting it by 24 cannot overflow int. The
// bytes 28 00 00 00 read as 40.
uint32_t Read32(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint16_t Read16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Decodes an uncompressed device-independent bitmap (header, palette, rows) of 4, 8
// or 24 bits a pixel. rowsHeight is the pixel height (icons store twice it for the mask).
// Without rgb it only checks that the bitmap can be decoded.
bool DecodeDib(const unsigned char* dib, size_t size, int rowsHeight, int& width, std::vector<unsigned char>* rgb,
               const unsigned char** maskOut)
{
    // 40 bytes is the BITMAPINFOHEADER; width, bit count, compression and colours used sit at its
    // offsets 4, 14, 16 and 32.
    if (size < 40)
        return false;
    const uint32_t headerSize = Read32(dib);
    width = static_cast<int32_t>(Read32(dib + 4));
    const int bpp = Read16(dib + 14);
    const uint32_t compression = Read32(dib + 16);
    uint32_t colours = Read32(dib + 32);
    if (compression != 0 || width <= 0 || rowsHeight <= 0 || (bpp != 4 && bpp != 8 && bpp != 24))
        return false;
    // Zero colours used means a full palette: 256 entries at 8 bits, 16 at 4.
    if (colours == 0 && bpp <= 8)
        colours = 1u << bpp;
    const unsigned char* palette = dib + headerSize;
    const unsigned char* pixels = palette + 4 * (bpp <= 8 ? colours : 0);
    // Rows are padded to 4 bytes: 5 pixels at 24 bits are 15 bytes, stored in 16; 5 pixels at 4
    // bits take 4.
    const size_t stride = ((static_cast<size_t>(width) * bpp + 31) / 32) * 4;
    if (static_cast<size_t>(pixels - dib) + stride * rowsHeight > size)
        return false;
    // An icon's AND mask follows the colour rows; its bounds are checked by the caller.
    if (maskOut != nullptr)
        *maskOut = pixels + stride * rowsHeight;
    // A full palette leaves no index that could miss it.
    const bool fullPalette = bpp == 24 || colours >= (1u << bpp);
    // Validation only: with no palette index that could miss, nothing more can fail.
    if (rgb == nullptr && fullPalette)
        return true;
    if (rgb != nullptr)
        rgb->assign(static_cast<size_t>(width) * rowsHeight * 3, 0);
    for (int y = 0; y < rowsHeight; ++y) {
        const unsigned char* row = pixels + stride * (rowsHeight - 1 - y); // bottom-up
        for (int x = 0; x < width; ++x) {
            const unsigned char* bgr;
            if (bpp == 24) {
                bgr = row + 3 * x;
            } else {
                // Two pixels a byte at 4 bits, high nibble first: 0xAB gives 0xA, then 0xB.
                const unsigned index = bpp == 8 ? row[x] : (x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0xF);
                // An index past the palette rejects the whole bitmap, even partway through the
                // decode.
                if (index >= colours)
                    return false;
                bgr = palette + 4 * index;
            }
            if (rgb == nullptr)
                continue;
            unsigned char* out = &(*rgb)[(static_cast<size_t>(y) * width + x) * 3];
            // Stored blue, green, red; written out as red, green, blue.
            out[0] = bgr[2];
            out[1] = bgr[1];
            out[2] = bgr[0];
        }
    }
    return true;
}

std::unique_ptr<BitmapData> DecodeBmp(const BinaryResource& resource)
{
    const unsigned char* data = resource.data;
    // 54 bytes are the 14-byte file header plus the 40-byte info header.
    if (resource.size < 54 || data[0] != 'B' || data[1] != 'M')
        return nullptr;
    auto bitmap = std::make_unique<BitmapData>();
    // The info header's height, at file offset 22; a negative, top-down height is rejected by
    // DecodeDib.
    const int height = static_cast<int32_t>(Read32(data + 14 + 8));
    if (!DecodeDib(data + 14, resource.size - 14, height, bitmap->width, nullptr, nullptr))
        return nullptr;
    bitmap->height = height;
    // Points into the resource, not a copy, for Rgb to decode later.
    bitmap->dib = data + 14;
    bitmap->dibSize = resource.size - 14;
    return bitmap;
}

// Picks the image nearest the wanted size, deepest colour first, from an icon file.
std::unique_ptr<IconData> DecodeIco(const BinaryResource& resource, int wantedSize)
{
    const unsigned char* data = resource.data;
    // An ICO directory is a 6-byte header whose type at offset 2 is 1, followed by 16-byte
    // entries.
    if (resource.size < 6 || Read16(data + 2) != 1)
        return nullptr;
    const int count = Read16(data + 4);
    int best = -1, bestScore = 1 << 30;
    // Stops early when an entry would run past the data.
    for (int i = 0; i < count && 6 + 16 * (i + 1) <= static_cast<int>(resource.size); ++i) {
        const unsigned char* entry = data + 6 + 16 * i;
        const int size = entry[0] == 0 ? 256 : entry[0];
        // Each pixel of size difference costs 64, more than any bit count gains, so size decides
        // and depth breaks ties: for 32 wanted, 32 at 24 bits scores -24, 32 at 8 bits -8, and 48
        // at 32 bits 992, so the first wins. On equal scores the earlier entry stays.
        const int score = std::abs(size - wantedSize) * 64 - Read16(entry + 6);
        if (score < bestScore) {
            bestScore = score;
            best = i;
        }
    }
    if (best < 0)
        return nullptr;
    const unsigned char* entry = data + 6 + 16 * best;
    const uint32_t length = Read32(entry + 8), offset = Read32(entry + 12);
    // Compared against size minus offset so that a large length cannot wrap the sum.
    if (offset > resource.size || length > resource.size - offset)
        return nullptr;
    auto icon = std::make_unique<IconData>();
    const int size = entry[0] == 0 ? 256 : entry[0];
    std::vector<unsigned char> rgb;
    const unsigned char* mask = nullptr;
    // Only the chosen entry is decoded; if it cannot be, for instance at 32 bits a pixel, null is
    // returned without trying another.
    if (!DecodeDib(data + offset, length, size, icon->width, &rgb, &mask))
        return nullptr;
    icon->height = size;
    // The mask has 1 bit a pixel, with rows padded to 4 bytes: 32 pixels take 4 bytes, 48 take 8.
    const size_t maskStride = ((static_cast<size_t>(icon->width) + 31) / 32) * 4;
    // A mask that is cut short leaves every pixel opaque instead of reading past the image.
    const bool maskFits = mask + maskStride * size <= data + offset + length;
    icon->rgba.resize(static_cast<size_t>(icon->width) * size * 4);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < icon->width; ++x) {
            const size_t p = static_cast<size_t>(y) * icon->width + x;
            std::memcpy(&icon->rgba[p * 4], &rgb[p * 3], 3);
            // Mask rows are bottom-up, with the leftmost pixel in bit 7; a set bit is transparent.
            const bool transparent = maskFits && (mask[maskStride * (size - 1 - y) + x / 8] >> (7 - x % 8)) & 1;
            icon->rgba[p * 4 + 3] = transparent ? 0 : 255;
        }
    }
    return icon;
}

} // namespace

const std::vector<unsigned char>& BitmapData::Rgb() const
{
    // call_once makes concurrent first callers decode once while the others wait.
    std::call_once(m_decoded, [this] {
        int ignored = 0;
        DecodeDib(dib, dibSize, height, ignored, &m_rgb, nullptr); // checked when loaded
    });
    return m_rgb;
}

void UseResources(const ResourceTable& table)
{
    // Only the pointer is kept, so the table must outlive every lookup.
    g_table = &table;
}

const DialogTemplate* FindDialogTemplate(int id)
{
    const DialogTemplate* dialog = g_table.load()->dialog;
    // A table holds one dialog; any other id finds nothing.
    return dialog != nullptr && dialog->id == id ? dialog : nullptr;
}

const BinaryResource* FindResource(int id, ResourceType type)
{
    {
        // The lock covers only the hidden set; the scan of the table needs none.
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_hidden.count(id) != 0)
            return nullptr;
    }
    const ResourceTable& table = *g_table.load();
    // The first entry whose id and type both match wins; one id can name both an icon and a
    // bitmap.
    for (size_t i = 0; i < table.fileCount; ++i) {
        if (table.files[i].id == id && table.files[i].type == type)
            return &table.files[i];
    }
    return nullptr;
}

std::string VersionValue(const char* key)
{
    const ResourceTable& table = *g_table.load();
    for (size_t i = 0; i < table.stringCount; ++i) {
        if (std::strcmp(table.strings[i].key, key) == 0)
            return table.strings[i].value;
    }
    // An absent key and an empty value look the same to the caller.
    return "";
}

HBITMAP LoadBitmapResource(int id)
{
    const BinaryResource* resource = FindResource(id, ResourceType::Bitmap);
    if (resource == nullptr)
        return nullptr;
    // Held across the decode, so two threads never decode one slot at once.
    std::lock_guard<std::mutex> lock(g_mutex);
    auto& slot = g_bitmaps[id];
    if (!slot)
        slot = DecodeBmp(*resource);
    return slot.get();
}

HICON LoadIconResource(int id, int wantedSize)
{
    const BinaryResource* resource = FindResource(id, ResourceType::Icon);
    if (resource == nullptr)
        return nullptr;
    std::lock_guard<std::mutex> lock(g_mutex);
    auto& slot = g_icons[{id, wantedSize}];
    if (!slot)
        slot = DecodeIco(*resource, wantedSize);
    return slot.get();
}

// Handles already returned stay valid; only later lookups see the change.
void HideResourceForTesting(int id, bool hidden)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (hidden)
        g_hidden.insert(id);
    else
        g_hidden.erase(id);
}
