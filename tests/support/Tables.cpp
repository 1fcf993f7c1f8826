/*
 * Splits tab-separated test data into rows and, as a separate step, decodes backslash escapes.
 * readTable leaves escapes untouched, so a field can hold a tab written as \t without being split.
 */
#include "support/Tables.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

std::vector<std::vector<std::string>> readTable(const std::string& name) {
    std::ifstream file(std::string(MAILCLEAVE_TEST_DATA) + "/" + name, std::ios::binary);
    if (!file) throw std::runtime_error("cannot read " + name);
    std::vector<std::vector<std::string>> rows;
    std::string line;
    while (std::getline(file, line)) {
        // Skipping empty lines also keeps front() here and back() below valid.
        if (line.empty() || line.front() == '#') continue;
        std::vector<std::string> fields;
        std::istringstream text(line);
        std::string field;
        while (std::getline(text, field, '\t')) fields.push_back(field);
        // A last field that is empty leaves no field behind it.
        if (line.back() == '\t') fields.emplace_back();
        rows.push_back(fields);
    }
    return rows;
}

std::string unescape(std::string_view field) {
    std::string text;
    for (std::size_t index = 0; index < field.size(); ++index) {
        // A lone backslash at the end is kept as it is.
        if (field[index] != '\\' || index + 1 == field.size()) {
            text += field[index];
            continue;
        }
        const char code = field[++index];
        // Needs two characters after the x: \x41 gives "A", while a field ending in \x4 yields
        // "x4".
        if (code == 'x' && index + 2 < field.size()) {
            text += static_cast<char>(std::stoi(std::string(field.substr(index + 1, 2)), nullptr, 16));
            index += 2;
        } else {
            text += code == 't' ? '\t' : code == 'n' ? '\n' : code == 'r' ? '\r' : code;
        }
    }
    return text;
}
