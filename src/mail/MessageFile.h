#pragma once

#include <cstddef>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "platform/Directory.h"
#include "platform/OutputFile.h"

/// The file of one message while it is written: buffered, every write checked, and given its
/// name only once it is complete, never in place of anything that exists. It is created when
/// the message begins, before its name is known; where the file system needs the name first,
/// the bytes wait in memory until the name comes. A failure ends the process with the
/// message's path; the file then never gets a name.
class MessageFile {
public:
    /// Starts the file in directory.
    void begin(Directory& directory);
    /// Whether the bytes wait in memory until place() gives the name.
    bool waitsForName() const { return waiting_; }
    /// The name is decided: where it comes first, the file is created under it (false when the
    /// name is taken: try the next). Ends the process with "Could not open file " when the file
    /// cannot be created.
    bool place(const boost::filesystem::path& path);
    /// Appends size bytes; ends the process with "Could not write file " when that fails.
    void write(const char* data, std::size_t size);
    /// Gives the complete file the name path; false when that name was taken meanwhile, and the
    /// file waits for another one.
    bool name(const boost::filesystem::path& path);
    /// Removes a file that will not be completed.
    void discard() { file_.discard(); }

private:
    void writeOut(const char* data, std::size_t size);
    [[noreturn]] void failOpening();
    [[noreturn]] void failWriting();

    Directory* directory_ = nullptr;
    OutputFile file_;
    boost::filesystem::path path_;
    std::vector<char> buffer_;
    bool waiting_ = false;
    bool created_ = false;
};
