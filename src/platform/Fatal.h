#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

/// A failure that ends the run. It is found deep in the program and travels back to the
/// driver, which reports its message as the run's one line and ends the process; so no thread
/// but the main one ever ends it, and what is still open is cleaned up on the way.
class Failure : public std::runtime_error {
public:
    explicit Failure(const std::string& message) : std::runtime_error(message) {}
};

/// A failure that concerns one message's file alone (see FileSystem::concernsOneFile): a run
/// asked to keep going reports it and goes on with the next message.
class MessageFailure : public Failure {
public:
    explicit MessageFailure(const std::string& message) : Failure(message) {}
};

/// Writes message and a newline to standard error and ends the process with status 1.
[[noreturn]] void fatal(std::string_view message);
