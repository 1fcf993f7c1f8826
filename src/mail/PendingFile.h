#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "mail/FolderLinks.h"
#include "mail/Mail.h"
#include "mail/MessageFile.h"
#include "mail/Naming.h"

/// A message's file on its way to its name, carried whole from the thread that read the
/// message to the one that names it: the file with its bytes and time, the name decided in
/// mailbox order, and what decided it, for the next free name should something outside the run
/// take that one meanwhile.
struct PendingFile {
    /// Starts the file of a message in naming's directory, still without a name; a message of
    /// at most mostHeld bytes is held in memory whole instead, in buffer, an empty one whose
    /// memory is used again.
    PendingFile(std::shared_ptr<Naming> naming, std::size_t mostHeld, std::vector<char> buffer);
    /// Starts the file of a message whose folder is decided once its header is read: its bytes
    /// wait in memory until decideFolder().
    PendingFile(std::size_t mostHeld, std::vector<char> buffer);
    PendingFile() = default;

    /// The folder of a file begun without one: its file goes there, named by naming.
    void decideFolder(std::shared_ptr<Naming> naming);
    /// The header of mail is complete: its name is decided, and its names in links, and where the name must come first
    /// its file is created under it. Fails with "Could not open file " when it cannot be.
    void decide(const Mail& mail);
    /// Writes the bytes of a file held whole, as a writer thread does; fails with "Could not
    /// open file " or "Could not write file " and the reason.
    void writeHeld();
    /// Gives the complete file its name, or the next free one if that was taken meanwhile, and
    /// then its names in links; fails as writeHeld() does.
    void name();

    /// How the file is named, kept as long as the file is on its way.
    std::shared_ptr<Naming> naming;
    std::unique_ptr<MessageFile> file;
    /// The path decided, and the parts that decided it.
    boost::filesystem::path path;
    std::string subject;
    std::string prefix;
    /// The other folders the file goes to, and what learns that they got copies.
    FolderLinks links;
    std::atomic<bool>* copied = nullptr;
};
