#include "input/MailStore.h"

#include <algorithm>
#include <array>
#include <optional>
#include <set>
#include <vector>

#include <boost/filesystem/directory.hpp>
#include <boost/filesystem/operations.hpp>

#include "input/Archive.h"
#include "input/HeldStart.h"
#include "mail/Ascii.h"
#include "platform/Fatal.h"
#include "platform/FileSystem.h"
#include "platform/ShownName.h"

namespace {

namespace fs = boost::filesystem;

// What an entry of a store directory is to the walk.
enum class Kind { mailbox, bundle, folder, skipped };

// key is the folder's name and name the one on disk: "Inbox" and "Inbox.sbd" share the key
// "Inbox", which is how a mailbox and its subfolders meet in one folder.
struct Entry {
    std::string key;
    std::string name;
    Kind kind;
    // Why a skipped entry is skipped.
    std::string warning;
};

std::string native(const fs::path& path) { return FileSystem::nativeText(path); }

// The name must be longer than the suffix, so a file called just ".mbox" does not match and
// removing a suffix cannot leave an empty name.
bool endsWithIgnoringCase(std::string_view name, std::string_view suffix) {
    return name.size() > suffix.size() &&
           Ascii::equalIgnoringCase(name.substr(name.size() - suffix.size()), suffix);
}

std::string_view withoutSuffix(std::string_view name, std::string_view suffix) {
    return endsWithIgnoringCase(name, suffix) ? name.substr(0, name.size() - suffix.size()) : name;
}

// The files that Thunderbird and Apple Mail keep beside their mailboxes: indexes, settings,
// address books, logs. They are no mail, and no warning is worth their number.
bool isMailProgramFile(std::string_view name) {
    // The last extension decides: "Inbox.mbox.log" is passed over, "log.mbox" is not. A name
    // without a dot, such as "Inbox", is a possible mailbox.
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    static const std::array<std::string_view, 19> extensions = {
        "msf",    "dat",        "json",       "html",           "htm",
        "sqlite", "sqlite-wal", "sqlite-shm", "sqlite-journal", "js",
        "ini",    "mab",        "lock",       "jsonlz4",        "mozlz4",
        "baklz4", "log",        "rdf",        "plist"};
    const std::string extension = Ascii::lower(name.substr(dot + 1));
    return std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
}

// Looks at the path itself, so a link to a directory is none; a path that cannot be looked up is
// none either.
bool isDirectoryAt(const fs::path& path) {
    boost::system::error_code error;
    return fs::is_directory(fs::symlink_status(path, error));
}

// Thunderbird can keep a folder as a maildir instead of a mailbox.
bool isMaildir(const fs::path& directory) {
    return isDirectoryAt(directory / "cur") && isDirectoryAt(directory / "new");
}

Entry skippedEntry(const std::string& name, const std::string& warning, const fs::path& path) {
    return {name, name, Kind::skipped, warning + ", skipped: " + ShownName::of(native(path))};
}

// The entries of directory that the walk takes or warns of, in their order.
std::vector<Entry> entriesOf(const fs::path& directory, bool inBundle,
                             const MailStore::Visitor& visitor) {
    std::vector<Entry> entries;
    boost::system::error_code error;
    fs::directory_iterator entry(directory, error);
    for (; !error && entry != fs::directory_iterator(); entry.increment(error)) {
        const fs::path path = entry->path();
        const std::string name = path.filename().string();
        if (name.starts_with('.')) continue;
        const fs::file_status status = entry->symlink_status(error);
        if (error) break;
        if (fs::is_symlink(status)) {
            entries.push_back(skippedEntry(name, "link not followed", path));
        } else if (fs::is_directory(status)) {
            if (visitor.passOver(path)) continue;
            if (MailStore::isBundle(path)) {
                entries.push_back(
                    {std::string(withoutSuffix(name, ".mbox")), name, Kind::bundle, {}});
            } else if (isMaildir(path)) {
                entries.push_back(skippedEntry(name, "maildir folder, not a mailbox", path));
            } else {
                entries.push_back(
                    {std::string(withoutSuffix(name, ".sbd")), name, Kind::folder, {}});
            }
        } else if (fs::is_regular_file(status)) {
            if (inBundle || isMailProgramFile(name)) continue;
            entries.push_back({MailStore::mailboxKey(name), name, Kind::mailbox, {}});
        } else {
            entries.push_back(skippedEntry(name, "not a mailbox", path));
        }
    }
    if (error)
        throw Failure("Could not read directory " + ShownName::of(native(directory)) + ": " +
                      error.message());
    // A folder's mailbox and its subfolders side by side, whatever their names' other bytes.
    std::sort(entries.begin(), entries.end(), [](const Entry& left, const Entry& right) {
        return std::tie(left.key, left.name) < std::tie(right.key, right.name);
    });
    return entries;
}

// Opens the mailbox at path; nothing, after a warning, when it holds no mail.
std::optional<Mailbox> mailboxAt(const fs::path& path, const MailStore::Visitor& visitor) {
    std::string refusal = "not a mailbox";
    std::optional<Mailbox> mailbox = visitor.open(path, refusal);
    if (mailbox && MailStore::holdsMail(*mailbox)) return mailbox;
    if (refusal.empty()) return std::nullopt;
    visitor.skip(refusal + ", skipped: " + ShownName::of(native(path)));
    return std::nullopt;
}

// For the root "Mail", "Mail/Inbox.sbd/Work" becomes "Inbox.sbd/Work". This works on the text of
// the paths alone, without touching the disk.
std::string placeOf(const fs::path& path, const fs::path& root) {
    return native(path.lexically_relative(root));
}

void walkDirectory(const fs::path& directory, bool inBundle, const fs::path& root,
                   const MailStore::Visitor& visitor) {
    const std::vector<Entry> entries = entriesOf(directory, inBundle, visitor);
    for (auto entry = entries.begin(); entry != entries.end(); ++entry) {
        const fs::path path = directory / entry->name;
        if (entry->kind == Kind::skipped) {
            visitor.skip(entry->warning);
            continue;
        }
        // Whether a file holds mail is told in its turn: one that cannot be read ends the run
        // after the mailboxes before it.
        const fs::path file = entry->kind == Kind::bundle ? MailStore::bundleMailbox(path) : path;
        std::optional<Mailbox> mailbox;
        if (entry->kind != Kind::folder && !(mailbox = mailboxAt(file, visitor))) continue;
        visitor.enter(entry->key, entry->kind != Kind::folder);
        switch (entry->kind) {
            case Kind::mailbox:
                visitor.mailbox(std::move(*mailbox), placeOf(file, root));
                break;
            case Kind::bundle:
                visitor.mailbox(std::move(*mailbox), placeOf(file, root));
                walkDirectory(path, true, root, visitor);
                break;
            case Kind::folder:
                walkDirectory(path, false, root, visitor);
                break;
            case Kind::skipped:
                break;
        }
        visitor.leave(entry + 1 != entries.end() && (entry + 1)->key == entry->key);
    }
}

// An archive's path taken apart at its "/": no empty elements, no ".".
std::vector<std::string> elementsOf(std::string_view path) {
    std::vector<std::string> elements;
    while (!path.empty()) {
        // Without a further "/", the rest is the last element. "Mail//./Inbox/" gives "Mail" and
        // "Inbox"; ".." is kept, as refusal() deals with it.
        const std::size_t end = std::min(path.find('/'), path.size());
        const std::string_view element = path.substr(0, end);
        if (!element.empty() && element != ".") elements.emplace_back(element);
        path.remove_prefix(std::min(end + 1, path.size()));
    }
    return elements;
}

bool isSeparator(char byte) { return byte == '/' || byte == '\\'; }

// A drive only with a separator after it: "Q:Inbox" and "1:1 chats" are names, whose colon
// the folders' naming maps where the system holds none.
bool isAbsolute(std::string_view path) {
    if (!path.empty() && isSeparator(path[0])) return true;
    const char drive = Ascii::lower(path.empty() ? '\0' : path[0]);
    return path.size() >= 3 && drive >= 'a' && drive <= 'z' && path[1] == ':' &&
           isSeparator(path[2]);
}

// Why an archive's entry is refused, before anything else is looked at; empty when it is not.
// Both separators count here: an archive made on Windows may use either.
std::string refusal(const std::string& path) {
    if (isAbsolute(path)) return "absolute name in the archive";
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find_first_of("/\\", start), path.size());
        if (path.compare(start, end - start, "..") == 0) return "name with \"..\" in the archive";
        start = end + 1;
    }
    return {};
}

// Hidden files, and the metadata that macOS puts into the zips it makes.
bool isHiddenInArchive(const std::vector<std::string>& elements) {
    // One such element anywhere hides everything below it, not just the entry itself.
    return std::any_of(elements.begin(), elements.end(), [](const std::string& element) {
        return element.starts_with('.') || element == "__MACOSX";
    });
}

// The folders of a maildir, which hold a message in each file.
bool isMaildirPart(const std::string& directory) {
    return directory == "cur" || directory == "new" || directory == "tmp";
}

// Where Thunderbird keeps the subfolders of the folder whose file is at path.
fs::path subfoldersOf(const fs::path& path) {
    fs::path subfolders = path;
    return subfolders += ".sbd";
}

// ".sbd" goes first, so "Work.mbox.sbd" becomes "Work", while "Work.sbd.mbox" keeps its ".sbd".
std::string folderKey(const std::string& directory) {
    return std::string(withoutSuffix(withoutSuffix(directory, ".sbd"), ".mbox"));
}

}  // namespace

bool MailStore::isStore(const fs::path& path) {
    std::error_code error;
    return FileSystem::isDirectory(path, error);
}

bool MailStore::isTree(const fs::path& path) {
    boost::system::error_code error;
    return isStore(path) ||
           (fs::is_regular_file(fs::status(path, error)) && isDirectoryAt(subfoldersOf(path)));
}

// A link named "mbox" makes no bundle. As the file can exist only inside a directory, path need
// not be known to be one.
bool MailStore::isBundle(const fs::path& directory) {
    boost::system::error_code error;
    return endsWithIgnoringCase(directory.filename().string(), ".mbox") &&
           fs::is_regular_file(fs::symlink_status(bundleMailbox(directory), error));
}

// At most one compression extension is removed, then one mailbox extension: "Inbox.mbox.gz"
// becomes "Inbox", but "Inbox.gz.xz" becomes "Inbox.gz".
std::string MailStore::mailboxKey(std::string_view name) {
    for (const std::string_view compressed : {".gz", ".bz2", ".xz", ".zst"}) {
        if (endsWithIgnoringCase(name, compressed)) {
            name = withoutSuffix(name, compressed);
            break;
        }
    }
    for (const std::string_view mailbox : {".mbox", ".mbx"}) {
        if (endsWithIgnoringCase(name, mailbox)) return std::string(withoutSuffix(name, mailbox));
    }
    return std::string(name);
}

// Must run before anything reads from the source, as it judges the next bytes. An empty start also
// results when the first read fails; that counts as mail here, and the error appears when the
// mailbox is read.
bool MailStore::holdsMail(Mailbox& mailbox) {
    constexpr std::string_view separator = "From ";
    auto held = std::make_unique<HeldStart>(std::move(mailbox.source));
    const std::string_view start = held->peek(separator.size());
    const bool mail = start.empty() || start.starts_with(separator);
    mailbox.source = std::move(held);
    return mail;
}

void MailStore::walk(const fs::path& root, const Visitor& visitor) {
    if (isBundle(root)) {
        if (std::optional<Mailbox> mailbox = mailboxAt(bundleMailbox(root), visitor))
            visitor.mailbox(std::move(*mailbox), placeOf(bundleMailbox(root), root));
        walkDirectory(root, true, root, visitor);
    } else if (!isStore(root)) {
        // A folder's file: places are named from the directory that holds it and its subfolders.
        const fs::path base = root.parent_path();
        if (std::optional<Mailbox> mailbox = mailboxAt(root, visitor))
            visitor.mailbox(std::move(*mailbox), placeOf(root, base));
        walkDirectory(subfoldersOf(root), false, base, visitor);
    } else {
        walkDirectory(root, false, root, visitor);
    }
}

std::size_t MailStore::nestedMailboxes(const fs::path& bundle, const decltype(Visitor::open)& open) {
    std::size_t found = 0;
    Visitor counter;
    counter.enter = [](const std::string&, bool) {};
    counter.leave = [](bool) {};
    counter.open = open;
    counter.passOver = [](const fs::path&) { return false; };
    counter.mailbox = [&](Mailbox, const std::string&) { ++found; };
    counter.skip = [](const std::string&) {};
    counter.lose = [](const std::string&) {};
    walkDirectory(bundle, true, bundle, counter);
    return found;
}

void MailStore::walkArchive(Archive& archive, const Visitor& visitor) {
    // Links met so far: what stands below one is refused too.
    std::set<std::string> links;
    std::set<std::string> maildirs;
    Archive::Entry entry;
    while (archive.next(entry)) {
        if (entry.path.empty()) {
            visitor.lose("name that cannot be read in the archive, skipped: " +
                         ShownName::of(FileSystem::nativeText(fs::path(archive.name()))) +
                         ", entry " +
                         std::to_string(entry.number));
            continue;
        }
        const std::string shown =
            FileSystem::nativeText(fs::path(archive.name() + "/" + entry.path));
        const std::vector<std::string> elements = elementsOf(entry.path);
        if (elements.empty()) continue;
        std::string refused = refusal(entry.path);
        std::string prefix;
        for (std::size_t index = 0; refused.empty() && index + 1 < elements.size(); ++index) {
            prefix += (index > 0 ? "/" : "") + elements[index];
            if (links.contains(prefix)) refused = "below a link in the archive";
        }
        if (refused.empty() && entry.kind == Archive::Kind::link) {
            links.insert(prefix + (prefix.empty() ? "" : "/") + elements.back());
            refused = "link in the archive";
        }
        if (refused.empty() && entry.kind == Archive::Kind::other) refused = "not a file";
        if (!refused.empty()) {
            visitor.skip(refused + ", skipped: " + ShownName::of(shown));
            continue;
        }
        if (entry.kind == Archive::Kind::directory || isHiddenInArchive(elements)) continue;
        const std::string& name = elements.back();
        const bool inBundle =
            elements.size() >= 2 && endsWithIgnoringCase(elements[elements.size() - 2], ".mbox");
        const bool isBundleMailbox = inBundle && name == bundleMailboxName;
        if (!isBundleMailbox &&
            (isMailProgramFile(name) || (inBundle && name == "table_of_contents")))
            continue;
        Mailbox mailbox{shown, uncompressed(archive.data())};
        if (!holdsMail(mailbox)) {
            // A maildir's message files: one warning for the maildir, not one for each.
            if (elements.size() >= 2 && isMaildirPart(elements[elements.size() - 2])) {
                std::string maildir;
                for (std::size_t index = 0; index + 2 < elements.size(); ++index)
                    maildir += (index > 0 ? "/" : "") + elements[index];
                if (maildirs.insert(maildir).second) {
                    visitor.skip("maildir folder, not a mailbox, skipped: " +
                                 ShownName::of(native(fs::path(archive.name() + "/" + maildir))));
                }
            } else {
                visitor.skip("not a mailbox, skipped: " + ShownName::of(shown));
            }
            continue;
        }
        std::vector<std::string> keys;
        for (std::size_t index = 0; index + 1 < elements.size(); ++index)
            keys.push_back(folderKey(elements[index]));
        if (!isBundleMailbox) keys.push_back(mailboxKey(name));
        for (std::size_t index = 0; index < keys.size(); ++index)
            visitor.enter(keys[index], index + 1 == keys.size());
        visitor.mailbox(std::move(mailbox), entry.path);
        // The entries come in any order: every folder may be entered again.
        for (std::size_t index = 0; index < keys.size(); ++index) visitor.leave(true);
    }
}
