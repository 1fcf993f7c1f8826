#pragma once

#include <cstddef>
#include <string>
#include <vector>

/// What the process needs of its platform before it does anything else.
class Process {
public:
    /// Makes a write that fails report its error instead of ending the process: past a file
    /// size limit, or into a pipe that nobody reads any more. Where the system speaks UTF-16,
    /// makes every path of the program UTF-8.
    static void prepare();
    /// The program's arguments as the user gave them, in UTF-8 where the system's own are
    /// UTF-16 (the argv of main holds them in a code page that cannot hold every name).
    static std::vector<std::string> arguments(int argc, char** argv);
    /// How many processors the process may run on: those its affinity allows, fewer where its
    /// control group limits its CPU time; at least 1.
    static unsigned usableProcessors();
    /// How many more files the process may have open at once.
    static std::size_t descriptorsLeft();
    /// Lets the process have as many files open at once as the system allows it, not only as
    /// many as its soft limit says (a folder for each Gmail label stays open for the run).
    static void allowMostOpenFiles();
};
