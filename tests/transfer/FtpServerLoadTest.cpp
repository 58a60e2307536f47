// FTP servers that turn connections away as loaded servers do: proftpd's limit per
// host with one of its places held by another login, vsftpd over TLS at its defaults
// (each data connection on its own control connection's session) with a few passive
// ports, a server with fewer passive ports than transfers, one without passive mode,
// and a disk that fills. Each row is a whole run, the manifest
// from the same server: every file lands and the run ends well where patience brings
// them, and otherwise the line names what failed, with nothing lost that was there.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "CrcOf.h"
#include "ServerProcess.h"
#include "TempDir.h"
#include "Transfer.h"
#include "Updater.h"

namespace {

constexpr int kFiles = 12;
constexpr int kTransfers = 8;
constexpr const char* kUser = "quorv";
constexpr const char* kPassword = "test-only-pw";
constexpr const char* kVsftpdPassivePorts = "5";
// Room for the old copy and the small files, not for the big one.
constexpr const char* kSmallDisk = "size=64k";
constexpr size_t kBigFileBytes = 256 * 1024;
// A first file that is still coming when the logins beside it are answered, at the
// server's rate (KiB a second).
constexpr size_t kSlowFirstBytes = 512 * 1024;
constexpr const char* kSlowRate = "1024";

std::vector<std::string> g_lines;

void Collect(const std::string& line)
{
    g_lines.push_back(line);
}

std::string Name(int i)
{
    return "f" + std::to_string(i) + ".bin";
}

std::string Content(int i, bool slowFirst)
{
    return std::string(i == 0 && slowFirst ? kSlowFirstBytes : 2048 + i, static_cast<char>('a' + i));
}

int Count(const std::string& part)
{
    return static_cast<int>(std::count_if(g_lines.begin(), g_lines.end(), [&](const std::string& line) {
        return line.find(part) != std::string::npos;
    }));
}

int LinesIn(const std::string& text)
{
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// The installation folder on a file system of its own that holds little, seen by this
// process alone (a mount namespace of its own), taken away when the row ends.
class SmallDisk {
public:
    explicit SmallDisk(const std::string& path) : m_path(path)
    {
        m_mounted = unshare(CLONE_NEWNS) == 0 && mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
                    && mount("tmpfs", path.c_str(), "tmpfs", 0, kSmallDisk) == 0;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            umount(m_path.c_str());
    }
    bool Mounted() const { return m_mounted; }

private:
    std::string m_path;
    bool m_mounted = false;
};

} // namespace

TEST(FtpServerLoadTest, RefusalsCostNoFileAndFailuresSayWhy)
{
    if (getuid() != 0 || access("/usr/sbin/proftpd", X_OK) != 0)
        GTEST_SKIP() << "proftpd chroots and the small disk is a mount: both need root";
    enum class Server { Proftpd2PerHost, VsftpdTls, FewPorts550, FewPorts425, NoPassive, Plain };
    struct Case {
        const char* name;
        Server server;
        bool holdLogin; // another login holds one of the server's places meanwhile, and
                        // the first file is big
        bool smallDisk; // the installation holds little room
        bool succeeds;
        std::vector<std::string> lines; // every line said, "{host}" the server's; none: not checked
        const char* neverSaid; // no line holds it ("" for no such check)
        bool serverRefused;    // the server's log shows it turned a data connection away
    } const cases[] = {
        // The manifest's login worked there: each 530 after it is the limit.
        {"proftpd's 2 a host, one held", Server::Proftpd2PerHost, true, false, true, {}, "530", false},
        // Its data connections must reuse their own control connection's TLS session.
        {"vsftpd, TLS forced, 5 passive ports", Server::VsftpdTls, false, false, true, {}, "SSL_read", false},
        {"3 passive ports, 550 past them", Server::FewPorts550, false, false, true, {}, "PASV", true},
        {"3 passive ports, 425 past them", Server::FewPorts425, false, false, true, {}, "PASV", true},
        {"passive mode off", Server::NoPassive, false, false, false,
         {"{host} refused passive mode (Bad PASV/EPSV response: 502); for a server without it, set QUORV_FTP_ACTIVE=1 "
          "to use active mode."},
         "", false},
        // The second mirror is never asked: no mirror would find more room.
        {"a disk that fills", Server::Plain, false, true, false,
         {"Downloading big.bin", "Cannot write big.bin: No space left on device", "Unable to update big.bin"}, "",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_lines.clear();
        TempDir remote, logs, install;
        for (int i = 0; i < kFiles; ++i)
            remote.Write(Name(i), Content(i, c.holdLogin));
        const std::string big(kBigFileBytes, 'z');
        remote.Write("big.bin", big);
        const std::string refusals = logs / "refusals";
        logs.Write("refusals", "");
        std::vector<std::string> args = {remote.Path(), kUser, kPassword};
        const char* script = "ftp_server.py";
        std::string login = std::string(kUser) + ":" + kPassword + "@";
        switch (c.server) {
        case Server::VsftpdTls: {
            script = "vsftpd_server.py";
            login.clear(); // anonymous
            const std::string cert = logs / "server.crt", key = logs / "server.key";
            const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 "
                                     "-addext subjectAltName=IP:127.0.0.1 -keyout " + key + " -out " + cert
                                     + " 2> /dev/null";
            ASSERT_EQ(std::system(make.c_str()), 0);
            args = {remote.Path(), cert, key, kVsftpdPassivePorts, logs / "vsftpd.log"};
            break;
        }
        case Server::Proftpd2PerHost:
            script = "proftpd_server.py";
            args.insert(args.end(), {"--max-per-host", "2", "--rate", kSlowRate});
            break;
        case Server::FewPorts550:
        case Server::FewPorts425:
            args.insert(args.end(), {"0", "few-ports", "3", c.server == Server::FewPorts550 ? "550" : "425", refusals});
            break;
        case Server::NoPassive:
            args.insert(args.end(), {"0", "active-only"});
            break;
        case Server::Plain:
            break;
        }
        ServerProcess server(script, args);
        std::optional<ServerProcess> http;
        const std::string base = "ftp://" + login + server.Base() + "/";
        std::string manifest = "<document><update version=\"1\"><mirrors><m url=\"" + base + "\"/>";
        if (c.smallDisk) {
            http.emplace("http_mirror.py", std::vector<std::string>{remote.Path()});
            manifest += "<m url=\"http://" + http->Base() + "/files/\"/>";
        }
        manifest += "</mirrors><files>";
        if (c.smallDisk) {
            manifest += "<f name=\"big.bin\" crc=\"" + std::to_string(CrcOf(big)) + "\"/>";
        } else {
            for (int i = 0; i < kFiles; ++i)
                manifest += "<f name=\"" + Name(i) + "\" crc=\"" + std::to_string(CrcOf(Content(i, c.holdLogin))) + "\"/>";
        }
        remote.MakeDir("quorv");
        remote.Write("quorv/filelist.xml", manifest + "</files></update></document>\n");

        std::optional<SmallDisk> disk;
        if (c.smallDisk) {
            disk.emplace(install.Path());
            ASSERT_TRUE(disk->Mounted()) << "no small file system at " << install.Path();
            install.Write("big.bin", "the old copy");
        }
        {
            ScopedChdir here(install.Path());
            Updater updater;
            updater.SetMaxTransfers(kTransfers);
            std::unique_ptr<TransferHandle> holder;
            MemorySink held;
            if (c.holdLogin) {
                holder = std::make_unique<TransferHandle>();
                holder->SetUrl(base + Name(0));
                holder->SetWriteFunctor(held);
                // Its connection stays open in the handle's own pool until the row ends.
                ASSERT_EQ(holder->Perform().end, TransferEnd::Complete);
            }
            const bool fetched = updater.FetchManifest(nullptr, base + "quorv/filelist.xml", Collect);
            const bool updated = fetched && updater.UpdateFiles(nullptr, Collect);
            EXPECT_TRUE(fetched || !c.succeeds) << testing::PrintToString(g_lines);
            EXPECT_TRUE(updated || !fetched) << testing::PrintToString(g_lines);
            EXPECT_EQ(updater.FilesFetched() == updater.FileCount() && fetched, c.succeeds)
                << testing::PrintToString(g_lines);
            if (c.succeeds) {
                EXPECT_EQ(updater.FilesFetched(), kFiles) << testing::PrintToString(g_lines);
                for (int i = 0; i < kFiles; ++i)
                    EXPECT_TRUE(install.Read(Name(i)) == Content(i, c.holdLogin)) << Name(i);
            }
        }
        if (!c.lines.empty()) {
            std::vector<std::string> lines = c.lines;
            for (std::string& line : lines) {
                const size_t host = line.find("{host}");
                if (host != std::string::npos)
                    line.replace(host, std::string("{host}").size(), server.Base());
            }
            EXPECT_EQ(g_lines, lines);
        }
        if (*c.neverSaid != '\0') {
            EXPECT_EQ(Count(c.neverSaid), 0) << testing::PrintToString(g_lines);
        }
        if (c.serverRefused) {
            EXPECT_GT(LinesIn(logs.Read("refusals")), 0) << "the server never ran out of passive ports";
        }
        if (c.server == Server::VsftpdTls) {
            // The manifest and each file, delivered once.
            const std::string log = logs.Read("vsftpd.log");
            int delivered = 0;
            for (size_t at = log.find("OK DOWNLOAD"); at != std::string::npos; at = log.find("OK DOWNLOAD", at + 1))
                ++delivered;
            EXPECT_EQ(delivered, kFiles + 1);
        }
        if (c.smallDisk) {
            EXPECT_EQ(install.Read("big.bin"), "the old copy");
        }
    }
}
