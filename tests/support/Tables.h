#pragma once

#include <string>
#include <string_view>
#include <vector>

/// The rows of a table in tests/data: one row a line, its fields split at tabs; lines that
/// begin with "#" say what the columns are and are left out.
std::vector<std::vector<std::string>> readTable(const std::string& name);

/// A field's text with its escapes undone: \\ \t \n \r, and \xHH for one byte.
std::string unescape(std::string_view field);
