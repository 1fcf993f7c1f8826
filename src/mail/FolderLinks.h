#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "mail/Naming.h"
#include "platform/Directory.h"

/// The other folders of a message that goes to several (one for each of its Gmail labels): a
/// name in each, decided in mailbox order with the file's own, and, once the file has its own
/// name, a second name for it in each of them: a hard link, the same file; or a copy where the
/// file system has no hard links.
class FolderLinks {
public:
    /// Adds a folder, by the naming of its files.
    void add(std::shared_ptr<Naming> naming) { links_.push_back({std::move(naming), {}}); }
    bool empty() const { return links_.empty(); }
    /// Decides the file's name in every folder, after its sanitized subject and prefix, as the
    /// naming of each decides names, cut and numbered as shape says.
    void decide(const std::string& subject, const std::string& prefix,
                const Naming::Shape& shape = Naming::Shape());
    /// As decide(), but a taken name whose file holds the message's bytes (holdsIn, asked with
    /// each folder's directory) is the message's: that folder has its link already.
    void decideOrFind(const std::string& subject, const std::string& prefix,
                      const Naming::Shape& shape,
                      const std::function<bool(const Directory&, const std::string&)>& holdsIn);
    /// Gives the file at path, complete and named, its names in the other folders; a name
    /// taken meanwhile moves on to the next free one. Sets copied when the file system made it
    /// copy. Fails with "Could not open file " and the reason.
    void make(const boost::filesystem::path& path, Directory& directory,
              const std::string& subject, const std::string& prefix, std::atomic<bool>& copied,
              const Naming::Shape& shape = Naming::Shape());

private:
    struct Link {
        std::shared_ptr<Naming> naming;
        boost::filesystem::path path;
        // Whether the folder holds the file already, found there by decideOrFind().
        bool there = false;
    };
    std::vector<Link> links_;
};
