// QuorvManifest: the publisher's half. "make" writes the manifest of a release folder
// (signed with a key from "keygen" when asked), "check" fetches every file from every
// mirror and says which serve it correctly.
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "BlockMap.h"
#include "CommandLineParse.h"
#include "DuplicateEntries.h"
#include "FileList.h"
#include "LocalPath.h"
#include "ManifestDiff.h"
#include "ManifestMaker.h"
#include "ManifestShape.h"
#include "ManifestSignature.h"
#include "ManifestWalk.h"
#include "MirrorCheck.h"
#include "MirrorUrl.h"
#include "ReleaseState.h"
#include "ReplacementFile.h"
#include "ReleaseTree.h"
#include "Signing.h"
#include "StatusText.h"
#include "Transfer.h"
#include "Updater.h"

#ifndef QUORV_VERSION
// Without a version from the build, -V prints "QuorvManifest " with nothing after it.
#define QUORV_VERSION ""
#endif

namespace fs = std::filesystem;

namespace {

// Exit status 1: make refused the release, or check found a failure; kUnusable (2) marks input
// that cannot be used at all.
constexpr int kFailed = 1;
constexpr int kUnusable = 2;
constexpr const char* kSignatureSuffix = ".sig";
// With --expires 30, the expiry lies 30 × 86400 = 2592000 seconds after the current time.
constexpr long kSecondsPerDay = 86400;
// ReadText reads in pieces of this size from a buffer on the stack.
constexpr size_t kReadPieceBytes = 64 * 1024;

// The release lists path itself, or a link to it.
bool Lists(const std::vector<ReleaseFile>& files, const std::string& path)
{
    // fs::equivalent compares file identity, so the key file matches even under another spelling
    // or through a link. Any error counts as no match.
    std::error_code failure;
    for (const ReleaseFile& file : files) {
        if (fs::equivalent(file.path, path, failure))
            return true;
    }
    return false;
}

bool ReadText(const std::string& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    text.clear();
    // Room for the reader's padding too, so that a manifest's text is never copied; a
    // folder or a device has no size to go by.
    std::error_code failure;
    if (fs::is_regular_file(path, failure))
        text.reserve(static_cast<size_t>(fs::file_size(path, failure)) + kXmlReaderOverrun);
    char piece[kReadPieceBytes];
    // The last, partial piece makes read return false but still leaves gcount above 0, so it is
    // appended; the loop ends when nothing more was read.
    while (in.read(piece, sizeof piece) || in.gcount() > 0)
        text.append(piece, static_cast<size_t>(in.gcount()));
    // Reaching the end of the file sets eof and fail but not bad, so a complete read returns true.
    return !in.bad();
}

// Each non-empty line of a file is one change-log or note line.
bool AddLinesOf(const std::string& path, std::vector<std::string>& lines)
{
    std::ifstream in(path);
    if (!in)
        return false;
    for (std::string line; std::getline(in, line);) {
        // The "\r" is removed, so files with CRLF line ends give the same lines.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Lines are appended after any --changelog or --notes lines already in the vector.
        if (!line.empty())
            lines.push_back(line);
    }
    return true;
}

// What a manifest lists more than once (MergeDuplicateEntries), in lines for the publisher.
void SayRepeats(size_t repeats, const std::vector<std::string>& conflicting, const std::string& manifest,
                std::ostream& out)
{
    // One repeat reads "1 entry", two read "2 entries".
    if (repeats > 0)
        out << "Note: " << manifest << " lists " << repeats << (repeats == 1 ? " entry" : " entries")
            << " again that it lists already; updaters fetch each file once.\n";
    for (const std::string& path : conflicting)
        out << VisibleText(path) << ": " << manifest << " lists it more than once, with different checks; "
            << "updaters refuse it.\n";
}

int Fail(const std::string& message, int status = kFailed)
{
    // Messages often carry paths, so they pass through VisibleText before reaching standard error.
    std::fprintf(stderr, "QuorvManifest: %s\n", VisibleText(message).c_str());
    return status;
}

struct MakeArguments {
    // output defaults to "filelist.xml" in the current folder, and the signature goes beside it
    // with ".sig" added.
    std::string release, output = "filelist.xml", changelogFile, notesFile, secretKey;
    std::vector<std::string> excludes;
    int expiresDays = 0; // 0: the release does not expire
    // Overwritten by --map-threshold; noMaps turns block maps off whatever the threshold.
    uint64_t mapThreshold = kDefaultMapThreshold;
    bool noMaps = false;
    ManifestContent content;
};

// The sequence of a signed release: one past the manifest it replaces, 1 for the
// first. False when the replaced manifest cannot say where it stood.
bool NextSequence(bool hadPrevious, bool previousRead, const ReplacedManifest& before, uint64_t& sequence,
                  std::string& error)
{
    // The result is 1 for a first release, and also when the replaced manifest was unsigned and
    // carries no sequence.
    sequence = 1;
    if (!hadPrevious)
        return true;
    // An unreadable previous manifest stops signing rather than restarting at 1, because the
    // updaters' last sequence cannot be known.
    if (!previousRead) {
        error = "the manifest it replaces cannot be read, so the release sequence is unknown; "
                "move it away to start again at 1 (updaters that took a later release will refuse this one)";
        return false;
    }
    if (before.sequence.empty())
        return true;
    const std::optional<uint64_t> last = ParseSizeText(before.sequence.c_str());
    if (!last) {
        error = "the manifest it replaces has the sequence \"" + before.sequence + "\", which is not a number";
        return false;
    }
    // UINT64_MAX is refused because adding 1 would wrap to 0. Otherwise, a previous sequence "41"
    // gives 42.
    if (*last == UINT64_MAX) {
        error = "the manifest it replaces has the sequence " + std::to_string(*last) +
                ", the last there is: no later signed release can be numbered, and updaters that took it refuse "
                "every other";
        return false;
    }
    sequence = *last + 1;
    return true;
}

// Gives each --weight to the --mirror just before it on the command line (a URL may
// hold "=", so the two are apart); once any is given, every mirror gets one, 1 where
// none was. False with what is wrong.
bool PairWeights(const CLI::App& make, const CLI::Option* mirrorOption, const std::vector<std::string>& texts,
                 MakeArguments& args, std::string& error)
{
    // Without any --weight, content.weights stays empty and the manifest carries no weights.
    if (texts.empty())
        return true;
    std::vector<std::optional<uint32_t>> given(args.content.mirrors.size());
    size_t mirrors = 0, weights = 0;
    // parse_order lists every occurrence of an option in command-line order, so counting the
    // --mirror occurrences tells which mirror each --weight follows. The k-th --weight read here
    // takes weightTexts[k].
    for (const CLI::Option* option : make.parse_order()) {
        if (option == mirrorOption) {
            ++mirrors;
            continue;
        }
        if (option->get_name() != "--weight")
            continue;
        // weights counts the --weight occurrences and so indexes texts in step with them.
        const std::string& text = texts[weights++];
        const std::optional<uint32_t> weight = ParseWeightText(text.c_str());
        if (!weight) {
            error = "--weight " + text + ": a mirror's weight is a whole number from 0 to " +
                    std::to_string(kLargestMirrorWeight);
            return false;
        }
        if (mirrors == 0) {
            error = "--weight " + text + " comes before any --mirror: give it after the mirror it weighs";
            return false;
        }
        // Each mirror may take one weight; a second one for the same mirror is refused, not
        // overwritten.
        if (given[mirrors - 1]) {
            error = "--mirror number " + std::to_string(mirrors) + " has two --weight options";
            return false;
        }
        given[mirrors - 1] = weight;
    }
    // With --mirror A --mirror B --weight 3 --mirror C, given is [none, 3, none] and the weights
    // become [1, 3, 1].
    bool positive = false;
    for (const auto& weight : given) {
        args.content.weights.push_back(weight.value_or(1));
        positive = positive || args.content.weights.back() > 0;
    }
    // Only an all-zero list is refused; any single positive weight is enough.
    if (!positive) {
        error = "every mirror has weight 0: no mirror would be asked first (give the ones to use a positive weight)";
        return false;
    }
    return true;
}

int Make(MakeArguments& args)
{
    if (!args.changelogFile.empty() && !AddLinesOf(args.changelogFile, args.content.changelog))
        return Fail("cannot read " + args.changelogFile);
    if (!args.notesFile.empty() && !AddLinesOf(args.notesFile, args.content.notes))
        return Fail("cannot read " + args.notesFile);
    // URLs are checked and completed in place, so the manifest gets the form with the appended
    // "/".
    for (std::string& mirror : args.content.mirrors) {
        std::string note, error;
        if (!CheckMirrorUrl(mirror, note, error))
            return Fail(error, kUnusable);
        if (!note.empty())
            std::cerr << VisibleText(note) << ".\n";
    }
    const bool sign = !args.secretKey.empty();
    // The signature's name is worked out even without --sign, so that a stale one can be skipped
    // in the scan and mentioned at the end.
    const std::string signatureFile = args.output + kSignatureSuffix;
    // The manifest it replaces, read before the release so that its parse and the list
    // of the release are never in memory together; only what make needs of it is kept.
    std::string previous;
    // A missing output only means there is no previous release; hadPrevious and previousRead then
    // stay apart for NextSequence and for the closing message.
    const bool hadPrevious = ReadText(args.output, previous);
    ReplacedManifest before;
    const bool previousRead = hadPrevious && ReadReplacedManifest(std::move(previous), before);
    std::vector<ReleaseFile> files;
    std::string error;
    // What is being written, and its temporary files, are never part of the release.
    if (!ScanRelease(args.release, args.excludes,
                     {args.output, ReplacementFile::TemporaryPathFor(args.output), signatureFile,
                      ReplacementFile::TemporaryPathFor(signatureFile)},
                     files, error))
        return Fail(error);
    // Only the --sign key file is caught here, by identity; copies under other names are caught by
    // content after the checksum pass.
    if (sign && Lists(files, args.secretKey))
        return Fail(args.secretKey + " is part of the release: the secret key would be published");
    // Warnings and the replaced manifest's repeats are printed only when it could be parsed.
    if (previousRead) {
        std::vector<std::string> warnings = ReleaseWarnings(before, args.content.version, args.content.mirrors);
        const std::vector<std::string> swaps = FileFolderSwaps(before, files);
        warnings.insert(warnings.end(), swaps.begin(), swaps.end());
        for (const std::string& warning : warnings)
            std::cerr << "Warning: " << VisibleText(warning) << '\n';
        SayRepeats(before.repeats, before.conflicting, "the manifest it replaces", std::cerr);
    }
    uint64_t sequence = 0;
    // The sequence and expiry exist only on a signed release; main refuses --expires without
    // --sign.
    if (sign) {
        if (!NextSequence(hadPrevious, previousRead, before, sequence, error))
            return Fail(error);
        args.content.sequence = std::to_string(sequence);
        if (args.expiresDays > 0)
            args.content.expires = UtcTimeText(std::time(nullptr) + static_cast<std::time_t>(args.expiresDays) * kSecondsPerDay);
    }
    std::vector<uint32_t> crcs;
    std::vector<std::string> sha256s;
    std::vector<BlockMapFile> maps;
    // ChecksumFiles also fills in each file's size, which the secret key search below relies on.
    if (!ChecksumFiles(files, crcs, sign ? &sha256s : nullptr, error, args.noMaps ? nullptr : &maps,
                       args.mapThreshold))
        return Fail(error);
    // A copy under any name is known by its content: a published secret key lets anyone
    // sign a release. The sizes come from the checksum's read; only tiny files are read again.
    for (const ReleaseFile& file : files) {
        std::string text;
        // Files above kSecretKeyFileLimit bytes cannot be secret keys, so they are never read a
        // second time.
        if (file.size <= kSecretKeyFileLimit && ReadText(file.path, text) && IsSecretKeyText(text))
            return Fail(file.relative + " is a secret signing key: the secret key would be published. "
                                        "Keep it out of the release folder.");
    }
    std::string text, signature;
    if (!ManifestText(args.content, files, crcs, sign ? &sha256s : nullptr, text, error,
                      args.noMaps ? nullptr : &maps))
        return Fail(error);
    // A manifest every updater would refuse is no release: said before anything is written.
    if (text.size() > kManifestLimitBytes)
        return Fail("the manifest would be " + std::to_string(text.size()) + " bytes, more than the " +
                    std::to_string(kManifestLimitBytes >> 20) + " MiB an updater reads; nothing was written. "
                    "Leave files out (--exclude) or split the release.");
    if (const ManifestShape shape = CheckManifestShape(text.c_str()); shape != ManifestShape::Acceptable)
        return Fail("an updater would refuse this manifest (" + ManifestShapeText(shape) +
                    "); nothing was written. Leave files out (--exclude) or split the release.");
    // The text is signed only after every check on it has passed, so a refused manifest is never
    // signed.
    if (sign && !SignText(text, args.secretKey, signature, error))
        return Fail(error);
    // The maps go beside their files before the manifest that names them.
    size_t mapCount = 0;
    // maps[i] belongs to files[i], and an empty entry means that file has no map. Writing the maps
    // first means the manifest never names a map that is not yet on disk.
    for (size_t i = 0; i < maps.size(); ++i) {
        if (maps[i].bytes.empty())
            continue;
        // The map's path is the file's path inside the release with kBlockMapSuffix appended.
        if (!WriteAtomically(args.release + "/" + files[i].relative + kBlockMapSuffix, maps[i].bytes, error))
            return Fail(error + " (the manifest is not written)");
        ++mapCount;
    }
    if (!WriteAtomically(args.output, text, error))
        return Fail(error);
    // The manifest is already in place at this point, so a failure here leaves it without a
    // matching signature, which the message says.
    if (sign && !WriteAtomically(signatureFile, signature + "\n", error))
        return Fail(error + " (" + args.output + " is written: publish neither until make succeeds)");
    // An unsigned make leaves any old signature where it is and only says that it no longer
    // matches.
    if (!sign && fs::exists(signatureFile))
        std::cerr << VisibleText(signatureFile) << " is from an earlier manifest and does not match this one.\n";
    if (previousRead)
        DescribeChanges(before, files, crcs, args.content.keepDropped, std::cerr);
    else if (hadPrevious)
        std::cerr << "The previous " << VisibleText(args.output) << " could not be read as a manifest.\n";
    // The summary counts the listed files and then any maps written beside them.
    std::cerr << "Wrote " << VisibleText(args.output) << ": " << files.size() << " files";
    if (mapCount > 0)
        std::cerr << ", " << mapCount << (mapCount == 1 ? " block map" : " block maps") << " beside them";
    if (sign)
        std::cerr << ", release sequence " << sequence
                  << (args.content.expires.empty() ? std::string() : ", valid until " + args.content.expires);
    std::cerr << ".\n";
    return 0;
}

int Keygen(const std::string& dir)
{
    std::string publicKey, error;
    if (!GenerateKeyPair(dir, publicKey, error))
        return Fail(error);
    const std::string shown = VisibleText(dir);
    // The messages go to standard error, so standard output carries only the line for the build
    // and can be captured on its own.
    std::cerr << "Wrote " << shown << "/" << kSecretKeyFile << " (keep it secret) and " << shown << "/" << kPublicKeyFile
              << ". Build the updater with:\n";
    std::cout << "-DQUORV_MANIFEST_PUBLIC_KEY=" << publicKey << '\n';
    return 0;
}

// The publisher's public key from its file: one base64 line, as keygen writes it.
bool ReadPublicKey(const std::string& path, std::string& key)
{
    std::string text;
    if (!ReadText(path, text))
        return false;
    // Only the text before the first CR or LF is taken as the key.
    key = text.substr(0, text.find_first_of("\r\n"));
    return IsPublicKeyText(key);
}

// The signature beside a manifest file, judged as a signed updater judges it; false
// unless it is the key's. Without a key, only says whether one was left unchecked.
bool CheckSignatureFile(const std::string& source, const std::string& text, const std::string& key)
{
    std::string signature;
    const bool present = ReadText(source + kSignatureSuffix, signature);
    // Without a key, the result is always true; a present signature is only reported as unchecked.
    if (key.empty()) {
        if (present)
            std::cout << "Signature: " << VisibleText(source + kSignatureSuffix) << " was not checked (give --key quorv.pub).\n";
        return true;
    }
    if (!present) {
        std::cout << "Signature: missing (no " << VisibleText(source + kSignatureSuffix) << ").\n";
        return false;
    }
    // With a key, both a missing signature and one that does not match make the check fail.
    if (!SignatureMatches(text, signature, key)) {
        std::cout << "Signature: not the key's; a signed updater refuses this manifest.\n";
        return false;
    }
    std::cout << "Signature: valid.\n";
    return true;
}

int Check(const std::string& source, int mirror, uint64_t unsizedLimit, const std::string& keyFile)
{
    std::string key;
    if (!keyFile.empty() && !ReadPublicKey(keyFile, key))
        return Fail(keyFile + " is not a public key written by keygen", kUnusable);
    FileList manifest;
    MergedEntries merged; // a file once, as updaters fetch it
    std::string text;
    bool signatureGood = true;
    // Any source containing "://" is treated as a URL and fetched as the updater fetches it.
    if (source.find("://") != std::string::npos) {
        Updater updater; // fetches as the updater does, its library stopped with it
        // With a key set, FetchManifest succeeds only for a manifest whose signature matches, so
        // success alone proves the signature valid.
        updater.SetManifestKey(key); // with a key, only a manifest with its signature counts
        updater.UseFolderState(false); // the folder check runs in is no installation
        if (!updater.FetchManifest(nullptr, source,
                                   [](const std::string& line) { std::cerr << VisibleText(line) << '\n'; }))
            return Fail("cannot fetch the manifest", key.empty() ? kUnusable : kFailed);
        if (!key.empty())
            std::cout << "Signature: valid.\n";
        manifest = updater.m_fileList;
        merged = updater.Merged();
    } else if (!ReadText(source, text)) {
        return Fail("cannot read " + source, kUnusable);
    } else if (ManifestShape shape = ManifestShape::Acceptable; !manifest.Parse(text.c_str(), nullptr, shape)) {
        return Fail(source + ": " + (shape != ManifestShape::Acceptable ? ManifestShapeText(shape) : "not a manifest"),
                    kUnusable);
    } else {
        signatureGood = CheckSignatureFile(source, text, key);
        merged = MergeDuplicateEntries(manifest.files, CurrentDirectory(), std::string());
    }
    SayRepeats(merged.repeats, merged.conflicting, "the manifest", std::cout);
    // --mirror 0, the default, checks every mirror; a number past the last mirror is refused
    // before any transfer starts.
    if (mirror > static_cast<int>(manifest.mirrors.size()))
        return Fail("the manifest has " + std::to_string(manifest.mirrors.size()) + " mirrors", kUnusable);
    // The transfer library runs only around CheckMirrors, and it is stopped again before the
    // result is judged.
    StartTransferLibrary();
    const bool good = CheckMirrors(manifest, mirror, std::cout, unsizedLimit);
    StopTransferLibrary();
    // Exit 0 needs all three: every checked mirror good, the signature accepted, and no
    // conflicting entries.
    return good && signatureGood && merged.conflicting.empty() ? 0 : kFailed;
}

} // namespace

int main(int argc, char** argv)
{
    CLI::App app{"The publisher's tool of the Quorv Updater: writes and checks filelist.xml.", "QuorvManifest"};
    // The program's own version is asked at the top level ("-V" before "make"), because "make"
    // uses --version for the release's version.
    app.set_version_flag("-V,--version", std::string("QuorvManifest ") + QUORV_VERSION);
    app.footer("Exit status: 0 success; 1 make refused the release, check found a mirror that does not serve\n"
               "every file or a signature that is not the key's, or keygen found a key already in its folder;\n"
               "2 a manifest, key or mirror URL that cannot be used; 64 a command line QuorvManifest does not take.");
    // Exactly one of make, keygen and check must be given, so after parsing the last return can
    // only be check.
    app.require_subcommand(1);

    MakeArguments make;
    CLI::App* makeCommand = app.add_subcommand("make", "Write the manifest of a release folder.");
    makeCommand->add_option("RELEASE_DIR", make.release, "The release folder, as the mirrors hold it")
        ->required()
        ->check(CLI::ExistingDirectory);
    // --version is the release's here, as it always was; the program's is asked before "make".
    makeCommand->add_option("--release-version,--version", make.content.version, "The release's version")->required();
    // The option is kept so that PairWeights can tell --mirror occurrences apart in parse_order.
    CLI::Option* mirrorOption =
        makeCommand->add_option("--mirror", make.content.mirrors, "A mirror's base URL (in order of preference)")
            ->required();
    // Filled with one text per --weight occurrence; PairWeights later parses these texts and pairs
    // each with its mirror.
    std::vector<std::string> weightTexts;
    makeCommand
        ->add_option("--weight", weightTexts,
                     "After a --mirror: its weight, 0 to " + std::to_string(kLargestMirrorWeight) +
                         "; updaters spread their files across the mirrors in proportion (1 for a mirror given none; "
                         "0: only when the others fail)")
        ->type_name("N")
        ->allow_extra_args(false);
    makeCommand->add_option("--changelog", make.content.changelog, "A change-log line");
    makeCommand->add_option("--notes", make.content.notes, "A note line");
    makeCommand->add_option("--changelog-file", make.changelogFile, "Change-log lines, one a line")
        ->check(CLI::ExistingFile);
    makeCommand->add_option("--notes-file", make.notesFile, "Note lines, one a line")->check(CLI::ExistingFile);
    makeCommand->add_option("--exclude", make.excludes, "A shell pattern of paths to leave out");
    makeCommand->add_flag("--flat", make.content.flat, "Mirrors hold one flat folder of files");
    // capture_default_str shows "filelist.xml" as the default in --help.
    makeCommand->add_option("-o,--output", make.output, "The manifest to write")->capture_default_str();
    makeCommand
        ->add_option("--sign", make.secretKey,
                     "Sign with this secret key: a sha256 on every file and OUTPUT.sig beside the manifest")
        ->check(CLI::ExistingFile);
    makeCommand
        ->add_option("--expires", make.expiresDays,
                     "With --sign: updaters refuse the release this many days from now, so a mirror cannot hold them on it")
        ->check(CLI::PositiveNumber);

    // Files smaller than the threshold get no map.
    makeCommand
        ->add_option("--map-threshold", make.mapThreshold,
                     "Write a block map (NAME" + std::string(kBlockMapSuffix)
                         + ", beside the file) for every file of at least this many bytes, so updaters fetch only "
                           "the blocks that changed")
        ->capture_default_str()
        ->check(CLI::PositiveNumber);
    makeCommand->add_flag("--no-maps", make.noMaps, "Write no block maps: every changed file is fetched whole");
    makeCommand->add_flag("--keep-dropped", make.content.keepDropped,
                          "Players' updaters keep the files this release no longer lists (by default they remove "
                          "them where a player did not change them)");

    std::string keyDir;
    CLI::App* keygenCommand = app.add_subcommand("keygen", "Write a new signing key pair into a folder.");
    keygenCommand->add_option("DIR", keyDir, "The folder for quorv.key and quorv.pub")->required();

    std::string source;
    int mirror = 0;
    CLI::App* checkCommand = app.add_subcommand("check", "Fetch every file from every mirror and verify it.");
    checkCommand->add_option("MANIFEST", source, "A manifest file, or its URL")->required();
    checkCommand->add_option("--mirror", mirror, "Check only this mirror (1 is the first)")
        ->check(CLI::PositiveNumber);
    std::string publicKeyFile;
    checkCommand->add_option("--key", publicKeyFile, "Verify MANIFEST.sig with this public key (quorv.pub)")
        ->check(CLI::ExistingFile);
    uint64_t unsizedLimit = kDefaultUnsizedLimit;
    checkCommand
        ->add_option("--max-size", unsizedLimit, "Read a file whose entry gives no size at most this many bytes")
        ->capture_default_str()
        ->check(CLI::PositiveNumber);

    // ParseCommandLine returns a status when the program should stop at once, as after --help,
    // --version or a command line it does not take.
    if (const std::optional<int> status = ParseCommandLine(app, argc, argv))
        return *status;
    if (makeCommand->parsed()) {
        // This is checked after parsing because it depends on two options together.
        if (make.expiresDays > 0 && make.secretKey.empty())
            return UsageError(app, "--expires needs --sign: only a signed release can be held to its expiry");
        // Weights can only be paired once the whole command line is parsed, since pairing depends
        // on the order of --mirror and --weight.
        if (std::string error; !PairWeights(*makeCommand, mirrorOption, weightTexts, make, error))
            return UsageError(app, error);
        return Make(make);
    }
    if (keygenCommand->parsed())
        return Keygen(keyDir);
    return Check(source, mirror, unsizedLimit, publicKeyFile);
}
