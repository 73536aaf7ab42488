#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace tqxconv {

// True if the stream is attached to a terminal.
bool IsTerminal(std::FILE* stream);

// A one-line bar, redrawn in place with a carriage return. Disabled, it draws nothing. Lines printed
// on the same terminal must be preceded by Clear() so that they do not run into the bar.
class ProgressBar {
public:
    ProgressBar(std::FILE* stream, std::size_t total, bool enabled);
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    void Show(std::size_t done);
    void Clear();

    // The text of the bar for `done` of `total`, e.g. "[#######-----------------------]  5/21".
    static std::string Render(std::size_t done, std::size_t total);

private:
    std::FILE* stream_;
    std::size_t total_;
    bool enabled_;
    std::string shown_;
};

} // namespace tqxconv
