/*
 * Stages a replacement for a target file: Open creates the hidden temporary beside it, the caller
 * writes through Stream, and Commit renames it over the target with the old copy's permission
 * bits. While m_pending is true, the destructor deletes the temporary instead.
 */
#include "ReplacementFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

ReplacementFile::ReplacementFile(std::string target)
    : m_target(std::move(target)), m_temporary(TemporaryPathFor(m_target))
{
}

ReplacementFile::~ReplacementFile()
{
    if (m_pending) {
        m_stream.close();
        std::remove(m_temporary.c_str());
    }
}

std::string ReplacementFile::TemporaryPathFor(const std::string& target)
{
    const size_t slash = target.find_last_of('/');
    // For "dir/app.bin" the name starts at 4, giving "dir/.app.bin.quorv-part"; a bare "app" gives
    // ".app.quorv-part".
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    return target.substr(0, nameStart) + "." + target.substr(nameStart) + ".quorv-part";
}

bool ReplacementFile::Open()
{
    struct stat info {};
    // A target that does not exist yet passes; only an existing directory or an unwritable file
    // refuses.
    if (stat(m_target.c_str(), &info) == 0 && (S_ISDIR(info.st_mode) || access(m_target.c_str(), W_OK) != 0))
        return false;
    m_stream.open(m_temporary, std::ios::out | std::ios::binary | std::ios::trunc);
    m_pending = m_stream.is_open();
    return m_pending;
}

bool ReplacementFile::Commit(std::string& error)
{
    m_stream.close();
    if (m_stream.fail()) {
        error = std::string("cannot write ") + m_temporary + ": " + std::strerror(errno);
        return false;
    }
    struct stat info {};
    if (stat(m_target.c_str(), &info) == 0)
        chmod(m_temporary.c_str(), info.st_mode & 07777);
    // The temporary sits in the target's own directory, so rename swaps the target in one step.
    if (std::rename(m_temporary.c_str(), m_target.c_str()) != 0) {
        error = std::string("cannot replace ") + m_target + ": " + std::strerror(errno);
        return false;
    }
    m_pending = false;
    return true;
}
