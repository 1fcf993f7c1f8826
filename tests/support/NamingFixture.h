#pragma once

#include <gtest/gtest.h>

#include <string>

#include "mail/Mail.h"
#include "mail/Sanitizer.h"
#include "support/MailBuilder.h"
#include "support/TempDir.h"

/// A message whose naming operations are tried in a fresh output directory.
class FileNaming : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(directory.open(dir.path())); }

    static std::string sanitized(const std::string& text) {
        Sanitizer sanitizer(text.size(), false);
        sanitizer.add(text);
        return sanitizer.result();
    }

    /// The name the next message with subject gets, created as a file as save would.
    std::string take(const std::string& subject) {
        const std::string name = Mail::makeFileName(sanitized(subject), directory, counter, taken);
        writeFile(dir / (name + ".eml"), "");
        return name;
    }

    TempDir dir;
    Directory directory;
    long counter = 1;
    TakenNames taken;
};
