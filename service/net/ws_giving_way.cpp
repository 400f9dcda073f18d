/*
 * Scans the places once, keeping the best so far; places.size() stands for none chosen yet and is
 * returned when every place is skipped.
 */
#include "service/net/ws_giving_way.h"

namespace lumarin {

std::size_t ChooseConnectionToGiveWay(const std::vector<WsPlace>& places) {
  std::size_t chosen = places.size();
  for (std::size_t i = 0; i < places.size(); ++i) {
    const WsPlace& place = places[i];
    if (place.upgraded && place.answering) continue;
    if (chosen == places.size()) {
      chosen = i;
      continue;
    }
    const WsPlace& best = places[chosen];
    // A tie in quiet_ms keeps the earlier index: with quiet_ms of 300 and then 300, the first
    // stays chosen.
    const bool before = place.upgraded != best.upgraded ? !place.upgraded
                                                        : place.quiet_ms > best.quiet_ms;
    if (before) chosen = i;
  }
  return chosen;
}

}  // namespace lumarin
