# The engine's suites, a folder a layer as in engine/, in two lists by what their cases
# do; the Linux build makes a program of each, and its labels follow (tests/Labels.cmake).
# The Windows build (tests/windows, which names what it leaves out and why) takes both.
#   unit        no case starts a server or touches the network: the program runs
#               without a network where the machine allows it, and links no server;
#   end-to-end  a suite with any case against a real local server. A suite in doubt
#               goes here: a unit case here is only labelled more cautiously.
set(QUORV_ENGINE_UNIT_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/blockmap/BlockMapTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/blockmap/BlockMatcherTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/blockmap/RollingSumTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/blockmap/Xxh64Test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/digest/Crc32Test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/digest/Sha256Test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/files/DuplicateEntriesTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/files/LocalPathTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/files/ReleaseStateTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/files/RemoveUpToDateFilesTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/files/ReplacementFileLeftoverTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/files/ReplacementFileTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/manifest/EntryCheckTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/manifest/FileListParseTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/release/ReleaseRecordTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scheduler/MirrorSpreadTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scheduler/SharedConnectionTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/support/FileSizeCapTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transfer/BusyPauseTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transfer/RateLimitTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transfer/SystemProxyTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transfer/UrlNameTest.cpp
)
set(QUORV_ENGINE_END_TO_END_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/delta/DeltaUpdateBusyTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/delta/DeltaUpdateTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/delta/KilledDeltaTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/delta/RangeSinkTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/delta/SpreadDownloadTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/download/DownloadSinkTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/download/TrustedDownloadTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/engine/DuplicateEntriesRunTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/engine/ReleasePromiseTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/engine/SignedReleaseTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/engine/UpdaterTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/engine/WeightedMirrorsTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/release/DroppedFilesTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/release/RecordProofTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scheduler/ConcurrentDownloadTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scheduler/DownloadSchedulerTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transfer/BusyServerTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transfer/FtpServerLoadTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transfer/FtpTlsTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transfer/TransferTest.cpp
)
# What differs by system, each in a file of its own, as in engine/.
if(WIN32)
  list(APPEND QUORV_ENGINE_UNIT_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/files/ProgramCodeRowsWin32.cpp)
  list(APPEND QUORV_ENGINE_END_TO_END_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/engine/UpdaterTestWin32.cpp)
else()
  list(APPEND QUORV_ENGINE_UNIT_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/files/ProgramCodeRowsPosix.cpp)
  list(APPEND QUORV_ENGINE_END_TO_END_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/engine/UpdaterTestPosix.cpp)
endif()
