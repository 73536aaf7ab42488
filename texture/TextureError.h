#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

namespace tqx {

// Every fault of the texture library is one of these; what() is the text the user sees.
class TextureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The library's own messages, shared with callers that must produce the same texts.
inline constexpr const char* kStreamReadError = "Stream read error";
inline constexpr const char* kStreamWriteError = "Stream write error";
inline constexpr const char* kUnsupportedVersion = "Unsuported format or version!";

// A path as text for messages: the native bytes on POSIX, UTF-8 on Windows.
std::string PathText(const std::filesystem::path& path);

std::string CannotOpenFileMessage(const std::string& fileName);
std::string CannotCreateFileMessage(const std::string& fileName);

} // namespace tqx
