#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "CollectedLines.h"
#include "Crc32.h"
#include "Environment.h"
#include "ExpectLines.h"
#include "ServerProcess.h"
#include "TempDir.h"
#include "Updater.h"

namespace {

constexpr const char* kUser = "quorv";
constexpr const char* kPassword = "test-only-pw";
const char* const kFiles[] = {"a.bin", "b.bin", "c.bin"};

std::string Content(const char* name)
{
    return std::string("content of ") + name;
}

uint32_t CrcOf(const std::string& bytes)
{
    uint32_t crc = 0;
    Crc32Init(crc);
    Crc32Update(crc, bytes.data(), bytes.size());
    Crc32Final(crc);
    return crc;
}

// ProFTPD that requires TLS, with a certificate that signs itself: it cannot be
// verified, and a file that arrives from it went encrypted.
class FtpTlsTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (getuid() != 0 || access("/usr/sbin/proftpd", X_OK) != 0 || access("/usr/lib/proftpd/mod_tls.so", F_OK) != 0)
            return;
        s_remote = new TempDir;
        const std::string cert = *s_remote / "server.crt", key = *s_remote / "server.key";
        const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 "
                                 "-addext subjectAltName=IP:127.0.0.1 -keyout " + key + " -out " + cert
                                 + " 2> /dev/null";
        if (std::system(make.c_str()) != 0)
            return;
        for (const char* name : kFiles)
            s_remote->Write(name, Content(name));
        s_server = new ServerProcess("proftpd_server.py", {s_remote->Path(), kUser, kPassword, "--tls", cert, key, "--tls-required"});
        s_remote->MakeDir("quorv");
        std::string manifest = "<document><update version=\"1\"><mirrors><m url=\"" + Url("/") + "\"/></mirrors><files>";
        for (const char* name : kFiles)
            manifest += std::string("<f name=\"") + name + "\" crc=\"" + std::to_string(CrcOf(Content(name))) + "\"/>";
        s_remote->Write("quorv/filelist.xml", manifest + "</files></update></document>\n");
    }
    static void TearDownTestSuite()
    {
        delete s_server;
        delete s_remote;
    }
    void SetUp() override
    {
        if (s_server == nullptr)
            GTEST_SKIP() << "needs root (ProFTPD's chroot), ProFTPD with mod_tls and openssl";
        g_lines.clear();
    }
    static std::string Url(const std::string& path)
    {
        return std::string("ftp://") + kUser + ":" + kPassword + "@" + s_server->Base() + path;
    }

    static TempDir* s_remote;
    static ServerProcess* s_server;
};
TempDir* FtpTlsTest::s_remote = nullptr;
ServerProcess* FtpTlsTest::s_server = nullptr;

} // namespace

// TLS tried: the manifest and then every file come encrypted without verification, and
// the host is named once for the whole run. TLS required: nothing is fetched from it.
TEST_F(FtpTlsTest, UnverifiableCertificateIsNamedOnceUnlessTlsIsRequired)
{
    struct Case {
        const char* what;
        long level;
        bool manifestFromServer; // else the list is set here, and only the files come from it
        int installed;
        std::vector<std::string> lines;
    } const cases[] = {
        {"manifest and files, tried", CURLUSESSL_TRY, true, 3, {"{host}'s certificate cannot be verified (*)"}},
        {"files, tried", CURLUSESSL_TRY, false, 3, {"{host}'s certificate cannot be verified (*)"}},
        {"manifest, required", CURLUSESSL_ALL, true, 0, {"*SSL certificate problem"}},
        {"files, required", CURLUSESSL_ALL, false, 0,
         {"Downloading a.bin", "*SSL certificate problem", "Unable to update a.bin", "Downloading b.bin",
          "*SSL certificate problem", "Unable to update b.bin", "Downloading c.bin", "*SSL certificate problem",
          "Unable to update c.bin"}},
    };
    const std::string unverified = "127.0.0.1:" + std::to_string(s_server->Port())
                                   + "'s certificate cannot be verified (SSL certificate problem: self-signed "
                                     "certificate); the connection is encrypted but not authenticated.";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_lines.clear();
        TempDir install;
        ScopedChdir here(install.Path());
        Updater updater;
        TransferLimits limits;
        limits.ftpTls = c.level;
        updater.SetTransferLimits(limits);
        updater.SetMaxTransfers(1); // the lines in file order
        testing::internal::CaptureStdout();
        bool listed = true;
        if (c.manifestFromServer) {
            listed = updater.FetchManifest(nullptr, Url("/quorv/filelist.xml"), Collect);
        } else {
            updater.m_fileList.mirrors = {Url("/")};
            for (const char* name : kFiles)
                updater.m_fileList.files.push_back({name, "", CrcOf(Content(name))});
        }
        if (listed) {
            EXPECT_TRUE(updater.UpdateFiles(nullptr, Collect));
        }
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(updater.FilesFetched(), c.installed);
        for (int i = 0; i < c.installed; ++i) {
            EXPECT_EQ(install.Read(kFiles[i]), Content(kFiles[i]));
        }
        std::vector<std::string> lines;
        for (const std::string& line : g_lines) {
            if (line.rfind("Downloading ", 0) == 0 && c.installed > 0)
                continue; // the files' own lines, as every run says them
            lines.push_back(line);
        }
        std::vector<std::string> wanted = c.lines;
        for (std::string& line : wanted) {
            if (line.rfind("{host}", 0) == 0)
                line = unverified;
        }
        ExpectLines(lines, wanted);
    }
}

namespace {

// Stops the run once its time is up: a run that would go on for ever ends as cancelled.
class StopAfter : public TransferProgressFunctor {
public:
    explicit StopAfter(std::chrono::seconds limit) : m_end(std::chrono::steady_clock::now() + limit) {}
    bool operator()(double, double, double, double) override { return std::chrono::steady_clock::now() < m_end; }

private:
    std::chrono::steady_clock::time_point m_end;
};

// A variable set for the test's life, and put back as it was after.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : m_name(name)
    {
        if (const char* before = std::getenv(name))
            m_before = before;
        if (value != nullptr)
            SetEnvironment(name, value);
        else
            ClearEnvironment(name);
    }
    ~ScopedVariable()
    {
        if (m_before)
            SetEnvironment(m_name, *m_before);
        else
            ClearEnvironment(m_name);
    }

private:
    const char* m_name;
    std::optional<std::string> m_before;
};

} // namespace

// The certificate that fails is an HTTPS proxy's, which going on unverified to the FTP
// server does not change: the transfer is tried unverified once, then the file fails
// over as any failed transfer does, instead of being asked again for ever.
TEST(FtpTlsFallback, ProxyWhoseCertificateFailsEndsTheFileOnce)
{
    TempDir keys;
    const std::string cert = keys / "proxy.crt", key = keys / "proxy.key";
    const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 "
                             "-addext subjectAltName=IP:127.0.0.1 -keyout " + key + " -out " + cert + " 2> /dev/null";
    if (std::system(make.c_str()) != 0)
        GTEST_SKIP() << "needs openssl";
    ServerProcess proxy("http_mirror.py", {keys.Path(), "--tls", cert, key});
    const ScopedVariable ftpProxy("ftp_proxy", ("https://" + proxy.Base()).c_str());
    const ScopedVariable noProxy("no_proxy", nullptr);
    const ScopedVariable noProxyUpper("NO_PROXY", nullptr);
    g_lines.clear();
    TempDir install;
    ScopedChdir here(install.Path());
    Updater updater;
    TransferLimits limits;
    limits.ftpTls = CURLUSESSL_TRY;
    updater.SetTransferLimits(limits);
    updater.m_fileList.mirrors = {"ftp://127.0.0.1:1/"};
    updater.m_fileList.files.push_back({"a.bin", "", CrcOf(Content("a.bin"))});
    StopAfter bound(std::chrono::seconds(30));
    EXPECT_TRUE(updater.UpdateFiles(&bound, Collect));
    EXPECT_FALSE(updater.Cancelled()) << "asked again until the bound stopped it";
    EXPECT_EQ(updater.FilesFetched(), 0);
    EXPECT_NE(std::find(g_lines.begin(), g_lines.end(), "Unable to update a.bin"), g_lines.end())
        << testing::PrintToString(g_lines);
}
