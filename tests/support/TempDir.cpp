#include "TempDir.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace {

// Fixture paths are UTF-8, as the engine's; Windows reads a narrow path in its code page.
std::filesystem::path Native(const std::string& path)
{
    return std::filesystem::u8path(path);
}

} // namespace

TempDir::TempDir()
{
    // A fresh name, made only if nothing has it yet (as mkdtemp does, on every system).
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path path =
            std::filesystem::temp_directory_path() / ("quorv-test-" + std::to_string(random()));
        std::error_code failure;
        if (std::filesystem::create_directory(path, failure)) {
            m_path = path.generic_u8string();
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary folder");
}

TempDir::~TempDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(Native(m_path), ignored);
}

void TempDir::Write(const std::string& relative, const std::string& content) const
{
    std::ofstream out(Native(*this / relative), std::ios::binary | std::ios::trunc);
    out << content;
    if (!out)
        throw std::runtime_error("cannot write fixture " + relative);
}

std::string TempDir::Read(const std::string& relative) const
{
    std::ifstream in(Native(*this / relative), std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

bool TempDir::Exists(const std::string& relative) const
{
    return std::filesystem::exists(Native(*this / relative));
}

void TempDir::MakeDir(const std::string& relative) const
{
    std::filesystem::create_directories(Native(*this / relative));
}

ScopedChdir::ScopedChdir(const std::string& path) : m_previous(std::filesystem::current_path().u8string())
{
    std::filesystem::current_path(Native(path));
}

ScopedChdir::~ScopedChdir()
{
    std::error_code ignored;
    std::filesystem::current_path(Native(m_previous), ignored);
}
