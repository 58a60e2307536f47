// The ways the program runs: the dialog in its window, one update run from a console
// with the dialog never shown, or a check of the installation that changes nothing.
#include "Modes.h"

#include <atomic>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <streambuf>
#include <string>
#include <vector>

#include <curlpp/Exception.hpp>

#include "GameFolder.h"
#include "KeepRemovedSetting.h"
#include "ManifestKey.h"
#include "ManifestLocation.h"
#include "ProgressLine.h"
#include "RateLimitSetting.h"
#include "RecordKeyFile.h"
#include "ReleaseState.h"
#include "Runtime.h"
#include "StatusText.h"
#include "TransferSetting.h"
#include "Updater.h"
#include "WinUpdater.h"
#include "WinUpdaterDlg.h"

namespace {

// Set by the console's interrupt, which may do nothing else; static, so that it
// outlives every handler call.
std::atomic<bool> g_interrupted{false};

constexpr int kManifestFailed = 2;

// Takes what is written to it and drops it.
class NullBuffer : public std::streambuf {
protected:
    int overflow(int c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

// Under --quiet: standard output's progress and summaries go nowhere while it lives.
class QuietOutput {
public:
    explicit QuietOutput(bool quiet) : m_previous(quiet ? std::cout.rdbuf(&m_null) : nullptr) {}
    ~QuietOutput()
    {
        if (m_previous != nullptr)
            std::cout.rdbuf(m_previous);
    }
    QuietOutput(const QuietOutput&) = delete;
    QuietOutput& operator=(const QuietOutput&) = delete;

private:
    NullBuffer m_null;
    std::streambuf* m_previous;
};

// The status lines of a console run or check: on standard error as they come, or
// under --quiet kept until the end and shown only when the run did not go well. Any
// thread; one writer at a time.
class StatusLines {
public:
    void Quiet(bool quiet) { m_quiet = quiet; }
    void Add(const std::string& line)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_quiet) {
            m_kept.push_back(line);
            return;
        }
        ProgressLine::Standard().End(); // a terminal's open progress line goes first
        std::cerr << line + '\n' << std::flush; // one write: standard error is unbuffered
    }
    // The run went wrong: whatever was kept back is said now.
    void Failed()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const std::string& line : m_kept)
            std::cerr << line + '\n';
        std::cerr << std::flush;
        m_kept.clear();
    }

private:
    std::mutex m_mutex;
    bool m_quiet = false;
    std::vector<std::string> m_kept;
};

// Static, as the engine's callback is a plain function.
StatusLines g_statusLines;

void ReportCheckLine(const std::string& line)
{
    g_statusLines.Add(VisibleText(line));
}

// --check: a line of the list on standard output, or a status line.
void ListOrSay(bool list, const std::string& listLine, const std::string& statusLine)
{
    if (list)
        std::fputs((listLine + '\n').c_str(), stdout);
    else
        ReportCheckLine(statusLine);
}

const char* ResultWord(FileResult result)
{
    switch (result) {
    case FileResult::Updated:
        return "updated";
    case FileResult::Delta:
        return "delta";
    case FileResult::Taken:
        return "taken";
    case FileResult::Failed:
        break;
    }
    return "failed";
}

// --list: a line on standard output per file, its path, a tab and what happened, as
// --check --list says "outdated"; after a second tab a failure's reason, or the file a
// taken one was copied from.
void ListOutcome(const FileOutcome& outcome)
{
    std::string line = VisibleText(outcome.shownAs) + '\t' + ResultWord(outcome.result);
    if (outcome.result == FileResult::Failed || outcome.result == FileResult::Taken)
        line += '\t' + VisibleText(outcome.reason);
    // A pipe's buffer would hold every line until the run's end: a script reads each as it comes.
    std::fputs((line + '\n').c_str(), stdout);
    std::fflush(stdout);
}

} // namespace

int RunWindowMode(bool askForGameFolder)
{
    std::string reason;
    if (!OpenWindowSystem(reason)) {
        std::fprintf(stderr,
                     "QuorvUpdater: %s.\n"
                     "Run 'QuorvUpdater --update' to update from the console instead.\n",
                     reason.c_str());
        return 1;
    }
    if (askForGameFolder)
        theApp.AskForGameFolder();
    theApp.InitInstance();
    return 0;
}

int RunConsoleMode(const CommandLine& line)
{
    g_statusLines.Quiet(line.quiet);
    // Started anywhere (a home folder), a run would fill that folder without a word; a
    // folder named with -C is the player's choice.
    std::error_code failure;
    const std::string here = std::filesystem::current_path(failure).u8string();
    if (line.folder.empty() && !failure && !ShowsGame(here))
        g_statusLines.Add(VisibleText("The working folder shows no sign of the game (no " + std::string(kGameProgramName) +
                                      " here or one folder up, no record of an earlier run); the release goes into " +
                                      here + "; use -C DIR to name the game folder."));
    // A list of files takes standard output's place of the progress lines and summary.
    QuietOutput quiet(line.quiet || line.list);
    RunOutcome outcome = RunOutcome::None;
    bool opened = false;
    CancelOnConsoleInterrupt(g_interrupted);
    // Right after the dialog's initialisation: press Update as a user would, which in a
    // console runs the whole run before it returns, then close the dialog. An interrupt
    // cancels the run meanwhile, as closing would.
    RunDialogsHidden([&](CDialog& dialog) {
        opened = true;
        auto& updater = static_cast<CWinUpdaterDlg&>(dialog);
        // Lines straight from the run, and nothing for the bars: the window is never
        // shown, so nothing waits for it.
        updater.UseConsole([](const std::string& text) { g_statusLines.Add(text); });
        updater.CancelRunsWhenSet(g_interrupted);
        if (line.list)
            updater.SetFileOutcomes(ListOutcome);
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_UPDATE, BN_CLICKED));
        outcome = updater.Runs().LastOutcome();
        updater.PostMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED));
    });
    theApp.InitInstance();
    std::fflush(stdout);
    if (outcome != RunOutcome::AllUpdated)
        g_statusLines.Failed();
    if (!opened) {
        // No run began, so no status line says why: say it here.
        const std::string reason = DialogFailure();
        std::fprintf(stderr, "QuorvUpdater: the update could not start: %s.\n",
                     reason.empty() ? "its dialog did not open" : reason.c_str());
    }
    return ExitStatusFor(outcome);
}

int RunCheckMode(const CommandLine& line)
{
    g_statusLines.Quiet(line.quiet);
    const int status = [&line] {
        // The manifest's summary line, which a list of files leaves out too.
        QuietOutput quiet(line.quiet || line.list);
        const std::string url = ManifestUrl();
        if (url.empty()) {
            ReportCheckLine(kNoManifestLocation);
            return kManifestFailed;
        }
        std::unique_ptr<Updater> started;
        try {
            started = std::make_unique<Updater>();
        } catch (const curlpp::RuntimeError& error) {
            ReportCheckLine(error.what()); // the transfer library would not start
            return kManifestFailed;
        }
        Updater& updater = *started;
        std::string warning;
        updater.SetTransferLimits(TransferLimitsSetting(warning));
        if (!warning.empty())
            ReportCheckLine(warning);
        std::string rateWarning;
        updater.SetRateLimit(RateLimitSetting(rateWarning));
        if (!rateWarning.empty())
            ReportCheckLine(rateWarning);
        const std::string key = ManifestPublicKey();
        updater.SetManifestKey(key);
        updater.SetRecordKeyFile(RecordKeyFile());
        // Nothing of the folder is written: no lock, and the release state only read.
        updater.UseFolderState(false);
        ReportCheckLine("Attempting to contact download server...");
        if (!updater.FetchManifest(nullptr, url, ReportCheckLine)) {
            ReportCheckLine("Unable to locate download server.");
            return kManifestFailed;
        }
        FileList& manifest = updater.m_fileList;
        if (!key.empty()) {
            uint64_t installed = 0, accepted = 0;
            std::string problem;
            if (!AcceptedSequence(updater.InstallDirectory(), installed, problem)) {
                ReportCheckLine(problem);
                return kManifestFailed;
            }
            problem = JudgeSignedRelease(manifest, installed, std::time(nullptr), accepted);
            if (!problem.empty()) {
                ReportCheckLine(problem);
                return kManifestFailed;
            }
        }
        ReportCheckLine("The most recent version is " + manifest.version);
        ReportCheckLine("Checking local files...");
        std::string keepWarning;
        updater.KeepDroppedFiles(KeepRemovedSetting(keepWarning));
        if (!keepWarning.empty())
            ReportCheckLine(keepWarning);
        size_t outdated = 0, removed = 0, refused = 0;
        updater.Foresee(ReportCheckLine, [&](const Updater::ForeseenFile& file) {
            const std::string shown = VisibleText(file.shownAs);
            switch (file.what) {
            case Updater::Foreseen::Download:
                ++outdated;
                ListOrSay(line.list, shown + "\toutdated", "Would download " + shown);
                break;
            case Updater::Foreseen::Take:
                ++outdated;
                ListOrSay(line.list, shown + "\ttaken\t" + VisibleText(file.detail),
                          "Would take " + shown + " from " + file.detail);
                break;
            case Updater::Foreseen::Remove:
                ++removed;
                ListOrSay(line.list, shown + "\tremoved", "Would remove " + shown + ": the release no longer has it.");
                break;
            case Updater::Foreseen::Keep:
                ListOrSay(line.list, shown + "\tkept\t" + VisibleText(file.detail),
                          "Would keep " + shown + ", which the release no longer has: " + file.detail + ".");
                break;
            case Updater::Foreseen::Refuse:
                ++refused;
                ListOrSay(line.list, shown + "\trefused\t" + VisibleText(file.detail),
                          "Would refuse " + shown + ": " + file.detail + ".");
                break;
            }
        });
        ReportCheckLine(outdated == 0 ? std::string("Your files are up to date.")
                                      : std::to_string(outdated) + (outdated == 1 ? " file is" : " files are") +
                                            " outdated.");
        if (removed > 0)
            ReportCheckLine(std::to_string(removed) + (removed == 1 ? " file" : " files") +
                            " the release no longer has would be removed.");
        if (refused > 0)
            ReportCheckLine(std::to_string(refused) + (refused == 1 ? " file" : " files") + " would be refused.");
        return outdated + removed + refused == 0 ? 0 : kUpdateDue;
    }();
    std::fflush(stdout);
    if (status == kManifestFailed) // an update that is due is no failure
        g_statusLines.Failed();
    return status;
}
