#include "platform/ArchiveNames.h"

#include <locale.h>

namespace {

// A UTF-8 locale for names, made once; none where the system has none.
locale_t utf8Names() {
    static const locale_t names = [] {
        for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
            if (const locale_t made = ::newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(0)))
                return made;
        }
        return static_cast<locale_t>(0);
    }();
    return names;
}

}  // namespace

// Where the archive says nothing of its names' encoding and they are not UTF-8, their bytes
// as they stand: a name is only ever a name here.
std::string archiveEntryPath(archive_entry* entry) {
    if (const char* utf8 = archive_entry_pathname_utf8(entry)) return utf8;
    const char* bytes = archive_entry_pathname(entry);
    return bytes ? bytes : "";
}

// libarchive converts a name marked as UTF-8 to the thread's locale, and in "C" fails and
// gives none: the thread's locale is a UTF-8 one for the call, and the process's stays.
void withUtf8ArchiveNames(const std::function<void()>& read) {
    const locale_t names = utf8Names();
    if (names == static_cast<locale_t>(0)) return read();
    struct Restore {
        locale_t previous;
        ~Restore() { ::uselocale(previous); }
    } restore{::uselocale(names)};
    read();
}
