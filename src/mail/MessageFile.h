#pragma once

#include <cstddef>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "platform/OutputFile.h"

/// The file of one message while it is written: buffered, every write checked, and given its
/// name only once it is complete, never in place of anything that exists. A failure ends the
/// process with the message's path; the file then never gets a name.
class MessageFile {
public:
    /// Creates the file in directory, to be named path; ends the process with
    /// "Could not open file " when that fails.
    void create(const boost::filesystem::path& directory, const boost::filesystem::path& path);
    /// Appends size bytes; ends the process with "Could not write file " when that fails.
    void write(const char* data, std::size_t size);
    /// Gives the complete file the name path; false when that name was taken meanwhile, and the
    /// file waits for another one.
    bool name(const boost::filesystem::path& path);
    /// Removes a file that will not be completed.
    void discard() { file_.discard(); }

private:
    void writeOut(const char* data, std::size_t size);
    [[noreturn]] void failWriting();

    OutputFile file_;
    boost::filesystem::path path_;
    std::vector<char> buffer_;
};
