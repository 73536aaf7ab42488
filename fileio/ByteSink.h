#pragma once

#include <cstddef>

namespace tqx {

// Where a writer puts its bytes, in order: a file put into place when complete (AtomicFile), or a
// device of a program that hands us one (the Qt plugin's). A writer that fails stops writing and
// never commits; what a sink does with bytes it never committed is its own (AtomicFile drops them).
class ByteSink {
public:
    virtual ~ByteSink() = default;

    // Appends `size` bytes; throws FileError when they cannot be written.
    virtual void Write(const void* data, std::size_t size) = 0;
    // Every byte has been written: the sink makes them final (a file is put into place). Throws
    // FileError when it cannot.
    virtual void Commit() = 0;
    // For the writer's own faults (rows it was not given): drops what it can of what was written
    // and throws the sink's CannotWrite FileError (AtomicFile's "Cannot write file <target>").
    [[noreturn]] virtual void Fail() = 0;
};

} // namespace tqx
