#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <boost/filesystem/path.hpp>

#include "mail/HeaderRecord.h"
#include "platform/NewFile.h"

/// What the manifest says of one message.
struct ManifestRow {
    /// The file's path below the output directory; empty when no file was written.
    boost::filesystem::path path;
    /// "written", "already there", "duplicate", "deleted" or "failed: " and the reason.
    std::string status;
    /// The mailbox, as messages name it, and the message's number there from 1 (0 for the
    /// row of a mailbox that failed as a whole).
    std::string mailbox;
    std::uint64_t number = 0;
    /// Where the message's separator line begins in the mailbox, in bytes.
    std::uint64_t offset = 0;
    /// The file's size and SHA-256 in hex, where the message had a file.
    std::optional<std::uint64_t> size;
    std::string sha256;
    HeaderRecord header;
    /// The message's labels, where its mailbox gives them.
    std::string labels;
    /// The row's fields from message_id on, once prepared.
    std::string fields;
    bool prepared = false;
};

/// The manifest of a run: a CSV file (RFC 4180, UTF-8, a header row) with one row for each
/// message in mailbox order, kept as its message is done and written in batches of whole rows,
/// so that a run that dies leaves the rows of a prefix. Safe to write from several threads.
class Manifest {
public:
    /// The header row's fields, in the order of every row.
    static constexpr std::string_view columns =
        "path,status,mailbox,number,offset,size,sha256,message_id,date,date_utc,from,to,"
        "subject,labels";

    /// Writes rows into file, which it keeps and which messages call name, with the paths
    /// relative to outputDir; the header row first. Fails as write() does.
    Manifest(std::unique_ptr<NewFile> file, std::string name, boost::filesystem::path outputDir);
    /// Decodes and quotes the header fields of row, which then no longer change: the share of
    /// the work that any thread may do ahead of the row's turn.
    static void prepare(ManifestRow& row);
    /// Writes row, prepared here if not before, once enough rows wait; fails with "Could not
    /// write file " and the manifest's name.
    void write(ManifestRow& row);
    /// Writes the rows that wait; fails as write() does. Called at the end of the run.
    void flush();

    /// text as one field: quoted where it holds a comma, a quote or a line break, and bytes
    /// that are no UTF-8 as U+FFFD.
    static std::string field(std::string_view text);
    /// seconds since 1970 as UTC in ISO 8601: "2025-12-01T09:15:00Z".
    static std::string utcText(std::int64_t seconds);

private:
    void writeWaiting();
    std::string relative(const boost::filesystem::path& path) const;

    // Guards the file and waiting_, so that rows never mix.
    std::mutex lock_;
    // Whole rows not written yet, in their order.
    std::string waiting_;
    const std::unique_ptr<NewFile> file_;
    const std::string name_;
    const boost::filesystem::path outputDir_;
};
