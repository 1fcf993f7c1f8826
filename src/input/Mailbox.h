#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <boost/filesystem/path.hpp>

#include "core/ProgressCounters.h"
#include "core/Source.h"

/// The mailbox a run splits, and how messages name it.
struct Mailbox {
    /// The completed path in its native form, or "standard input".
    std::string name;
    /// The mailbox's bytes, decompressed where they were compressed.
    std::unique_ptr<Source> source;
};

/// Opens standard input as the run's mailbox, its bytes and size counted in progress, which
/// must outlive it.
Mailbox openStandardInput(ProgressCounters& progress);
/// Opens the mailbox file at path as the run's one mailbox, its bytes and size counted in
/// progress, which must outlive it; throws Failure when the file cannot be opened.
Mailbox openMailbox(const boost::filesystem::path& path, ProgressCounters& progress);
/// Opens the mailbox file at path, one of many in a store: its bytes counted in progress, not
/// its size. A link is not followed and nothing is waited for: nothing, with refusal set to
/// the reason a warning gives, when no regular file stands at path; throws Failure when the
/// file cannot be opened. beforeDecoding, when given, is called before a decoder starts.
std::optional<Mailbox> openMailboxFile(const boost::filesystem::path& path,
                                       ProgressCounters& progress, std::string& refusal,
                                       const std::function<void()>& beforeDecoding = {});
/// The mailbox inside raw: raw itself, or the decompression that its first bytes call for.
/// The one place that tells formats apart; raw becomes the result's. A pipe (no regular
/// file) is read ahead on a thread of its own even when it is not compressed. beforeDecoding,
/// when given, is called once the format is known, before a decoder starts.
std::unique_ptr<Source> uncompressed(std::unique_ptr<Source> raw, bool pipe = false,
                                     const std::function<void()>& beforeDecoding = {});
