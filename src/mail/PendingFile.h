#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "mail/FileCheck.h"
#include "mail/FolderLinks.h"
#include "mail/Mail.h"
#include "mail/Manifest.h"
#include "mail/MessageFile.h"
#include "mail/Naming.h"

/// A message's file on its way to its name, carried whole from the thread that read the
/// message to the one that names it: the file with its bytes and time, the name decided in
/// mailbox order, and what decided it, for the next free name should something outside the run
/// take that one meanwhile.
struct PendingFile {
    /// Starts the file of a message in naming's directory, still without a name; a message of
    /// at most mostHeld bytes is held in memory whole instead, in buffer, an empty one whose
    /// memory is used again.
    /// With check, the name is decided only once the file is complete, by its bytes.
    /// With a manifest, its row is written once the file has its name.
    PendingFile(std::shared_ptr<Naming> naming, std::size_t mostHeld, std::vector<char> buffer,
                std::shared_ptr<FileCheck> check = nullptr,
                std::shared_ptr<Manifest> manifest = nullptr);
    /// Starts the file of a message whose folder is decided once its header is read: its bytes
    /// wait in memory until decideFolder().
    PendingFile(std::size_t mostHeld, std::vector<char> buffer,
                std::shared_ptr<FileCheck> check = nullptr,
                std::shared_ptr<Manifest> manifest = nullptr);
    /// A message without a file, left out: only its row, in its turn.
    PendingFile(std::shared_ptr<Manifest> manifest, std::unique_ptr<ManifestRow> row);
    /// A message or mailbox that failed alone on the thread that read it, in a run that keeps
    /// going: its line for the driver and its row, if any, in its turn.
    static PendingFile failed(std::string line, std::shared_ptr<Manifest> manifest,
                              std::unique_ptr<ManifestRow> row);
    PendingFile() = default;

    /// The folder of a file begun without one: its file goes there, named by naming.
    void decideFolder(std::shared_ptr<Naming> naming);
    /// The header of mail is complete: its name is decided, and its names in links, and where
    /// the name must come first its file is created under it (with a check, all that waits for
    /// name()). Fails with "Could not open file " when it cannot be.
    void decide(const Mail& mail);
    /// Writes the bytes of a file held whole, as a writer thread does; fails with "Could not
    /// open file " or "Could not write file " and the reason. A file that may be there already
    /// is only digested, and the files of the names it may take are read for name().
    void writeHeld();
    /// Gives the complete file its name, or the next free one if that was taken meanwhile, and
    /// then its names in links; fails as writeHeld() does. With a check, the names are decided
    /// here, and a file that is there already or duplicates one before is dropped instead.
    /// A file that fails alone in a run that keeps going is dropped, with its failure().
    void name();
    /// Why the message failed alone in a run that keeps going, once named; empty when it did
    /// not. The driver reports and counts it.
    const std::string& failure() const { return failure_; }

    /// How the file is named, kept as long as the file is on its way.
    std::shared_ptr<Naming> naming;
    /// What the run knows of its files, where it checks them.
    std::shared_ptr<FileCheck> check;
    /// The run's manifest, and this message's row in it, where the run keeps one.
    std::shared_ptr<Manifest> manifest;
    std::unique_ptr<ManifestRow> row;
    /// Whether a held file is written only once it is known not to be there already: a run
    /// that looks for its files in a directory that held some at the start.
    bool mayBeThere() const {
        return check && check->update() && naming && !naming->startedEmpty();
    }
    /// Whether a failure of this file alone is kept as failure() and given a row, instead of
    /// ending the run; the file is counted into counters once written.
    bool keepGoing = false;
    ProgressCounters* counters = nullptr;
    /// The file; none for a message left out.
    std::unique_ptr<MessageFile> file;
    /// The path decided, and the parts that decided it.
    boost::filesystem::path path;
    std::string subject;
    std::string prefix;
    /// The other folders the file goes to, and what learns that they got copies.
    FolderLinks links;
    std::atomic<bool>* copied = nullptr;
    /// How the name is cut and numbered.
    Naming::Shape shape;

private:
    void nameOrSettle();
    // Names the file in its folder as decided, then makes its links.
    void settleAndLink();
    // Why a file of a run that keeps going failed, once it has.
    std::string failure_;
    // The file's digest, once taken; taking it again would give another.
    std::optional<Sha256::Digest> digest_;
    // The names whose files were read ahead of the file's turn, and whether each held it.
    std::vector<std::pair<std::string, bool>> foundAhead_;
    void findAhead();
    // Whether the digest of a file held whole is asked for, by a row or by duplicates.
    bool wantsDigest() const { return manifest || (check && check->skipDuplicates()); }
    FileCheck::Outcome nameChecked(const Sha256::Digest& digest);
    void writeRow(FileCheck::Outcome outcome, const Sha256::Digest& digest);
};
