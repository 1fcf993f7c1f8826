#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "mail/Sha256.h"
#include "platform/Directory.h"
#include "platform/OutputFile.h"

/// The file of one message while it is written: buffered, every write checked, and named only
/// once complete, never in place of anything; a small message may be held whole for a writer.
class MessageFile {
public:
    /// The line of a file that cannot be created or named, and of one that cannot be written.
    static std::string openingFailure(const boost::filesystem::path& path,
                                      const std::string& reason);
    static std::string writingFailure(const boost::filesystem::path& path,
                                      const std::string& reason);

    /// Starts the file in directory; with most set, the message is held in memory as long as
    /// it has at most that many bytes, and only a larger one gets its file here. The bytes
    /// wait in buffer, an empty one whose memory is used again.
    void begin(Directory& directory, std::size_t most = 0, std::vector<char> buffer = {});
    /// Has the file keep the SHA-256 of its bytes as they are written, for digest(); asked
    /// before the first write.
    void digestBytes() { digesting_ = true; }
    /// The SHA-256 of every byte, once the file is complete (a file held whole: written).
    Sha256::Digest digest() { return hash_.finish(); }
    /// Digests the bytes of a file held whole without writing them, for a run that may find the
    /// file there already; writeHeld() then digests them no more.
    void digestHeld();
    /// How many bytes the file holds.
    std::uint64_t size() const { return size_; }
    /// Starts the file as begin() does, but without its directory, which is decided with its
    /// name (the folder of a Gmail label): the bytes wait in memory until decideDirectory().
    void beginUndecided(std::size_t most = 0, std::vector<char> buffer = {});
    /// Gives a file begun undecided its directory, before place(); from here on it is as if
    /// begun there.
    void decideDirectory(Directory& directory);
    /// Whether the bytes wait in memory until place() gives the name.
    bool waitsForName() const { return waiting_; }
    /// The name is decided: where it comes first, the file is created under it (false when the
    /// name is taken: try the next). Fails with "Could not open file " when the file cannot be
    /// created.
    bool place(const boost::filesystem::path& path);
    /// Has the file carry seconds since 1970 as its modification time once it is named.
    void keepTime(std::int64_t seconds) { file_.keepTime(seconds); }
    /// Appends size bytes; fails with "Could not write file " when that fails.
    void write(const char* data, std::size_t size);
    /// Whether the whole message is held in memory, for writeHeld().
    bool held() const { return holding_; }
    /// How many bytes are held, and the bytes.
    std::size_t heldSize() const { return buffer_.size(); }
    const char* heldBytes() const { return buffer_.data(); }
    /// Creates the file of a message held whole and writes its bytes, for name() to name; fails
    /// with "Could not open file " or "Could not write file ".
    void writeHeld();
    /// The memory that held the bytes, to hold another message's.
    std::vector<char> takeBuffer() { return std::move(buffer_); }
    /// Gives the complete file the name path; false when that name was taken meanwhile, and the
    /// file waits for another one.
    bool name(const boost::filesystem::path& path);
    /// Removes a file that will not be completed.
    void discard() { file_.discard(); }

private:
    void create();
    void writeOut(const char* data, std::size_t size);
    [[noreturn]] void failOpening();
    [[noreturn]] void failWriting();

    Directory* directory_ = nullptr;
    OutputFile file_;
    boost::filesystem::path path_;
    // The reason a write failed before the file had its name; empty while none did.
    std::string writeFailure_;
    std::error_code writeError_;
    std::vector<char> buffer_;
    std::size_t mostHeld_ = 0;
    std::uint64_t size_ = 0;
    Sha256 hash_;
    bool digesting_ = false;
    bool heldDigested_ = false;
    bool waiting_ = false;
    bool holding_ = false;
    bool created_ = false;
};
