#pragma once

/// What the process needs of its platform before it does anything else.
class Process {
public:
    /// Makes a write that fails report its error instead of ending the process: past a file
    /// size limit, or into a pipe that nobody reads any more.
    static void prepare();
};
