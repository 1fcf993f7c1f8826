#pragma once

#include <archive_entry.h>

#include <string>

/// The path of an archive's entry in UTF-8, as the platform gets it right from libarchive;
/// empty when the entry has none.
std::string archiveEntryPath(archive_entry* entry);
