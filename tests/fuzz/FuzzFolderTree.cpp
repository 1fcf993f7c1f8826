// Whatever keys a mail store's folders have, and in whatever order the walk enters and leaves
// them, the tree makes each folder below the output directory, under a name that is neither "."
// nor "..", and two keys entered with a mailbox each never share one.
// The input is a list of steps: 'e' or 'm' and a key up to a NUL byte (enter, with a mailbox
// for 'm'), 'l' or 'L' (leave, to come again for 'L'), 'n' (the current folder's naming).
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <boost/filesystem/operations.hpp>

#include "mail/FolderTree.h"
#include "platform/Directory.h"
#include "platform/Fatal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const boost::filesystem::path work = [] {
        char templ[] = "/tmp/fuzz-folders-XXXXXX";
        if (mkdtemp(templ) == nullptr) std::abort();
        return boost::filesystem::path(templ);
    }();
    const boost::filesystem::path outputDir = work / "out";
    boost::filesystem::create_directory(outputDir);
    Directory directory;
    if (!directory.open(outputDir)) std::abort();
    {
        FolderTree tree(directory);
        std::string_view steps(reinterpret_cast<const char*>(data), size);
        std::size_t depth = 0;
        // The directories that mailboxes got, by the path of folders that leads to them.
        std::set<std::string> mailboxFolders;
        // The folders entered, each as the keys that lead to it, and those left for good.
        std::vector<std::string> path;
        std::string at;
        std::set<std::string> done;
        try {
            while (!steps.empty() && depth < 64) {
                const char step = steps.front();
                steps.remove_prefix(1);
                if (step == 'e' || step == 'm') {
                    const std::size_t end = std::min(steps.find('\0'), steps.size());
                    const std::string key(steps.substr(0, end));
                    steps.remove_prefix(std::min(end + 1, steps.size()));
                    // A folder left for good is not entered again, as the walk promises.
                    const std::string place = at + '/' + key;
                    if (key.empty() || done.contains(place)) continue;
                    tree.enter(key, step == 'm');
                    ++depth;
                    path.push_back(place);
                    at = place;
                    if (step == 'm') {
                        const auto naming = tree.currentNaming();
                        const std::string folder =
                            boost::filesystem::canonical(naming->directory().path()).string();
                        if (!mailboxFolders.insert(folder).second) std::abort();
                    }
                } else if ((step == 'l' || step == 'L') && depth > 0) {
                    tree.leave(step == 'L');
                    --depth;
                    if (step == 'l') done.insert(path.back());
                    path.pop_back();
                    at = path.empty() ? std::string() : path.back();
                } else if (step == 'n') {
                    tree.currentNaming();
                }
            }
        } catch (const Failure&) {
        }
        while (depth-- > 0) tree.leave(false);
    }
    for (boost::filesystem::recursive_directory_iterator walk(outputDir), end; walk != end;
         ++walk) {
        if (!boost::filesystem::is_directory(walk->symlink_status())) std::abort();
        const std::string name = walk->path().filename().string();
        if (name.empty() || name == "." || name == "..") std::abort();
    }
    for (const auto& entry : boost::filesystem::directory_iterator(work))
        if (entry.path() != outputDir) std::abort();
    boost::filesystem::remove_all(outputDir);
    return 0;
}
