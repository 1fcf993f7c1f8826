#include "mail/PendingFile.h"

PendingFile::PendingFile(std::shared_ptr<Naming> naming, std::size_t mostHeld,
                         std::vector<char> buffer)
    : naming(std::move(naming)), file(std::make_unique<MessageFile>()) {
    file->begin(this->naming->directory(), mostHeld, std::move(buffer));
}

PendingFile::PendingFile(std::size_t mostHeld, std::vector<char> buffer)
    : file(std::make_unique<MessageFile>()) {
    file->beginUndecided(mostHeld, std::move(buffer));
}

void PendingFile::decideFolder(std::shared_ptr<Naming> folderNaming) {
    naming = std::move(folderNaming);
    file->decideDirectory(naming->directory());
}

void PendingFile::decide(const Mail& mail) {
    subject = mail.subject();
    prefix = mail.prefix();
    if (mail.fileTime()) file->keepTime(*mail.fileTime());
    path =
        naming->settle(naming->next(subject, prefix), subject, prefix,
                       [this](const boost::filesystem::path& path) { return file->place(path); });
    links.decide(subject, prefix);
}

void PendingFile::writeHeld() {
    if (file->held()) file->writeHeld();
}

void PendingFile::name() {
    path = naming->settle(path, subject, prefix,
                          [this](const boost::filesystem::path& path) { return file->name(path); });
    if (!links.empty()) links.make(path, naming->directory(), subject, prefix, *copied);
}
