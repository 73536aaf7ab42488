#include "ProgressBar.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace tqxconv {

namespace {

constexpr std::size_t kBarWidth = 30;

} // namespace

bool IsTerminal(std::FILE* stream)
{
#ifdef _WIN32
    return _isatty(_fileno(stream)) != 0;
#else
    return ::isatty(::fileno(stream)) != 0;
#endif
}

ProgressBar::ProgressBar(std::FILE* stream, std::size_t total, bool enabled)
    : stream_(stream), total_(total), enabled_(enabled)
{
}

ProgressBar::~ProgressBar()
{
    Clear();
}

std::string ProgressBar::Render(std::size_t done, std::size_t total)
{
    const std::size_t filled = total ? kBarWidth * (done < total ? done : total) / total : kBarWidth;
    const std::string count = std::to_string(total);
    std::string number = std::to_string(done);
    number.insert(0, count.size() > number.size() ? count.size() - number.size() : 0, ' ');
    return "[" + std::string(filled, '#') + std::string(kBarWidth - filled, '-') + "] " + number +
           "/" + count;
}

void ProgressBar::Show(std::size_t done)
{
    if (!enabled_)
        return;
    std::string text = Render(done, total_);
    if (text == shown_)
        return;
    std::fputc('\r', stream_);
    std::fputs(text.c_str(), stream_);
    std::fflush(stream_);
    shown_ = std::move(text);
}

void ProgressBar::Clear()
{
    if (!enabled_ || shown_.empty())
        return;
    std::fputc('\r', stream_);
    std::fputs(std::string(shown_.size(), ' ').c_str(), stream_);
    std::fputc('\r', stream_);
    std::fflush(stream_);
    shown_.clear();
}

} // namespace tqxconv
