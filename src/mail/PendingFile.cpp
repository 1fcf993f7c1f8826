#include "mail/PendingFile.h"

PendingFile::PendingFile(std::shared_ptr<Naming> naming, std::size_t mostHeld,
                         std::vector<char> buffer, std::shared_ptr<FileCheck> check)
    : naming(std::move(naming)), check(std::move(check)), file(std::make_unique<MessageFile>()) {
    file->begin(this->naming->directory(), mostHeld, std::move(buffer));
    if (this->check) file->digestBytes();
}

void PendingFile::decide(const Mail& mail) {
    subject = mail.subject();
    prefix = mail.prefix();
    if (mail.fileTime()) file->keepTime(*mail.fileTime());
    if (check) return;
    path =
        naming->settle(naming->next(subject, prefix), subject, prefix,
                       [this](const boost::filesystem::path& path) { return file->place(path); });
}

void PendingFile::writeHeld() {
    if (file->held()) file->writeHeld();
}

void PendingFile::name() {
    if (check) {
        nameChecked();
        return;
    }
    path = naming->settle(path, subject, prefix,
                          [this](const boost::filesystem::path& path) { return file->name(path); });
}

// The outcome is settled in mailbox order, so a later message sees this one's.
void PendingFile::nameChecked() {
    const Sha256::Digest digest = file->digest();
    if (check->isDuplicate(digest)) {
        file->discard();
        check->settled(digest, FileCheck::Outcome::duplicate);
        return;
    }
    if (check->update()) {
        const std::uint64_t size = file->size();
        const Naming::Found found =
            naming->chooseOrFind(subject, prefix, [&](const std::string& name) {
                return FileCheck::holds(naming->directory(), name, size, digest);
            });
        path = naming->directory().pathOf(Naming::fileName(found.baseName));
        if (found.there) {
            file->discard();
            check->settled(digest, FileCheck::Outcome::alreadyThere);
            return;
        }
    } else {
        path = naming->next(subject, prefix);
    }
    path =
        naming->settle(path, subject, prefix,
                       [this](const boost::filesystem::path& path) { return file->place(path); });
    path = naming->settle(path, subject, prefix,
                          [this](const boost::filesystem::path& path) { return file->name(path); });
    check->settled(digest, FileCheck::Outcome::written);
}
