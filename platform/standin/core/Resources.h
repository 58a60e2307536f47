// The program's resources, compiled in from its resource script: the dialog
// template in dialog units, the icon and bitmap files, and the version block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "WinTypes.h"

enum class ControlKind { Button, ListBox, Progress, Static };
enum class ResourceType { Icon, Bitmap };

struct ControlTemplate {
    int id;
    ControlKind kind;
    const char* text;
    int imageId; // a static picture's bitmap, 0 for none
    int x, y, cx, cy;
    DWORD style, exStyle;
};

struct DialogTemplate {
    int id;
    const char* caption;
    const char* fontName;
    int fontSize;
    int x, y, cx, cy;
    DWORD style, exStyle;
    const ControlTemplate* controls;
    int controlCount;
};

struct BinaryResource {
    int id;
    ResourceType type;
    const unsigned char* data;
    size_t size;
};

struct VersionString {
    const char* key;
    const char* value;
};

struct ResourceTable {
    const DialogTemplate* dialog;
    const BinaryResource* files;
    size_t fileCount;
    const VersionString* strings;
    size_t stringCount;
    WORD fileVersion[4];
};

// The program hands its compiled resource script over once, at start-up; until then
// every lookup finds nothing.
void UseResources(const ResourceTable& table);

const DialogTemplate* FindDialogTemplate(int id);
const BinaryResource* FindResource(int id, ResourceType type);
// The version block's value for key, or an empty string.
std::string VersionValue(const char* key);

// Pictures, shared by the back ends. A bitmap is checked when loaded and decoded when
// first drawn, so that a run that shows no window never decodes its banners.
struct BitmapData {
    int width = 0, height = 0;
    const unsigned char* dib = nullptr; // the resource's header, palette and rows
    size_t dibSize = 0;
    // Top row first, 3 bytes a pixel. Any thread.
    const std::vector<unsigned char>& Rgb() const;

private:
    mutable std::once_flag m_decoded;
    mutable std::vector<unsigned char> m_rgb;
};
struct IconData {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba; // top row first, 4 bytes a pixel
};

// Loaded once and kept for the process; null when the resource is missing or unreadable.
HBITMAP LoadBitmapResource(int id);
HICON LoadIconResource(int id, int wantedSize);

// For tests: makes a resource look absent, as a damaged program file would.
void HideResourceForTesting(int id, bool hidden);
