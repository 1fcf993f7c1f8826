/*
 * Gives one message file its names in further folders, in two steps that share links_. decide() or
 * decideOrFind() first stores a path in each link; make() then starts from those paths, so one of
 * the two has to run before it.
 */
#include "mail/FolderLinks.h"

#include "mail/MessageFile.h"
#include "platform/Fatal.h"

void FolderLinks::decide(const std::string& subject, const std::string& prefix,
                         const Naming::Shape& shape) {
    for (Link& link : links_) link.path = link.naming->next(subject, prefix, shape);
}

void FolderLinks::decideOrFind(
    const std::string& subject, const std::string& prefix, const Naming::Shape& shape,
    const std::function<bool(const Directory&, const std::string&)>& holdsIn) {
    for (Link& link : links_) {
        Naming& naming = *link.naming;
        const Naming::Found found = naming.chooseOrFind(
            subject, prefix, shape,
            [&](const std::string& name) { return holdsIn(naming.directory(), name); });
        link.path = naming.directory().pathOf(Naming::fileName(found.baseName));
        // Written for found and new names alike, so that no earlier message's answer survives;
        // true makes make() skip this folder.
        link.there = found.there;
    }
}

void FolderLinks::make(const boost::filesystem::path& path, Directory& directory,
                       const std::string& subject, const std::string& prefix,
                       std::atomic<bool>& copied, const Naming::Shape& shape) {
    // Only the last part of path is used, looked up in directory, so the file has to lie directly
    // there.
    const std::string name = path.filename().string();
    for (Link& link : links_) {
        if (link.there) continue;
        Directory& target = link.naming->directory();
        link.path = link.naming->settle(
            std::move(link.path), subject, prefix, shape,
            [&](const boost::filesystem::path& linkPath) {
                std::error_code error;
                const std::string linkName = linkPath.filename().string();
                // Starting as noLinks sends a run with copied set straight to the copy below. With
                // three folders and no hard links, the first tries a link and copies; the other
                // two only copy.
                Directory::Copy made = Directory::Copy::noLinks;
                // Once one link failed for want of links, the others are not tried.
                if (!copied) made = directory.linkFile(name, target, linkName, error);
                if (made == Directory::Copy::noLinks) {
                    copied = true;
                    made = directory.copyFile(name, target, linkName, error);
                }
                // Covers a failed link and a failed copy; links made in earlier folders stay.
                if (made == Directory::Copy::failed)
                    throw Failure(MessageFile::openingFailure(linkPath, error.message()));
                // False, for a taken name, has settle() go on to another.
                return made != Directory::Copy::taken;
            });
    }
}
