#include "song/config.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "song/atomic_file.h"
#include "song/regular_file.h"

namespace quorvel {

namespace {

// Leading white space, an optional sign, then digits; whatever follows is
// ignored. A line without a number leaves the setting as it was. Values beyond
// the 32-bit range stop at its ends.
void parseSetting(const std::string& line, int32_t& setting) {
  const char* begin = line.c_str();
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(begin, &end, 10);
  if (end == begin) return;
  if (value > INT32_MAX)
    setting = INT32_MAX;
  else if (value < INT32_MIN)
    setting = INT32_MIN;
  else
    setting = static_cast<int32_t>(value);
}

}  // namespace

bool readConfig(const std::string& path, Settings& settings, std::ostream& err) {
  // A named pipe in its place would hold start-up until someone wrote to it.
  const int fd = openRegularFile(path);
  std::FILE* file = fd >= 0 ? ::fdopen(fd, "rb") : nullptr;
  if (fd >= 0 && !file) ::close(fd);
  if (!file) {
    err << "#Error: Can't open config file.\n";
    return false;
  }
  // One byte beyond the limit tells a file that is too long.
  std::string text(MAX_CONFIG_BYTES + 1, '\0');
  size_t n = 0, got = 0;
  while (got < text.size() && (n = std::fread(&text[got], 1, text.size() - got, file)) > 0)
    got += n;
  text.resize(got);
  const bool failed = std::ferror(file) != 0;  // e.g. the path names a directory
  std::fclose(file);
  if (failed) {
    err << "#Error: Can't open config file.\n";
    return false;
  }
  return parseConfig(text, settings, err);
}

bool parseConfig(const std::string& text, Settings& settings, std::ostream& err) {
  // Every line feed ends one line; the text after the last one is a line of
  // its own even when empty, so a final line feed makes a fifth line.
  if (text.size() > MAX_CONFIG_BYTES) {
    err << "#Error: Incorrect config file.\n";
    return false;
  }
  std::vector<std::string> lines(1);
  for (char ch : text) {
    if (ch == '\n')
      lines.emplace_back();
    else
      lines.back() += ch;
  }
  if (lines.size() != 4) {
    err << "#Error: Incorrect config file.\n";
    return false;
  }
  parseSetting(lines[0], settings.globalVolume);
  parseSetting(lines[1], settings.softClipping);
  return true;
}

std::string formatConfig(const Settings& settings) {
  return std::to_string(settings.globalVolume) + "\n" + std::to_string(settings.softClipping) +
         "\n0\n0";
}

bool writeConfig(const std::string& path, const Settings& settings) {
  const std::string text = formatConfig(settings);
  // Replaced whole: a write cut short must not leave a file that stops the
  // program from starting next time.
  return writeFileAtomically(path, reinterpret_cast<const uint8_t*>(text.data()), text.size()).ok;
}

}  // namespace quorvel
