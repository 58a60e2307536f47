// One file's way in from the mirrors, as the DownloadScheduler drives it: an attempt on
// a mirror starts one or more transfers, the end of each is heard, and the attempt then
// says what comes next; which mirror is next is the scheduler's. FileDownload fetches
// a file whole; the publisher's check judges one without keeping it. All calls come
// from the scheduler's Run, on its thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "MessageCallback.h"
#include "Transfer.h"

class Download {
public:
    enum class Next {
        Running,    // other transfers of this attempt are still in flight
        Done,       // the file is in (installed, or judged, for a check)
        SameMirror, // try again on this mirror (a continued attempt failed: whole this time)
        NextMirror, // this mirror did not deliver; its failure is reported
        Refused,    // the server turned an extra connection away: try again later
        GiveUp,     // no mirror can help (reported), or the run was cancelled
    };

    // Hands an attempt its transfers, each set up with the run's limits and callbacks;
    // the scheduler starts them once Begin has returned true.
    class Transfers {
    public:
        virtual TransferHandle& Add() = 0;
        // A transfer to another of the run's mirrors, for an attempt that spreads one
        // file over several: null when that mirror failed in this run, is paused, or has
        // no connection free (by its own limit or the run's). It counts as that mirror's.
        virtual TransferHandle* AddOn(const std::string& mirror) = 0;
        // Ends one of the attempt's transfers now (another brought its bytes); its end
        // is heard later, as Aborted.
        virtual void Stop(TransferHandle& handle) = 0;

    protected:
        ~Transfers() = default;
    };

    virtual ~Download() = default;

    // Sets the attempt up on mirror; false with failure (NextMirror or GiveUp, both
    // reported) when there is nothing to transfer.
    virtual bool Begin(Transfers& transfers, const std::string& mirror, MessageCallback report, Next& failure) = 0;
    // One of the attempt's transfers ended. refusalPossible: other transfers to the same
    // server were running, so a "too many connections" answer is not final. An attempt
    // that goes on (Running) may add further transfers to more; they start on return.
    virtual Next End(Transfers& more, TransferHandle& handle, const TransferOutcome& outcome, bool refusalPossible,
                     MessageCallback report) = 0;
    // No mirror delivered it.
    virtual void GiveUp(MessageCallback report) = 0;
    // The local file as SameFileKey gives it: one download at a time per key.
    virtual const std::string& Key() const = 0;
    // What the run expects to fetch of the file: its size where the manifest gives it,
    // or less once an attempt knows it needs only part of it. Asked again after each call.
    virtual std::optional<uint64_t> ExpectedBytes() const { return std::nullopt; }
    // For an attempt of several transfers, the bytes its transfers that ended brought
    // of what ExpectedBytes counts; none: one transfer fetches the file (continued or not).
    virtual std::optional<uint64_t> BytesFetched() const { return std::nullopt; }
};
