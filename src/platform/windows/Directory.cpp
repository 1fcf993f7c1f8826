#include "platform/Directory.h"

#include "platform/windows/Win32.h"

namespace {

HANDLE handleOf(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

Directory::~Directory() {
    if (handle_ != -1) ::CloseHandle(handleOf(handle_));
}

// Held without FILE_SHARE_DELETE for the whole run, so that the directory cannot be renamed,
// removed or replaced while the files go into it.
bool Directory::open(const boost::filesystem::path& path) {
    path_ = path;
    const HANDLE handle = ::CreateFileW(extendedPath(path).c_str(), FILE_LIST_DIRECTORY,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error_ = lastError();
        return false;
    }
    handle_ = reinterpret_cast<std::intptr_t>(handle);
    return true;
}

// A link or junction is opened as itself, and so found to be no directory of the tree's own.
Directory::Child Directory::openChild(const Directory& parent, const std::string& name) {
    path_ = parent.pathOf(name);
    const std::wstring path = extendedPath(path_);
    const bool created = ::CreateDirectoryW(path.c_str(), nullptr);
    if (!created && ::GetLastError() != ERROR_ALREADY_EXISTS) {
        error_ = lastError();
        return Child::failed;
    }
    const HANDLE handle = ::CreateFileW(
        path.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error_ = lastError();
        return Child::failed;
    }
    BY_HANDLE_FILE_INFORMATION information;
    if (!::GetFileInformationByHandle(handle, &information)) {
        error_ = lastError();
        ::CloseHandle(handle);
        return Child::failed;
    }
    const DWORD attributes = information.dwFileAttributes;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        ::CloseHandle(handle);
        return Child::taken;
    }
    handle_ = reinterpret_cast<std::intptr_t>(handle);
    return created ? Child::created : Child::opened;
}

// Windows takes the name before the first dot, without trailing blanks, for a device: "CON",
// "nul.txt", "aux .2019"; COM and LPT also with a superscript one, two or three.
bool Directory::isReserved(const std::string& name) {
    std::string base = name.substr(0, name.find('.'));
    base.erase(base.find_last_not_of(' ') + 1);
    for (char& character : base) {
        if (character >= 'a' && character <= 'z')
            character = static_cast<char>(character - 'a' + 'A');
    }
    if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL") return true;
    if (!base.starts_with("COM") && !base.starts_with("LPT")) return false;
    const std::string_view number = std::string_view(base).substr(3);
    return (number.size() == 1 && number[0] >= '1' && number[0] <= '9') || number == "\xc2\xb9" ||
           number == "\xc2\xb2" || number == "\xc2\xb3";
}

// The names that this program gives are ASCII letters, digits and "_": for them, comparing
// without ASCII case is what every Windows file system does.
bool Directory::ignoresCase() { return true; }

// The same volume and the same file index: the same directory, whatever its path.
bool Directory::isAt(const boost::filesystem::path& path) const {
    const HANDLE other = ::CreateFileW(
        extendedPath(path).c_str(), FILE_READ_ATTRIBUTES,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (other == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION own, found;
    const bool same = ::GetFileInformationByHandle(handleOf(handle_), &own) &&
                      ::GetFileInformationByHandle(other, &found) &&
                      own.dwVolumeSerialNumber == found.dwVolumeSerialNumber &&
                      own.nFileIndexHigh == found.nFileIndexHigh &&
                      own.nFileIndexLow == found.nFileIndexLow;
    ::CloseHandle(other);
    return same;
}

// A name whose attributes cannot be read for another reason than its absence counts as taken.
bool Directory::isFree(const std::string& name) const {
    if (::GetFileAttributesW(extendedPath(pathOf(name)).c_str()) != INVALID_FILE_ATTRIBUTES)
        return false;
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool Directory::listEntries(const std::function<bool(std::string_view)>& take) const {
    WIN32_FIND_DATAW entry;
    const HANDLE search =
        ::FindFirstFileExW(extendedPath(path_ / "*").c_str(), FindExInfoBasic, &entry,
                           FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) return false;
    bool going = true;
    while (going && take(toUtf8(entry.cFileName))) going = ::FindNextFileW(search, &entry);
    const bool complete = !going ? ::GetLastError() == ERROR_NO_MORE_FILES : true;
    ::FindClose(search);
    return complete;
}

Directory::Copy Directory::linkFile(const std::string& name, const Directory& target,
                                    const std::string& targetName, std::error_code& error) const {
    if (::CreateHardLinkW(extendedPath(target.pathOf(targetName)).c_str(),
                          extendedPath(pathOf(name)).c_str(), nullptr))
        return Copy::made;
    const DWORD reason = ::GetLastError();
    if (reason == ERROR_ALREADY_EXISTS || reason == ERROR_FILE_EXISTS) return Copy::taken;
    // FAT and exFAT, some network shares, and links between two volumes.
    if (reason == ERROR_INVALID_FUNCTION || reason == ERROR_NOT_SUPPORTED ||
        reason == ERROR_NOT_SAME_DEVICE || reason == ERROR_TOO_MANY_LINKS ||
        reason == ERROR_CALL_NOT_IMPLEMENTED)
        return Copy::noLinks;
    error = windowsError(reason);
    return Copy::failed;
}

// CopyFileW keeps the modification time, and fails before it creates anything where the name
// is taken: any other failure leaves at most what it copied itself.
Directory::Copy Directory::copyFile(const std::string& name, const Directory& target,
                                    const std::string& targetName, std::error_code& error) const {
    const std::wstring targetPath = extendedPath(target.pathOf(targetName));
    if (::CopyFileW(extendedPath(pathOf(name)).c_str(), targetPath.c_str(), TRUE))
        return Copy::made;
    const DWORD reason = ::GetLastError();
    if (reason == ERROR_FILE_EXISTS || reason == ERROR_ALREADY_EXISTS) return Copy::taken;
    ::DeleteFileW(targetPath.c_str());
    error = windowsError(reason);
    return Copy::failed;
}
