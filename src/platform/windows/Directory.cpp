#include "platform/Directory.h"

#include <windows.h>

namespace {

// A name whose base is a device's names that device, in any directory and with any extension.
bool namesDevice(const std::string& name) {
    std::string base = name.substr(0, name.find('.'));
    for (char& character : base) {
        if (character >= 'a' && character <= 'z')
            character = static_cast<char>(character - 'a' + 'A');
    }
    if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL") return true;
    return base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) &&
           base[3] >= '1' && base[3] <= '9';
}

}  // namespace

Directory::~Directory() = default;

bool Directory::open(const boost::filesystem::path& path) {
    path_ = path;
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return true;
    error_ =
        std::error_code(attributes == INVALID_FILE_ATTRIBUTES ? static_cast<int>(::GetLastError())
                                                              : ERROR_DIRECTORY,
                        std::system_category());
    return false;
}

// A device name counts as taken: opening it would write into the device.
bool Directory::isFree(const std::string& name) const {
    return !namesDevice(name) &&
           ::GetFileAttributesW(pathOf(name).c_str()) == INVALID_FILE_ATTRIBUTES;
}

// Names compare without case here, and device names are taken wherever they stand: each
// candidate is asked of the system.
bool Directory::listEntries(const std::function<bool(std::string_view)>&) const { return false; }
