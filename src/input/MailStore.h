#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <boost/filesystem/path.hpp>

#include "input/Mailbox.h"

class Archive;

/// A mail store: a tree of directories that holds mailboxes, in the layouts that mail programs
/// write. Thunderbird keeps a folder as a file ("Inbox") and its subfolders in a directory
/// beside it ("Inbox.sbd/"); Apple Mail exports a folder as a bundle ("Name.mbox/") with the
/// mailbox in the file "mbox" and subfolders as bundles inside; other programs write plain
/// trees of mbox files, also compressed. The walk names each mailbox and the folder that
/// mirrors it; it passes over the files of mail programs that are not mailboxes and hidden
/// files, warns of every other file that is not a mailbox, and never follows a link.
class MailStore {
public:
    /// What the walk meets, in order: folders are entered and left as in a depth-first walk,
    /// and each mailbox belongs to the folder entered last.
    struct Visitor {
        /// Goes into the subfolder named key of the current folder; holdsMailbox is set when
        /// a mailbox's messages will go into it (a second mailbox of one key needs a folder of
        /// its own).
        std::function<void(const std::string& key, bool holdsMailbox)> enter;
        /// Goes back to the folder the last enter came from; again is set when it will be
        /// entered again (a mailbox and its subfolders come one after the other).
        std::function<void(bool again)> leave;
        /// Opens the file at path, decompressed where it is compressed, for the walk to tell
        /// whether it holds mail.
        std::function<Mailbox(const boost::filesystem::path& path)> open;
        /// A mailbox whose messages go into the current folder, and its place in the store
        /// (its path below the directory, or in the archive).
        std::function<void(Mailbox mailbox, const std::string& place)> mailbox;
        /// A file or folder passed over: the warning that names it.
        std::function<void(const std::string& warning)> skip;
        /// An entry passed over that may hold mail: the warning that names it. The walk goes
        /// on, and the run ends with status 1.
        std::function<void(const std::string& warning)> lose;
    };

    /// Whether the input at path is a store rather than one mailbox: a directory.
    static bool isStore(const boost::filesystem::path& path);
    /// Whether directory is an Apple Mail bundle: named "*.mbox", with a file "mbox" inside.
    static bool isBundle(const boost::filesystem::path& directory);
    /// The name of the file in a bundle that holds its mailbox.
    static constexpr std::string_view bundleMailboxName = "mbox";
    /// The file in bundle that holds its mailbox.
    static boost::filesystem::path bundleMailbox(const boost::filesystem::path& bundle) {
        return bundle / std::string(bundleMailboxName);
    }
    /// The folder key of a mailbox file: its name without a compression extension (".gz",
    /// ".bz2", ".xz", ".zst") and then without ".mbox" or ".mbx".
    static std::string mailboxKey(std::string_view name);
    /// Whether mailbox, decompressed, holds mail: it is empty, or its first line begins with
    /// "From ". Its bytes are read again from the start afterwards.
    static bool holdsMail(Mailbox& mailbox);

    /// Walks the tree at root, a directory or a bundle, in the order of the names (a folder's
    /// mailbox and its subfolders together); a bundle's own mailbox goes into the folder that
    /// the walk starts in. Fails when a directory cannot be listed or a file cannot be read.
    static void walk(const boost::filesystem::path& root, const Visitor& visitor);
    /// Walks the entries of archive in their order, as the same layouts in an archive. An
    /// entry whose name is absolute or holds "..", a link, an entry below one, and one that is
    /// no file or directory are refused with a warning; one whose name cannot be read is
    /// lost, by its number. Fails when the archive is damaged.
    static void walkArchive(Archive& archive, const Visitor& visitor);
};
