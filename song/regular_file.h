// Opening a file for reading that may be anything a user put in a folder.
#pragma once

#include <string>

namespace quorvel {

constexpr int NOT_A_REGULAR_FILE = -2;

// Opens `path` read-only without ever waiting: a named pipe or a device is
// not read. Returns the descriptor (blocking, close-on-exec) of a regular
// file, -1 with errno set when it cannot be opened, or NOT_A_REGULAR_FILE.
int openRegularFile(const std::string& path);

}  // namespace quorvel
