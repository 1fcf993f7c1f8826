#include "mail/Naming.h"

#include "mail/Mail.h"

Naming::Naming(Directory& outputDir) : outputDir_(outputDir) {
    // One listing of the directory spares a query for every name tried.
    taken_.recordDirectory(outputDir);
}

boost::filesystem::path Naming::next(const std::string& subject, const std::string& prefix) {
    const std::lock_guard<std::mutex> guard(lock_);
    return outputDir_.pathOf(
        fileName(Mail::makeFileName(subject, outputDir_, noSubjectCounter_, taken_, prefix)));
}
