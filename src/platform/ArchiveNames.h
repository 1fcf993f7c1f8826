#pragma once

#include <archive_entry.h>

#include <functional>
#include <string>

/// The path of an archive's entry in UTF-8, as the platform gets it right from libarchive;
/// empty when the entry has none.
std::string archiveEntryPath(archive_entry* entry);

/// Runs read, a call into libarchive, so that the names it reads are taken as UTF-8 where
/// the archive says they are, whatever the process's locale.
void withUtf8ArchiveNames(const std::function<void()>& read);
