/*
 * Creates the publisher's Ed25519 key pair with libsodium, recognises a secret key file by its
 * content, and signs a manifest's text. Key files are created only where no file exists yet. The
 * secret key bytes and their base64 line are zeroed with sodium_memzero once they have been
 * encoded, decoded or used.
 */
#include "Signing.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sodium.h>

#include "ManifestSignature.h"

namespace {

// The secret key's mode; the public key and the key folder use the two modes below.
constexpr mode_t kOwnerOnly = 0600;
constexpr mode_t kPublic = 0644;
constexpr mode_t kKeyFolder = 0700;

const unsigned char* Bytes(const std::string& text)
{
    return reinterpret_cast<const unsigned char*>(text.data());
}

// Creates path with mode and the line, refusing one that exists already.
bool WriteNewFile(const std::string& path, mode_t mode, const std::string& line, std::string& error)
{
    // O_EXCL refuses any existing file and O_NOFOLLOW refuses a link in its place, so a key is
    // never written over another file or through a link. The mode applies only to a file created
    // here, and the umask may narrow it.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
        error = errno == EEXIST ? path + " exists already; a new key pair needs a new folder"
                                : "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    const std::string text = line + "\n";
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // errno is saved before close can change it, so the write's own reason is reported.
    const int writeError = errno;
    if (close(fd) != 0 || !written) {
        error = "cannot write " + path + ": " + std::strerror(written ? errno : writeError);
        // The incomplete file is removed, so a later keygen into the same folder is not refused.
        unlink(path.c_str());
        return false;
    }
    return true;
}

} // namespace

bool GenerateKeyPair(const std::string& dir, std::string& publicKeyText, std::string& error)
{
    // libsodium must start before crypto_sign_keypair is used.
    if (sodium_init() < 0) {
        error = "libsodium could not start";
        return false;
    }
    // An existing folder is accepted with its mode unchanged; the key files inside it decide
    // whether the call goes on.
    if (mkdir(dir.c_str(), kKeyFolder) != 0 && errno != EEXIST) {
        error = "cannot make " + dir + ": " + std::strerror(errno);
        return false;
    }
    std::string publicKey(kPublicKeyBytes, '\0'), secretKey(kSecretKeyBytes, '\0');
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(publicKey.data()),
                        reinterpret_cast<unsigned char*>(secretKey.data()));
    publicKeyText = Base64Line(publicKey);
    std::string secretLine = Base64Line(secretKey);
    sodium_memzero(secretKey.data(), secretKey.size());
    const std::string secretPath = dir + "/" + kSecretKeyFile;
    // The secret key is written first. If quorv.key exists, nothing is written. If only quorv.pub
    // exists, quorv.key is written, then the public write fails with EEXIST and quorv.key is
    // removed again.
    bool ok = WriteNewFile(secretPath, kOwnerOnly, secretLine, error);
    sodium_memzero(secretLine.data(), secretLine.size());
    if (ok && !WriteNewFile(dir + "/" + kPublicKeyFile, kPublic, publicKeyText, error)) {
        unlink(secretPath.c_str()); // half a pair is no use
        ok = false;
    }
    return ok;
}

bool IsSecretKeyText(const std::string& text)
{
    // A file over the limit is refused before anything is decoded.
    if (text.size() > kSecretKeyFileLimit)
        return false;
    std::string line = text;
    // Trailing line breaks and blanks are dropped, such as the "\n" that keygen writes after the
    // line.
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    std::string secretKey;
    if (!DecodeBase64Line(line, kSecretKeyBytes, secretKey))
        return false;
    // Ed25519's secret key is the seed and then its public key.
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES], derived[crypto_sign_SECRETKEYBYTES];
    // Only the first crypto_sign_SEEDBYTES bytes of the decoded key are read as the seed.
    crypto_sign_seed_keypair(publicKey, derived, Bytes(secretKey));
    // sodium_memcmp compares in constant time.
    const bool isKey = sodium_memcmp(publicKey, Bytes(secretKey) + crypto_sign_SEEDBYTES, sizeof publicKey) == 0;
    sodium_memzero(derived, sizeof derived);
    sodium_memzero(secretKey.data(), secretKey.size());
    sodium_memzero(line.data(), line.size());
    return isKey;
}

bool SignText(const std::string& text, const std::string& keyFile, std::string& signatureLine, std::string& error)
{
    std::ifstream in(keyFile);
    std::string line;
    // Only the first line is read, as keygen writes one line.
    if (!in || !std::getline(in, line)) {
        error = "cannot read " + keyFile;
        return false;
    }
    std::string secretKey;
    const bool readable = DecodeBase64Line(line, kSecretKeyBytes, secretKey);
    sodium_memzero(line.data(), line.size());
    if (!readable) {
        error = keyFile + " is not a secret key written by keygen";
        return false;
    }
    std::string signature(kSignatureBytes, '\0');
    // The signature covers text's exact bytes and is written separately from them; its length is
    // not needed, so nullptr is passed.
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr, Bytes(text), text.size(),
                         Bytes(secretKey));
    sodium_memzero(secretKey.data(), secretKey.size());
    signatureLine = Base64Line(signature);
    return true;
}
