// One file pass of a fresh Updater in a given installation, over one manifest entry
// and the given mirrors ({http} and {ftp} expanded): the downloads tests' common step.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LocalServers.h"
#include "TempDir.h"
#include "Updater.h"

// The files installed.
inline int RunOneEntry(const LocalServers& servers, const TempDir& install, const std::vector<std::string>& mirrors,
                       const FileEntry& entry, MessageCallback report)
{
    ScopedChdir here(install.Path());
    Updater updater;
    for (const std::string& mirror : mirrors)
        updater.m_fileList.mirrors.push_back(servers.Expand(mirror));
    updater.m_fileList.files.push_back(entry);
    EXPECT_TRUE(updater.UpdateFiles(nullptr, report));
    return updater.FilesFetched();
}
