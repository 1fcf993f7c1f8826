#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <boost/filesystem/path.hpp>

#include "core/Options.h"
#include "mail/Mail.h"
#include "mail/Naming.h"

/// The options that --thunderbird stands for.
Options thunderbirdOptions();
/// The message of the failure that action ends with; empty when it ends without one.
std::string failureOf(const std::function<void()>& action);

/// Writes message, whose lines end in "\n", as the splitter does without writers: each header
/// line's text and bytes, the header's end at its first empty line, the body, the end.
void writeMessage(Naming& naming, const std::string& message);
/// Writes message so into outputDir, as the first message of a run.
void writeMessageInto(const boost::filesystem::path& outputDir, const std::string& message);
/// A death test's pattern for standard error holding exactly the line message, with the
/// platform's line end.
std::string onlyLine(const std::string& message);
/// The same for a line that begins with start and ends with end. Where a death test runs in a
/// process started anew (Windows), its temporary directory differs from the test's.
std::string onlyLine(const std::string& start, const std::string& end);
/// text with each line feed that has no carriage return before it made the platform's line
/// end, as the program writes lines: the files expected where they are written.
std::string withLineEnds(const std::string& text);
