#include "support/TempDir.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include <boost/filesystem/directory.hpp>
#include <boost/filesystem/operations.hpp>

TempDir::TempDir() {
    path_ = boost::filesystem::temp_directory_path() /
            boost::filesystem::unique_path("mailcleave-%%%%-%%%%-%%%%");
    if (!boost::filesystem::create_directory(path_)) throw std::runtime_error("no temp directory");
}

// Every call takes an error code: a destructor must not throw, and newer Boost throws where
// older returned (on a link that loops, for one).
TempDir::~TempDir() {
    boost::system::error_code error;
    // Tests may leave directories without write permission behind.
    for (auto entry = boost::filesystem::recursive_directory_iterator(path_, error);
         !error && entry != boost::filesystem::recursive_directory_iterator();
         entry.increment(error)) {
        if (entry->symlink_status(error).type() == boost::filesystem::directory_file) {
            boost::filesystem::permissions(entry->path(), boost::filesystem::owner_all, error);
        }
    }
    boost::filesystem::permissions(path_, boost::filesystem::owner_all, error);
    boost::filesystem::remove_all(path_, error);
}

// In bulk: a character at a time is slow under the sanitizers, and tests read megabytes.
std::string readFile(const boost::filesystem::path& path) {
    std::ifstream in(path.string(), std::ios::binary | std::ios::ate);
    if (!in) return {};
    std::string content(static_cast<std::size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(content.data(), static_cast<std::streamsize>(content.size()));
    content.resize(static_cast<std::size_t>(in.gcount()));
    return content;
}

void writeFile(const boost::filesystem::path& path, const std::string& content) {
    std::ofstream out(path.string(), std::ios::binary | std::ios::trunc);
    out << content;
}

Files filesIn(const boost::filesystem::path& directory) {
    Files files;
    if (!boost::filesystem::exists(directory)) return files;
    for (const auto& entry : boost::filesystem::directory_iterator(directory))
        files[entry.path().filename().string()] = readFile(entry.path());
    return files;
}

std::string listDirectory(const boost::filesystem::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : boost::filesystem::directory_iterator(directory)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    std::string list;
    for (const std::string& name : names) list += (list.empty() ? "" : " ") + name;
    return list;
}
