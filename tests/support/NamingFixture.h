#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "mail/Naming.h"
#include "mail/Sanitizer.h"
#include "support/MailBuilder.h"
#include "support/TempDir.h"

/// Names chosen in a fresh output directory, each asked of the file system, as for a
/// directory too large to list.
class FileNaming : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(directory.open(dir.path()));
        naming.emplace(directory, Naming::Listing::asked);
    }

    static std::string sanitized(const std::string& text) {
        Sanitizer sanitizer(text.size(), false);
        sanitizer.add(text);
        return sanitizer.result();
    }

    /// The name the next message with subject gets, created as a file as save would.
    std::string take(const std::string& subject) {
        const std::string name = naming->choose(sanitized(subject));
        writeFile(dir / (name + ".eml"), "");
        return name;
    }

    TempDir dir;
    Directory directory;
    std::optional<Naming> naming;
};
