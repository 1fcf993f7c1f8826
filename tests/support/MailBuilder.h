#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include <boost/filesystem/path.hpp>

#include "commandline/Options.h"
#include "mail/LineQueue.h"

/// A queue holding lines, as the splitter gathers them.
LineQueue queueOf(std::initializer_list<std::string_view> lines);
/// Every line of queue, joined with "|" after each, to compare in one assertion.
std::string joined(const LineQueue& queue);
/// The options that --thunderbird stands for.
Options thunderbirdOptions();
/// The message of the failure that action ends with; empty when it ends without one.
std::string failureOf(const std::function<void()>& action);

/// Saves a message of lines into outputDir as the first message of a run.
void saveInto(const boost::filesystem::path& outputDir, LineQueue lines);
/// A death test's pattern for standard error holding exactly the line message, with the
/// platform's line end.
std::string onlyLine(const std::string& message);
/// The same for a line that begins with start and ends with end. Where a death test runs in a
/// process started anew (Windows), its temporary directory differs from the test's.
std::string onlyLine(const std::string& start, const std::string& end);
/// text with each line feed that has no carriage return before it made the platform's line
/// end, as the program writes lines: the files expected where they are written.
std::string withLineEnds(const std::string& text);
