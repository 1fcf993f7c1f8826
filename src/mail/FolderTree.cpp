#include "mail/FolderTree.h"

#include "mail/Mail.h"
#include "mail/TakenNames.h"
#include "platform/Fatal.h"
#include "platform/FileSystem.h"
#include "platform/OutputFile.h"

namespace {

constexpr int folderNumberWidth = 4;

bool isUtf8Continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// The bytes that Windows holds in no name.
bool isForbiddenOnWindows(char byte) {
    return static_cast<unsigned char>(byte) < 0x20 ||
           std::string_view("<>:\"/\\|?*").find(byte) != std::string_view::npos;
}

bool endsLikeMessageFile(const std::string& name) {
    return TakenNames::comparable(name.substr(
               name.size() - std::min(name.size(), Naming::suffix.size()))) == Naming::suffix;
}

}  // namespace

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
        const std::string own =
            claim == parent.subfolders.end() ? key : key + '\0' + std::to_string(++parent.unnamed);
        claim = parent.subfolders.emplace(own, Claim{key, {}, false, nullptr}).first;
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
    if (!again) node->claim->node.reset();
}

std::shared_ptr<Naming> FolderTree::currentNaming() {
    for (std::size_t index = 1; index < path_.size(); ++index) {
        if (!path_[index]->folder) open(*path_[index - 1], *path_[index]);
    }
    const std::shared_ptr<Folder> folder = path_.back()->folder;
    if (!folder->naming) folder->naming = std::make_unique<Naming>(*folder->directory);
    return std::shared_ptr<Naming>(folder, folder->naming.get());
}

std::shared_ptr<Naming> FolderTree::pinnedNaming(const std::vector<std::string>& keys) {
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
    std::string base = claim.name.empty() ? legalName(claim.key) : claim.name;
    for (int number = 0;; ++number) {
        std::string name = base;
        if (number > 0) name += Mail::toString(number, folderNumberWidth);
        // The name decided before is the folder's again, whatever else took names since.
        if (claim.name.empty() &&
            (parent.taken.contains(TakenNames::comparable(name)) || Directory::isReserved(name) ||
             (number == 0 && endsLikeMessageFile(name))))
            continue;
        switch (folder->own->openChild(parentDirectory, name)) {
            case Directory::Child::created:
                // It lies on its parent's file system, where how files are made is found out
                // once for the tree; and it holds no names yet to list.
                OutputFile::needsNameFirst(parentDirectory);
                folder->own->creationMethod = parentDirectory.creationMethod.load();
                folder->naming = std::make_unique<Naming>(*folder->directory, Naming::empty);
                [[fallthrough]];
            case Directory::Child::opened:
                parent.taken.insert(TakenNames::comparable(name));
                claim.name = name;
                node.folder = std::move(folder);
                return;
            case Directory::Child::taken:
                // A name decided before and taken since: the key is numbered anew.
                if (!claim.name.empty()) {
                    claim.name.clear();
                    base = legalName(claim.key);
                    number = -1;
                }
                continue;
            case Directory::Child::failed:
                throw Failure(
                    "Could not create directory: " + FileSystem::nativeText(folder->own->path()) +
                    ": " + folder->own->errorText());
        }
    }
}
