#pragma once
// The extension of a file's name, which tells the format of a chart or an
// animation.

#include <cctype>
#include <string>

// What follows the last dot of the file's name, in lower case; empty when the
// name has no dot (a dot in a folder's name does not count).
inline std::string LowerCaseExtension(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return std::string();
    }
    std::string extension = path.substr(dot + 1);
    for (char& c : extension) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return extension;
}
