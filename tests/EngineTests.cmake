# The engine's suites, a folder a layer as in engine/: the Linux build and the Windows
# build (tests/windows, which names what it leaves out and why) both take this list.
set(QUORV_ENGINE_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/blockmap/BlockMapTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/blockmap/BlockMatcherTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/blockmap/RollingSumTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/blockmap/Xxh64Test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/delta/DeltaUpdateBusyTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/delta/DeltaUpdateTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/delta/KilledDeltaTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/delta/RangeSinkTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/delta/SpreadDownloadTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/digest/Crc32Test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/digest/Sha256Test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/download/DownloadSinkTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/download/TrustedDownloadTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/engine/ReleasePromiseTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/engine/SignedReleaseTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/engine/UpdaterTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/engine/WeightedMirrorsTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/files/LocalPathTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/files/ReleaseStateTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/files/RemoveUpToDateFilesTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/files/ReplacementFileLeftoverTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/files/ReplacementFileTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/manifest/EntryCheckTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/manifest/FileListParseTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/release/DroppedFilesTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scheduler/ConcurrentDownloadTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scheduler/DownloadSchedulerTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scheduler/MirrorSpreadTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scheduler/SharedConnectionTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/support/FileSizeCapTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transfer/BusyPauseTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transfer/BusyServerTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transfer/FtpTlsTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transfer/TransferTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transfer/UrlNameTest.cpp
)
# What differs by system, each in a file of its own, as in engine/.
if(WIN32)
  list(APPEND QUORV_ENGINE_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/engine/UpdaterTestWin32.cpp
    ${CMAKE_CURRENT_LIST_DIR}/files/ProgramCodeRowsWin32.cpp)
else()
  list(APPEND QUORV_ENGINE_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/engine/UpdaterTestPosix.cpp
    ${CMAKE_CURRENT_LIST_DIR}/files/ProgramCodeRowsPosix.cpp)
endif()
