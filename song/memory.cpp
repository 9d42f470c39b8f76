/*
 * Turns kernel figures and process limits into one byte count. Gathering and arithmetic are kept
 * apart: readMemoryFacts does the system calls and fills a MemoryFacts, and availableMemory(facts)
 * works from that alone, so the same facts give the same answer. NO_MEMORY_LIMIT is the largest
 * uint64_t, so an unknown figure drops out of std::min without a special case.
 */
#include "song/memory.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace quorvel {

namespace {

uint64_t roomUnder(uint64_t limit, uint64_t used) {
  if (limit == NO_MEMORY_LIMIT) return NO_MEMORY_LIMIT;
  // Use may already exceed the limit; the unsigned subtraction would then wrap to a huge number,
  // so that case gives 0.
  return limit > used ? limit - used : 0;
}

// The value of a "Name:   1234 kB" line, in bytes, or -1 without one.
int64_t meminfoField(const std::string& text, const std::string& name) {
  const std::string key = name + ":";
  size_t at = 0;
  while ((at = text.find(key, at)) != std::string::npos) {
    // A hit counts only at the start of a line: "Cached:" is also the tail of "SwapCached:", which
    // has to be passed over.
    if (at == 0 || text[at - 1] == '\n') {
      unsigned long long kB = 0;
      if (std::sscanf(text.c_str() + at + key.size(), "%llu", &kB) == 1)
        return static_cast<int64_t>(kB) * 1024;
      return -1;
    }
    at += key.size();
  }
  return -1;
}

std::string fileText(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return in ? text.str() : std::string();
}

// RLIMIT_AS or RLIMIT_DATA (their type differs between C libraries).
template <class Resource>
uint64_t softLimit(Resource resource) {
  rlimit limit;
  if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return NO_MEMORY_LIMIT;
  return static_cast<uint64_t>(limit.rlim_cur);
}

}  // namespace

uint64_t availableMemory(const MemoryFacts& facts) {
  uint64_t room = std::min(roomUnder(facts.addressLimit, facts.addressUsed),
                           roomUnder(facts.dataLimit, facts.dataUsed));
  int64_t system = meminfoField(facts.meminfo, "MemAvailable");
  if (system < 0) {
    const int64_t free = meminfoField(facts.meminfo, "MemFree");
    // Without MemFree, system stays negative and the process limits alone decide; a missing
    // Buffers or Cached merely adds 0.
    if (free >= 0)
      system = free + std::max<int64_t>(0, meminfoField(facts.meminfo, "Buffers")) +
               std::max<int64_t>(0, meminfoField(facts.meminfo, "Cached"));
  }
  if (system >= 0) room = std::min(room, static_cast<uint64_t>(system));
  return room;
}

MemoryFacts readMemoryFacts() {
  MemoryFacts facts;
  facts.meminfo = fileText("/proc/meminfo");
  facts.addressLimit = softLimit(RLIMIT_AS);
  facts.dataLimit = softLimit(RLIMIT_DATA);
  // statm: total size, resident, shared, text, library, data and stack
  // (unused since 2.6), in pages.
  unsigned long long size = 0, resident = 0, shared = 0, text = 0, library = 0, data = 0;
  const std::string statm = fileText("/proc/self/statm");
  // The data figure is the sixth number, so fewer than six, or an unreadable file, leaves both
  // uses unknown.
  if (std::sscanf(statm.c_str(), "%llu %llu %llu %llu %llu %llu", &size, &resident, &shared, &text,
                  &library, &data) == 6) {
    const uint64_t page = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
    facts.addressUsed = size * page;
    facts.dataUsed = data * page;
  } else {
    // Nothing known about the process's use: its limits cannot be measured
    // against it.
    facts.addressLimit = facts.dataLimit = NO_MEMORY_LIMIT;
  }
  return facts;
}

uint64_t availableMemory() { return availableMemory(readMemoryFacts()); }

}  // namespace quorvel
