#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace tqx {

// What went wrong, for callers and tests that must tell faults apart; the message is for the user.
enum class ErrorCode {
    CannotOpen,          // "Cannot open file <path>: <reason>": missing, unreadable, not a regular file
    CannotCreate,        // "Cannot create file <path>: <reason>" / "Cannot create folder <path>"
    CannotWrite,         // "Cannot write file <path>": a write, flush or rename failed
    OutputExists,        // the output is there and may not be overwritten
    StreamRead,          // "Stream read error": the file is shorter than what it claims
    UnsupportedVersion,  // "Unsuported format or version!"
    PictureSize,         // "Picture size W x H ...": a size the format or the program cannot take
    NotEnoughMemory,     // the picture's memory could not be had
    InvalidPicture,      // a BMP or PNG file that is damaged or not one at all
    UnsupportedPicture,  // a valid BMP or PNG of a kind that is not read
    UnsupportedLayout,   // a channel layout that cannot be encoded exactly
};

// Every fault of the file, texture and picture libraries is one of these; what() is the text the
// user sees, Code() the kind of fault.
class FileError : public std::runtime_error {
public:
    FileError(ErrorCode code, const std::string& message) : std::runtime_error(message), code_(code) {}
    ErrorCode Code() const { return code_; }

private:
    ErrorCode code_;
};

// The library's own messages, shared with callers that must produce the same texts.
inline constexpr const char* kStreamReadError = "Stream read error";
inline constexpr const char* kStreamWriteError = "Stream write error";
inline constexpr const char* kUnsupportedVersion = "Unsuported format or version!";

// A path as text for messages: the native bytes on POSIX, UTF-8 on Windows.
std::string PathText(const std::filesystem::path& path);

// The system's words for a failure, as messages end with them: "No such file or directory",
// "Permission denied". On Windows the system's text ends with a line break and a full stop, which
// are dropped.
std::string ReasonOf(const std::error_code& reason);

// The reason of a path that opens but is neither a regular file nor a folder (a FIFO, a device).
inline constexpr const char* kNotRegularFile = "Not a regular file";

// "Cannot open file <name>: <reason>" and "Cannot create file <name>: <reason>". The viewer's
// status bar shows the first as it stands, so it starts with exactly "Cannot open file <name>".
std::string CannotOpenFileMessage(const std::string& fileName, std::string_view reason);
std::string CannotCreateFileMessage(const std::string& fileName, std::string_view reason);

// "Picture size W x H" and `rest`: every message about a picture's size is built here.
FileError PictureSizeError(std::int64_t width, std::int64_t height,
                              std::string_view rest = " is not supported",
                              ErrorCode code = ErrorCode::PictureSize);

// "Picture size W x H has no pixels": a picture with a side of 0, which no program handed a picture
// can take (a picture file, an image of another program, a thumbnail).
FileError NoPixelsError(std::int64_t width, std::int64_t height);

// NotEnoughMemory "Not enough memory for a picture of W x H pixels": the one text of a picture whose
// memory could not be had.
FileError NotEnoughMemoryError(std::int64_t width, std::int64_t height);

} // namespace tqx
