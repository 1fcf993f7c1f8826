#include "platform/ArchiveNames.h"

#include "platform/windows/Win32.h"

// The UTF-8 accessor fails on Windows for names outside the ANSI code page; the wide one
// gives them right.
std::string archiveEntryPath(archive_entry* entry) {
    if (const wchar_t* wide = archive_entry_pathname_w(entry)) return toUtf8(wide);
    const char* bytes = archive_entry_pathname(entry);
    return bytes ? bytes : "";
}

// libarchive turns a name marked as UTF-8 into a wide one, whatever the code page.
void withUtf8ArchiveNames(const std::function<void()>& read) { read(); }
