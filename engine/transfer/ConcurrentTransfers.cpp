/*
 * Runs several TransferHandles on one libcurl multi handle, multiplexing at most 100 streams on a
 * connection. Start adds a handle to m_handles. Stop takes it out of libcurl at once but parks it
 * in m_stopped, so the next WaitForSome returns it first with an aborted-by-callback outcome.
 * WaitForSome alternates steps and short polls, reading finished transfers from libcurl's message
 * queue. It returns once any transfer has ended, wake is raised, the deadline passes or nothing is
 * left running.
 */
#include "ConcurrentTransfers.h"

#include <algorithm>

#include <curlpp/Exception.hpp>

#include "MultiStep.h"

ConcurrentTransfers::ConcurrentTransfers() : m_multi(curl_multi_init())
{
    if (m_multi == nullptr)
        throw curlpp::RuntimeError("cannot start concurrent transfers");
    curl_multi_setopt(m_multi, CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
    curl_multi_setopt(m_multi, CURLMOPT_MAX_CONCURRENT_STREAMS, static_cast<long>(kMostStreams));
}

ConcurrentTransfers::~ConcurrentTransfers()
{
    for (TransferHandle* handle : m_handles)
        curl_multi_remove_handle(m_multi, handle->Native());
    curl_multi_cleanup(m_multi);
}

bool ConcurrentTransfers::Start(TransferHandle& handle)
{
    handle.ClearError();
    // Transfers started together wait for a connection being made that may carry them
    // all, instead of each making its own.
    curl_easy_setopt(handle.Native(), CURLOPT_PIPEWAIT, 1L);
    if (curl_multi_add_handle(m_multi, handle.Native()) != CURLM_OK)
        return false;
    // The handle is recorded only after libcurl accepts it, so a failed Start leaves nothing for
    // Stop or the destructor to remove.
    m_handles.push_back(&handle);
    return true;
}

void ConcurrentTransfers::OneConnectionPerServer(bool one)
{
    if (one == m_oneConnection)
        return;
    m_oneConnection = one;
    curl_multi_setopt(m_multi, CURLMOPT_MAX_HOST_CONNECTIONS, one ? 1L : 0L);
}

void ConcurrentTransfers::Stop(TransferHandle& handle)
{
    const auto found = std::find(m_handles.begin(), m_handles.end(), &handle);
    // A handle that is not running, or was already stopped, is ignored, so stopping it twice still
    // hands it back once.
    if (found == m_handles.end())
        return;
    curl_multi_remove_handle(m_multi, handle.Native());
    m_handles.erase(found);
    m_stopped.push_back(&handle);
}

std::vector<ConcurrentTransfers::Ended> ConcurrentTransfers::WaitForSome(bool& wake,
                                                                        std::chrono::steady_clock::time_point until)
{
    std::vector<Ended> ended;
    for (TransferHandle* handle : m_stopped)
        ended.push_back({handle, handle->Outcome(CURLE_ABORTED_BY_CALLBACK)});
    m_stopped.clear();
    while (ended.empty() && !m_handles.empty()) {
        // Lowering wake here means one raise from a callback ends only this call, not the next
        // one.
        if (wake) {
            wake = false;
            break;
        }
        if (const CURLcode failed = StepTransfers(m_multi); failed != CURLE_OK) {
            // libcurl cannot go on: every transfer ends with that, rather than be asked again.
            for (TransferHandle* handle : m_handles) {
                curl_multi_remove_handle(m_multi, handle->Native());
                ended.push_back({handle, handle->Outcome(failed)});
            }
            m_handles.clear();
            break;
        }
        int queued = 0;
        // Drains the whole queue. Messages that are not DONE, or that name a handle this object no
        // longer holds, are passed over.
        while (CURLMsg* message = curl_multi_info_read(m_multi, &queued)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            const auto found = std::find_if(m_handles.begin(), m_handles.end(), [&](TransferHandle* handle) {
                return handle->Native() == message->easy_handle;
            });
            if (found == m_handles.end())
                continue;
            ended.push_back({*found, (*found)->Outcome(message->data.result)});
            curl_multi_remove_handle(m_multi, message->easy_handle);
            m_handles.erase(found);
        }
        // Transfers that ended, or a wake raised during the step, end the loop at its next test
        // without a poll.
        if (!ended.empty() || wake)
            continue;
        const auto now = std::chrono::steady_clock::now();
        if (now >= until)
            break;
        // The wait is rounded up, so a remainder under a millisecond still waits instead of
        // spinning.
        PollTransfers(m_multi, std::chrono::ceil<std::chrono::milliseconds>(until - now).count());
    }
    return ended;
}
