#include "platform/ArchiveNames.h"

// Where the archive says nothing of its names' encoding and they are not UTF-8, their bytes
// as they stand: a name is only ever a name here.
std::string archiveEntryPath(archive_entry* entry) {
    if (const char* utf8 = archive_entry_pathname_utf8(entry)) return utf8;
    const char* bytes = archive_entry_pathname(entry);
    return bytes ? bytes : "";
}
