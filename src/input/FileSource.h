#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/Source.h"
#include "platform/InputFile.h"

/// A mailbox file or standard input as the bytes it holds, for the splitter to read.
class FileSource : public Source {
public:
    /// Reads file, which becomes this object's.
    explicit FileSource(std::unique_ptr<InputFile> file) : file_(std::move(file)) {}
    /// Reads the open file descriptor, which becomes this object's.
    explicit FileSource(int descriptor) : file_(std::make_unique<InputFile>(descriptor)) {}

    std::int64_t read(char* buffer, std::size_t size) override { return file_->read(buffer, size); }
    std::string errorText() const override { return file_->errorText(); }

private:
    std::unique_ptr<InputFile> file_;
};
