#include "mail/FolderTree.h"

#include "mail/Ascii.h"
#include "mail/NameForm.h"
#include "platform/Fatal.h"
#include "platform/FileSystem.h"
#include "platform/OutputFile.h"
#include "platform/ShownName.h"

namespace {

constexpr int folderNumberWidth = 4;

bool isUtf8Continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// The bytes that Windows holds in no name.
bool isForbiddenOnWindows(char byte) {
    return static_cast<unsigned char>(byte) < 0x20 ||
           std::string_view("<>:\"/\\|?*").find(byte) != std::string_view::npos;
}

// name with the case of every ASCII letter swapped; name itself when it has none.
std::string swappedCase(const std::string& name) {
    std::string swapped = name;
    for (char& byte : swapped) {
        if (byte >= 'a' && byte <= 'z') byte = static_cast<char>(byte - 'a' + 'A');
        else if (byte >= 'A' && byte <= 'Z') byte = static_cast<char>(byte - 'A' + 'a');
    }
    return swapped;
}

}  // namespace

std::string FolderTree::numbered(const std::string& name, long number) {
    const std::string digits = Naming::numbered(number, folderNumberWidth);
    if (!Directory::isReserved(name)) return name + digits;
    // A device name stays one whatever follows its first dot.
    const std::size_t dot = std::min(name.find('.'), name.size());
    return name.substr(0, dot) + digits + name.substr(dot);
}

std::string FolderTree::comparable(const std::string& name) const {
    if (foldsCase_.value_or(false)) return Ascii::lower(comparableName(name));
    return comparableName(name);
}

bool FolderTree::endsLikeMessageFile(const std::string& name) const {
    return comparable(name.substr(name.size() - std::min(name.size(), Naming::suffix.size()))) ==
           Naming::suffix;
}

std::string FolderTree::legalName(const std::string& key) {
    std::string name;
    const bool windows = FileSystem::usesWindowsPathRules();
    bool inRun = false;
    for (const char byte : key) {
        const bool forbidden =
            byte == '/' || byte == '\0' || (windows && isForbiddenOnWindows(byte));
        if (forbidden && inRun) continue;
        inRun = forbidden;
        name += forbidden ? '_' : byte;
    }
    if (name.size() > longestName) {
        std::size_t size = longestName;
        while (size > 0 && isUtf8Continuation(name[size])) --size;
        name.resize(size);
    }
    // Windows drops trailing dots and blanks, which would make the name another one.
    if (windows) {
        const std::size_t kept = name.find_last_not_of(". ");
        if (kept != name.size() - 1) name = name.substr(0, kept + 1) + "_";
    }
    if (name.empty() || name == "." || name == "..") name = "_";
    return name;
}

FolderTree::FolderTree(Directory& outputDir) {
    root_.folder = std::make_shared<Folder>();
    root_.folder->directory = &outputDir;
    path_.push_back(&root_);
}

void FolderTree::enter(const std::string& key, bool holdsMailbox) {
    path_.push_back(&child(*path_.back(), key, holdsMailbox));
}

FolderTree::Node& FolderTree::child(Node& parent, const std::string& key, bool holdsMailbox) {
    auto claim = parent.subfolders.find(key);
    if (claim == parent.subfolders.end() || (holdsMailbox && claim->second.holdsMailbox)) {
        // A second mailbox of one key gets a folder of its own, under a key of the tree's.
        const std::size_t second = claim == parent.subfolders.end() ? 0 : ++parent.unnamed;
        const std::string own = second == 0 ? key : key + '\0' + std::to_string(second);
        claim = parent.subfolders.emplace(own, Claim{key, {}, false, nullptr, second}).first;
    }
    Claim& found = claim->second;
    found.holdsMailbox = found.holdsMailbox || holdsMailbox;
    if (!found.node) {
        found.node = std::make_unique<Node>();
        found.node->claim = &found;
    }
    return *found.node;
}

void FolderTree::leave(bool again) {
    Node* node = path_.back();
    path_.pop_back();
    if (node->pinned) return;
    // Its directory is opened again when needed: a wide tree holds no descriptor per folder.
    node->folder.reset();
    // A second mailbox's folder keeps only its name taken: many of one key cost no memory.
    if (const std::size_t second = node->claim->second; second > 0) {
        path_.back()->subfolders.erase(node->claim->key + '\0' + std::to_string(second));
    } else if (!again || (node->subfolders.empty() && node->taken.empty())) {
        // A folder that knows no subfolder is made anew when entered again: a store of many
        // mailboxes side by side keeps only their names.
        node->claim->node.reset();
    }
}

std::shared_ptr<Naming> FolderTree::currentNaming() {
    // Checked before any folder is made: a deeper one would hold a path and a descriptor for
    // every level above it.
    if (path_.size() - 1 > deepest) {
        throw Failure("Could not create directory: folders are made at most " +
                      std::to_string(deepest) + " deep below " +
                      ShownName::of(FileSystem::nativeText(root_.folder->directory->path())));
    }
    for (std::size_t index = 1; index < path_.size(); ++index) {
        if (!path_[index]->folder) open(*path_[index - 1], *path_[index]);
    }
    const std::shared_ptr<Folder> folder = path_.back()->folder;
    if (!folder->naming) folder->naming = std::make_unique<Naming>(*folder->directory);
    return std::shared_ptr<Naming>(folder, folder->naming.get());
}

std::shared_ptr<Naming> FolderTree::pinnedNaming(std::vector<std::string> keys) {
    // Parts past the deepest folder stay in its name, where "/" is mapped as in any.
    while (keys.size() > deepest) {
        keys[keys.size() - 2] += "/" + keys.back();
        keys.pop_back();
    }
    Node* node = &root_;
    for (const std::string& key : keys) {
        Node& next = child(*node, key, false);
        next.pinned = true;
        if (!next.folder) open(*node, next);
        node = &next;
    }
    const std::shared_ptr<Folder> folder = node->folder;
    if (!folder->naming) folder->naming = std::make_unique<Naming>(*folder->directory);
    return std::shared_ptr<Naming>(folder, folder->naming.get());
}

void FolderTree::open(Node& parent, Node& node) {
    Claim& claim = *node.claim;
    auto folder = std::make_shared<Folder>();
    folder->own = std::make_unique<Directory>();
    folder->directory = folder->own.get();
    Directory& parentDirectory = *parent.folder->directory;
    // The name decided before is the folder's again, whatever else took names since; taken
    // since, the key is numbered anew.
    if (!claim.name.empty()) {
        const Directory::Child child = folder->own->openChild(parentDirectory, claim.name);
        if (adopt(parent, node, folder, claim.name, child)) return;
        claim.name.clear();
    }
    const std::string base = legalName(claim.key);
    // Every number below the one kept is known to be of no use: many folders of one key cost
    // one try each. The unnumbered name alone is known from the names taken.
    const std::string stem = comparable(base);
    const auto kept = parent.nextNumber.find(stem);
    for (long number = kept == parent.nextNumber.end() ? 0 : kept->second; number <= lastNumber;
         ++number) {
        const std::string name = number == 0 ? base : numbered(base, number);
        if (parent.taken.contains(comparable(name)) || Directory::isReserved(name) ||
            (number == 0 && endsLikeMessageFile(name)))
            continue;
        const Directory::Child child = folder->own->openChild(parentDirectory, name);
        if (adopt(parent, node, folder, name, child)) {
            if (number > 0) parent.nextNumber[stem] = number + 1;
            return;
        }
    }
    throw Failure("Could not create directory: " +
                  ShownName::of(FileSystem::nativeText(parentDirectory.pathOf(base))) +
                  ": every number up to " +
                  std::to_string(lastNumber) + " is taken");
}

// Makes the directory that openChild gave the node's folder; false when the name was taken.
bool FolderTree::adopt(Node& parent, Node& node, std::shared_ptr<Folder> folder,
                       const std::string& name, Directory::Child child) {
    Directory& parentDirectory = *parent.folder->directory;
    switch (child) {
        case Directory::Child::created:
            // It lies on its parent's file system, where how files are made is found out
            // once for the tree; and it holds no names yet to list.
            OutputFile::needsNameFirst(parentDirectory);
            parent.creationMethod = parentDirectory.creationMethod.load();
            folder->own->creationMethod = parent.creationMethod;
            node.creationMethod = parent.creationMethod;
            folder->naming = std::make_unique<Naming>(*folder->directory, Naming::Listing::empty);
            ++created_;
            [[fallthrough]];
        case Directory::Child::opened:
            // Opened again as the walk comes back, as in an archive's entries: found already.
            if (node.creationMethod != 0) folder->own->creationMethod = node.creationMethod;
            // The other case of a name is there too where the file system ignores case.
            if (!foldsCase_ && !Directory::ignoresCase() && swappedCase(name) != name)
                foldsCase_ = !parentDirectory.isFree(swappedCase(name));
            parent.taken.insert(comparable(name));
            node.claim->name = name;
            node.folder = std::move(folder);
            return true;
        case Directory::Child::taken:
            return false;
        case Directory::Child::failed:
            break;
    }
    throw Failure("Could not create directory: " +
                  ShownName::of(FileSystem::nativeText(folder->own->path())) + ": " +
                  folder->own->errorText());
}
