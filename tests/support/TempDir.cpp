#include "TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <unistd.h>

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "quorv-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

void TempDir::Write(const std::string& relative, const std::string& content) const
{
    std::ofstream out(*this / relative, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out)
        throw std::runtime_error("cannot write fixture " + relative);
}

std::string TempDir::Read(const std::string& relative) const
{
    std::ifstream in(*this / relative, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

bool TempDir::Exists(const std::string& relative) const
{
    return std::filesystem::exists(*this / relative);
}

void TempDir::MakeDir(const std::string& relative) const
{
    std::filesystem::create_directories(*this / relative);
}

ScopedChdir::ScopedChdir(const std::string& path) : m_previous(std::filesystem::current_path().string())
{
    std::filesystem::current_path(path);
}

ScopedChdir::~ScopedChdir()
{
    std::error_code ignored;
    std::filesystem::current_path(m_previous, ignored);
}
