// The message stage: the bottom line as each pass draws it, the open line
// or the status message, and when it changes by itself (messages.cpp).
#pragma once

#include <cstdint>
#include <string>
#include "app/interface_state.h"

namespace quorvel {

struct App;

void messageStage(App& app);
// Milliseconds from `now` until the message lines change by themselves (the
// status line ends, the scrolling line moves); UINT32_MAX when they will not.
uint32_t untilMessagesChange(const Marquee& marquee, const StatusMessage& status, uint32_t now);

}  // namespace quorvel
