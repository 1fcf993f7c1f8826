#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "mail/Naming.h"
#include "platform/Directory.h"

/// The folders below the output directory that mirror a mail store, one for each folder of
/// the store, created as the walk needs them and never anywhere but below the output
/// directory: each is created and opened in its parent's directory, by its name alone, and
/// something other than a directory in its place is never followed or written through.
///
/// A folder's name is its key from the store, mapped to a name the platform can hold; two
/// folders whose names fall together, a name that something else holds and a name that
/// ends in ".eml" (a message file's) get numbers instead, as message files do. What the tree
/// knows of a folder's subfolders is kept while the folder may be entered again. Whether the
/// output directory's file system tells names apart by case is found out from the first folder
/// whose name has a letter, as the platform does not say it on every system.
class FolderTree {
public:
    /// A folder of the tree: its directory, and how its message files are named.
    struct Folder {
        /// The directory opened for the folder, or the output directory itself.
        std::unique_ptr<Directory> own;
        Directory* directory = nullptr;
        std::unique_ptr<Naming> naming;
    };

    /// The name the platform can hold for a folder key: the bytes it cannot hold in a name
    /// become "_" (each run of them one), and a long name is cut.
    static std::string legalName(const std::string& key);
    /// The longest folder name in bytes, before its number.
    static constexpr std::size_t longestName = 200;
    /// The most folders made one inside the other below the output directory.
    static constexpr std::size_t deepest = 128;
    /// The highest number a folder name takes; past it the folder cannot be made.
    static constexpr long lastNumber = 9'999'999;
    /// name with number in it, in the place where no name that the platform reserves comes
    /// out: at its end, or after the device name that it begins with ("aux.2019": "aux0001.2019").
    static std::string numbered(const std::string& name, long number);

    /// The tree below outputDir, which stays the caller's; the walk starts in it.
    explicit FolderTree(Directory& outputDir);

    /// Goes into the subfolder key of the current folder; with holdsMailbox, into one that no
    /// mailbox has given messages yet.
    void enter(const std::string& key, bool holdsMailbox);
    /// Goes back to the folder that the last enter came from; with again false, the folder
    /// left will not be entered again, and what is known of its subfolders is let go.
    void leave(bool again);
    /// The naming of the current folder's message files, with the folder kept as long as it
    /// is used; the folder and those above it are created now where they are still missing.
    /// Fails with "Could not create directory: " when the system refuses, when every number
    /// up to lastNumber is taken, or when the folder is more than deepest folders down.
    std::shared_ptr<Naming> currentNaming();
    /// The naming of the folder that keys name from the output directory down, wherever the
    /// walk is, created now where missing; it and those above it stay open for the run, so that
    /// every message of every mailbox is named there by one record; keys past the deepest
    /// folder are part of its name. Fails as currentNaming().
    std::shared_ptr<Naming> pinnedNaming(std::vector<std::string> keys);
    /// How many folders the tree has created so far.
    std::size_t created() const { return created_; }

private:
    struct Node;
    /// A subfolder's place in its parent: its name, decided once the parent is opened.
    struct Claim {
        std::string key;
        std::string name;
        bool holdsMailbox = false;
        std::unique_ptr<Node> node;
        /// For the folder of a second mailbox of one key, its number among them (its own key
        /// in the parent); such a folder is never entered again once left. 0 for the others.
        std::size_t second = 0;
    };
    /// A folder the walk has entered: its open directory while the walk is in it, and its
    /// subfolders.
    struct Node {
        Claim* claim = nullptr;
        std::shared_ptr<Folder> folder;
        std::map<std::string, Claim> subfolders;
        // The names of subfolders taken in this run, as the file system compares them.
        std::set<std::string> taken;
        // For each name as compared, the lowest number not yet found taken, reserved or used.
        std::map<std::string, long> nextNumber;
        std::size_t unnamed = 0;
        // Whether the folder stays open once the walk leaves it.
        bool pinned = false;
        // How files are made in its directory, once found: kept while the directory is closed.
        int creationMethod = 0;
    };

    void open(Node& parent, Node& node);
    static Node& child(Node& parent, const std::string& key, bool holdsMailbox);
    bool adopt(Node& parent, Node& node, std::shared_ptr<Folder> folder, const std::string& name,
               Directory::Child child);
    // The form in which two names are the same for the output directory's file system.
    std::string comparable(const std::string& name) const;
    bool endsLikeMessageFile(const std::string& name) const;

    // Whether the output directory's file system takes names that differ in the case of ASCII
    // letters for one; unknown until a folder with such a letter is made or met.
    std::optional<bool> foldsCase_;

    Node root_;
    // The folders from the output directory to the current one.
    std::vector<Node*> path_;
    std::size_t created_ = 0;
};
