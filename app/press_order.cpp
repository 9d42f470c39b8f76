// The dispatch of B, X and left clicks along the declared order.
#include "app/press_order.h"

namespace quorvel {

const Route& routeFor(const App& app, Press press) {
  for (const Route& r : PRESS_ORDER)
    if (r.press == press && r.takes(app)) return r;
  // Unreachable: every press ends at a route that always takes it.
  return PRESS_ORDER[0];
}

bool serve(App& app, Press press) {
  const bool check = routeFor(app, press).act(app);
  // X takes the copy line back whatever else it did; the one route that
  // opens the paste line finds it closed already.
  if (press == Press::X) app.lines.copy = ChannelChoice::closed();
  return check;
}

void drawOpenLine(App& app) {
  for (const LineRoute& line : LINE_ORDER) {
    if (line.open(app)) {
      line.draw(app);
      return;
    }
  }
}

}  // namespace quorvel
