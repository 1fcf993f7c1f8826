#include "platform/OutputFile.h"

#include <fcntl.h>
#include <io.h>
#include <process.h>

#include <atomic>
#include <cerrno>
#include <vector>

#include "platform/windows/Win32.h"

// Windows has no file without a name: the file is written under a temporary name of its own,
// which the system removes however the process ends, and given its name by an operation that
// never replaces.
namespace {

// The ways, best first; Directory::creationMethod holds the one found for the run's directory.
enum Method : int {
    unknown = 0,
    // Opened to be deleted on close, then hard-linked to its name: the temporary name goes
    // with the handle, at whatever moment the process ends, and the name appears complete.
    linked,
    // Without hard links (FAT, exFAT): marked for deletion right after its creation, renamed,
    // then unmarked. A kill in the instant between creating and marking leaves an empty file.
    marked,
    // The same, where the system renames no file whose deletion is pending: the mark is
    // cleared right before the rename.
    unmarkedToRename,
    // Where the system refuses the mark: a kill can leave the temporary file behind.
    unmarked,
};

HANDLE handleOf(int descriptor) { return reinterpret_cast<HANDLE>(::_get_osfhandle(descriptor)); }

std::string temporaryName() {
    static std::atomic<unsigned long> serial = 0;
    return ".mailcleave-incomplete-" + std::to_string(::_getpid()) + "-" + std::to_string(++serial);
}

bool markForDeletion(HANDLE file, bool deleted) {
    FILE_DISPOSITION_INFO disposition = {static_cast<BOOLEAN>(deleted)};
    return ::SetFileInformationByHandle(file, FileDispositionInfo, &disposition,
                                        sizeof disposition) != 0;
}

// Renames the open file; fails with ERROR_ALREADY_EXISTS instead of replacing.
bool rename(HANDLE file, const std::wstring& target) {
    std::vector<char> buffer(sizeof(FILE_RENAME_INFO) + target.size() * sizeof(wchar_t));
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = FALSE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
    target.copy(rename->FileName, target.size());
    return ::SetFileInformationByHandle(file, FileRenameInfo, rename,
                                        static_cast<DWORD>(buffer.size())) != 0;
}

bool isNameTaken(DWORD error) {
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS;
}

bool hasNoHardLinks(DWORD error) {
    return error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED ||
           error == ERROR_ACCESS_DENIED;
}

// A new temporary file in directory, of the kind the method asks for.
HANDLE createTemporary(const Directory& directory, const std::string& name, bool deleteOnClose) {
    const std::wstring path = extendedPath(directory.pathOf(name));
    if (deleteOnClose) {
        return ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE,
                             nullptr);
    }
    return ::CreateFileW(path.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

// Windows renames and links without replacing on every file system it writes.
bool OutputFile::needsNameFirst(Directory&) { return false; }

// The temporary name goes with the handle, however the process ends.
bool OutputFile::writesUnnamed(Directory&) { return true; }

bool OutputFile::create(Directory& directory) {
    directory_ = &directory;
    std::atomic<int>& method = directory.creationMethod;
    deletedOnClose_ = method == unknown || method == linked;
    for (;;) {
        writtenAs_ = temporaryName();
        const HANDLE file = createTemporary(directory, writtenAs_, deletedOnClose_);
        if (file != INVALID_HANDLE_VALUE) {
            if (!deletedOnClose_ && method != unmarked && !markForDeletion(file, true))
                method = unmarked;
            descriptor_ = ::_open_osfhandle(reinterpret_cast<intptr_t>(file), _O_BINARY);
            if (descriptor_ >= 0) return true;
            // The C runtime has no descriptor left: the handle goes, and with it the file.
            error_ = std::error_code(errno, std::generic_category());
            ::CloseHandle(file);
            if (!deletedOnClose_ && method == unmarked)
                ::DeleteFileW(extendedPath(directory.pathOf(writtenAs_)).c_str());
            writtenAs_.clear();
            return false;
        }
        const DWORD error = ::GetLastError();
        writtenAs_.clear();
        if (!isNameTaken(error)) {
            error_ = windowsError(error);
            return false;
        }
    }
}

OutputFile::Naming OutputFile::createNamed(Directory&, const std::string&) {
    return Naming::cannotName;
}

bool OutputFile::write(const Piece* pieces, std::size_t count) {
    for (std::size_t index = 0; index < count; ++index) {
        const char* data = pieces[index].data;
        std::size_t size = pieces[index].size;
        while (size > 0) {
            const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
            DWORD written = 0;
            if (!::WriteFile(handleOf(descriptor_), data, chunk, &written, nullptr)) {
                error_ = lastError();
                return false;
            }
            data += written;
            size -= written;
        }
    }
    return true;
}

// The first files find out whether the directory's file system has hard links. Where it has
// none, that file, which is deleted on close whatever happens, cannot keep its bytes: they
// are copied into a file of the kind that is renamed.
bool OutputFile::copyIntoRenamedKind() {
    const HANDLE from = handleOf(descriptor_);
    directory_->creationMethod = marked;
    OutputFile copy;
    if (!copy.create(*directory_) || ::SetFilePointer(from, 0, nullptr, FILE_BEGIN) != 0) {
        error_ = copy.error_ ? copy.error_ : lastError();
        return false;
    }
    std::vector<char> buffer(1 << 20);
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(from, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
            error_ = lastError();
            return false;
        }
        if (got == 0) break;
        const Piece piece = {buffer.data(), got};
        if (!copy.write(&piece, 1)) {
            error_ = copy.error_;
            return false;
        }
    }
    // The copy holds every byte; the first file goes with its descriptor, deleted on close.
    const int first = descriptor_;
    descriptor_ = -1;
    if (::_close(first) != 0) {
        error_ = std::error_code(errno, std::generic_category());
        return false;
    }
    descriptor_ = copy.descriptor_;
    writtenAs_ = copy.writtenAs_;
    deletedOnClose_ = false;
    copy.descriptor_ = -1;
    copy.writtenAs_.clear();
    return true;
}

// On the handle, before the name: nobody sees the file with another time, and closing it
// keeps a time that was set.
void OutputFile::applyTime() {
    if (!time_ || descriptor_ < 0) return;
    constexpr std::int64_t epochInFileTime = 116444736000000000;  // 1601 to 1970, in 100 ns
    if (*time_ < -epochInFileTime / 10000000) return;
    const auto steps = static_cast<std::uint64_t>(*time_ * 10000000 + epochInFileTime);
    const FILETIME time{static_cast<DWORD>(steps), static_cast<DWORD>(steps >> 32)};
    ::SetFileTime(handleOf(descriptor_), nullptr, &time, &time);
}

OutputFile::Naming OutputFile::name(const std::string& name) {
    const std::wstring target = extendedPath(directory_->pathOf(name));
    std::atomic<int>& method = directory_->creationMethod;
    applyTime();
    if (deletedOnClose_) {
        if (::CreateHardLinkW(target.c_str(), extendedPath(directory_->pathOf(writtenAs_)).c_str(),
                              nullptr)) {
            method = linked;
            // Closing takes the temporary name away; the file stays under its own, unless the
            // close reports a write that failed (network shares do so).
            const int descriptor = descriptor_;
            descriptor_ = -1;
            writtenAs_.clear();
            if (::_close(descriptor) != 0) {
                error_ = std::error_code(errno, std::generic_category());
                ::DeleteFileW(target.c_str());
                return Naming::writeFailed;
            }
            return Naming::named;
        }
        const DWORD error = ::GetLastError();
        if (isNameTaken(error)) return Naming::nameTaken;
        if (!hasNoHardLinks(error)) {
            error_ = windowsError(error);
            discard();
            return Naming::cannotName;
        }
        if (!copyIntoRenamedKind()) {
            discard();
            return Naming::writeFailed;
        }
        applyTime();
    }
    return renameTo(name);
}

// Renamed while still marked, then unmarked: a process that dies in between leaves nothing,
// not even the complete file under its name, never a part of one.
OutputFile::Naming OutputFile::renameTo(const std::string& name) {
    const std::wstring target = extendedPath(directory_->pathOf(name));
    const HANDLE file = handleOf(descriptor_);
    std::atomic<int>& method = directory_->creationMethod;
    if (method == unmarkedToRename && !markForDeletion(file, false)) {
        error_ = lastError();
        discard();
        return Naming::writeFailed;
    }
    bool renamed = rename(file, target);
    DWORD error = renamed ? ERROR_SUCCESS : ::GetLastError();
    if (!renamed && method == marked && !isNameTaken(error) && markForDeletion(file, false)) {
        renamed = rename(file, target);
        if (renamed)
            method = unmarkedToRename;
        else
            error = ::GetLastError();
    }
    if (!renamed) {
        if (method != unmarked) markForDeletion(file, true);
        if (isNameTaken(error)) return Naming::nameTaken;
        error_ = windowsError(error);
        discard();
        return Naming::cannotName;
    }
    if (method == marked && !markForDeletion(file, false)) {
        error_ = lastError();
        discard();
        return Naming::writeFailed;
    }
    writtenAs_.clear();
    const int descriptor = descriptor_;
    descriptor_ = -1;
    if (::_close(descriptor) != 0) {
        error_ = std::error_code(errno, std::generic_category());
        ::DeleteFileW(target.c_str());
        return Naming::writeFailed;
    }
    return Naming::named;
}

// A file deleted on close or marked goes with its handle; an unmarked one is removed by name.
// Nothing of a discarded file is kept, so a close that fails has nothing to report; a mark
// that fails leaves the file to be removed by name.
void OutputFile::discard() {
    bool gone = deletedOnClose_;
    if (descriptor_ >= 0) {
        const int method = directory_->creationMethod;
        if (!deletedOnClose_ && method != unmarked)
            gone = markForDeletion(handleOf(descriptor_), true);
        ::_close(descriptor_);
    }
    descriptor_ = -1;
    if (!writtenAs_.empty() && !gone)
        ::DeleteFileW(extendedPath(directory_->pathOf(writtenAs_)).c_str());
    writtenAs_.clear();
}
