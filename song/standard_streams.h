// Standard input, output and error made valid descriptors. A program started
// with one of them closed (`2>&-`, as some launchers and cron lines do) would
// otherwise hand that number to the next file it opens, and whatever it then
// prints to the closed stream would be written into that file.
#pragma once

namespace quorvel {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed (for
// reading on 0, for writing on 1 and 2). Call first in main, before any
// file is opened. Returns false when one stays closed (no /dev/null): the
// program should then end before it opens a file.
bool openClosedStandardStreams();

}  // namespace quorvel
