#pragma once

#include <cstddef>
#include <functional>
#include <optional>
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
        /// whether it holds mail; nothing, with refusal set to the reason for the warning, when
        /// no regular file stands there any more, or with refusal emptied when open has
        /// reported the file's failure itself.
        std::function<std::optional<Mailbox>(const boost::filesystem::path& path,
                                             std::string& refusal)>
            open;
        /// Whether the directory at path is left out without a word: the output directory,
        /// whose files the run makes.
        std::function<bool(const boost::filesystem::path& path)> passOver;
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
    /// Whether -r walks path as a tree: a directory, or a Thunderbird folder's file whose
    /// subfolders stand beside it ("Archives" and "Archives.sbd/").
    static bool isTree(const boost::filesystem::path& path);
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

    /// Walks the tree at root, a directory, a bundle or a folder's file with its subfolders, in
    /// the order of the names (a folder's mailbox and its subfolders together); the mailbox of
    /// a bundle or of a folder's file goes into the folder that the walk starts in. Fails when a
    /// directory cannot be listed or a file cannot be read.
    static void walk(const boost::filesystem::path& root, const Visitor& visitor);
    /// How many mailboxes a walk of bundle finds below its own, each opened through open: the
    /// ones that only -r splits.
    static std::size_t nestedMailboxes(const boost::filesystem::path& bundle,
                                       const decltype(Visitor::open)& open);
    /// Walks the entries of archive in their order, as the same layouts in an archive. An
    /// entry whose name is absolute or holds "..", a link, an entry below one, and one that is
    /// no file or directory are refused with a warning; one whose name cannot be read is
    /// lost, by its number. Fails when the archive is damaged.
    static void walkArchive(Archive& archive, const Visitor& visitor);
};
