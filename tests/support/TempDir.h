#pragma once

#include <map>
#include <string>

#include <boost/filesystem/path.hpp>

/// A fresh directory for one test, removed with everything in it afterwards.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const boost::filesystem::path& path() const { return path_; }
    /// path() joined with name.
    boost::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    boost::filesystem::path path_;
};

/// The whole content of the file at path.
std::string readFile(const boost::filesystem::path& path);
/// Creates or replaces the file at path with content.
void writeFile(const boost::filesystem::path& path, const std::string& content);
/// The files in a directory, by name, with their contents.
using Files = std::map<std::string, std::string>;
/// The files in directory; none when it does not exist.
Files filesIn(const boost::filesystem::path& directory);
/// The names of the entries in directory, sorted.
std::string listDirectory(const boost::filesystem::path& directory);
