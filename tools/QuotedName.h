#pragma once

// How tqxconv prints a file name, so that every line it prints says unambiguously which file it is
// about: as `ls --quoting-style=shell-escape` shows names, in a form a POSIX shell reads back as
// the same name.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tqxconv {

// `name` as it stands when no character in it means anything to a shell ("a.tqx", "dir/b-1.tqx",
// a name in valid UTF-8); otherwise quoted:
//   - in double quotes when it holds a single quote and nothing else special ("it's a.tqx");
//   - else in single quotes, a single quote as '\'', and a control character, or a byte that is
//     no part of valid UTF-8, as a $'...' escape: "a\nb.tqx" is 'a'$'\n''b.tqx'.
// The empty name is ''.
std::string QuotedName(std::string_view name);

// tqx::PathText(path), quoted by QuotedName.
std::string QuotedPath(const std::filesystem::path& path);

// `message` with each of `paths` quoted by QuotedPath where its text stands as a word (after the
// start or a space, before the end, a space, ':', ';' or a line break), the longest first: the
// library's messages name files as they are, and tqxconv prints them with the names quoted.
std::string QuotePathsIn(const std::string& message, const std::vector<std::filesystem::path>& paths);

} // namespace tqxconv
