#include "mail/PendingFile.h"

#include "platform/Fatal.h"

namespace {
// The most names read ahead for one file: many messages of one subject in the writers at once
// would each read the files of all the others'.
constexpr std::size_t mostFoundAhead = 16;
}  // namespace

PendingFile::PendingFile(std::shared_ptr<Naming> naming, std::size_t mostHeld,
                         std::vector<char> buffer, std::shared_ptr<FileCheck> check,
                         std::shared_ptr<Manifest> manifest)
    : naming(std::move(naming)),
      check(std::move(check)),
      manifest(std::move(manifest)),
      file(std::make_unique<MessageFile>()) {
    file->begin(this->naming->directory(), mostHeld, std::move(buffer));
    // Into a directory that held no file, --update alone never compares one.
    if (this->manifest ||
        (this->check && (this->check->skipDuplicates() || !this->naming->startedEmpty())))
        file->digestBytes();
}

PendingFile::PendingFile(std::size_t mostHeld, std::vector<char> buffer,
                         std::shared_ptr<FileCheck> check, std::shared_ptr<Manifest> manifest)
    : check(std::move(check)),
      manifest(std::move(manifest)),
      file(std::make_unique<MessageFile>()) {
    file->beginUndecided(mostHeld, std::move(buffer));
    if (this->check || this->manifest) file->digestBytes();
}

PendingFile::PendingFile(std::shared_ptr<Manifest> manifest, std::unique_ptr<ManifestRow> row)
    : manifest(std::move(manifest)), row(std::move(row)) {}

PendingFile PendingFile::failed(std::string line, std::shared_ptr<Manifest> manifest,
                                std::unique_ptr<ManifestRow> row) {
    PendingFile file(std::move(manifest), std::move(row));
    file.failure_ = std::move(line);
    return file;
}

void PendingFile::decideFolder(std::shared_ptr<Naming> folderNaming) {
    naming = std::move(folderNaming);
    file->decideDirectory(naming->directory());
}

void PendingFile::decide(const Mail& mail) {
    subject = mail.subject();
    prefix = mail.prefix();
    shape = mail.shape();
    if (mail.fileTime()) file->keepTime(*mail.fileTime());
    if (check) return;
    path =
        naming->settle(naming->next(subject, prefix, shape), subject, prefix, shape,
                       [this](const boost::filesystem::path& path) { return file->place(path); });
    links.decide(subject, prefix, shape);
}

// A file that may be there already is only digested here, and written once it is not.
void PendingFile::writeHeld() {
    if (!file || !file->held()) return;
    if (manifest && row) Manifest::prepare(*row);
    if (mayBeThere()) {
        if (wantsDigest()) {
            file->digestHeld();
            digest_ = file->digest();
        }
        findAhead();
        return;
    }
    try {
        file->writeHeld();
    } catch (const MessageFailure& failure) {
        if (!keepGoing) throw;
        failure_ = failure.what();
    }
}

// Reads on a writer what the ordered step would read one file at a time: the names it will
// offer depend on the run only through the names handed out, which only ever grow.
void PendingFile::findAhead() {
    if (digest_ && check->isDuplicate(*digest_)) return;
    naming->findAhead(
        subject, prefix, shape,
        [&](const std::string& name) {
            const bool holds = FileCheck::holdsBytes(naming->directory(), name, file->heldBytes(),
                                                     file->heldSize());
            foundAhead_.emplace_back(name, holds);
            return holds;
        },
        mostFoundAhead);
}

void PendingFile::name() {
    if (failure_.empty()) {
        try {
            nameOrSettle();
        } catch (const MessageFailure& failure) {
            if (!keepGoing) throw;
            failure_ = failure.what();
        }
    }
    if (failure_.empty()) {
        if (keepGoing && !check && counters) counters->addMessage();
        return;
    }
    if (file) file->discard();
    if (!manifest || !row) return;
    row->path.clear();
    row->status = "failed: " + failure_;
    manifest->write(*row);
}

void PendingFile::nameOrSettle() {
    if (!file) {
        if (manifest && row) manifest->write(*row);
        return;
    }
    if (!check && !manifest) {
        settleAndLink();
        return;
    }
    // A file held whole is compared by its bytes; only a row or a duplicate needs its digest.
    Sha256::Digest digest{};
    if (!file->held() || wantsDigest()) {
        file->digestHeld();
        digest = digest_ ? *digest_ : file->digest();
    }
    FileCheck::Outcome outcome = FileCheck::Outcome::written;
    if (check) {
        outcome = nameChecked(digest);
    } else {
        settleAndLink();
    }
    if (manifest && row) writeRow(outcome, digest);
}

void PendingFile::writeRow(FileCheck::Outcome outcome, const Sha256::Digest& digest) {
    switch (outcome) {
        case FileCheck::Outcome::written:
            row->status = "written";
            break;
        case FileCheck::Outcome::alreadyThere:
            row->status = "already there";
            break;
        case FileCheck::Outcome::duplicate:
            row->status = "duplicate";
            break;
    }
    if (outcome != FileCheck::Outcome::duplicate) row->path = path;
    row->size = file->size();
    row->sha256 = Sha256::hex(digest);
    manifest->write(*row);
}

// The outcome is settled in mailbox order, so a later message sees this one's.
FileCheck::Outcome PendingFile::nameChecked(const Sha256::Digest& digest) {
    if (check->isDuplicate(digest)) {
        file->discard();
        check->settled(digest, FileCheck::Outcome::duplicate);
        return FileCheck::Outcome::duplicate;
    }
    // The file in the first folder is the one checked; its links in the others follow it.
    if (check->update()) {
        const std::uint64_t size = file->size();
        const auto holdsIn = [&](const Directory& directory, const std::string& name) {
            return file->held()
                       ? FileCheck::holdsBytes(directory, name, file->heldBytes(), file->heldSize())
                       : FileCheck::holds(directory, name, size, digest);
        };
        // An answer read ahead is for the very name offered; any other is read now.
        const Naming::Found found =
            naming->chooseOrFind(subject, prefix, shape, [&](const std::string& name) {
                for (const auto& [read, holds] : foundAhead_) {
                    if (read == name) return holds;
                }
                return holdsIn(naming->directory(), name);
            });
        path = naming->directory().pathOf(Naming::fileName(found.baseName));
        links.decideOrFind(subject, prefix, shape, holdsIn);
        if (found.there) {
            file->discard();
            if (!links.empty())
                links.make(path, naming->directory(), subject, prefix, *copied, shape);
            check->settled(digest, FileCheck::Outcome::alreadyThere);
            return FileCheck::Outcome::alreadyThere;
        }
    } else {
        path = naming->next(subject, prefix, shape);
        links.decide(subject, prefix, shape);
    }
    if (file->held()) file->writeHeld();
    path =
        naming->settle(std::move(path), subject, prefix, shape,
                       [this](const boost::filesystem::path& path) { return file->place(path); });
    settleAndLink();
    check->settled(digest, FileCheck::Outcome::written);
    return FileCheck::Outcome::written;
}

void PendingFile::settleAndLink() {
    path = naming->settle(std::move(path), subject, prefix, shape,
                          [this](const boost::filesystem::path& path) { return file->name(path); });
    if (!links.empty()) links.make(path, naming->directory(), subject, prefix, *copied, shape);
}
