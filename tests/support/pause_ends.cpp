// A fault makes the panel wait in pause_plc until the operator touches the
// screen. The host board's stop request ends that wait too: the programs
// whose cases run into such faults request it before any case runs, so
// the wait ends at once (nothing else in them watches the request).
#include "board/board_stop.h"

namespace {
const bool stop_requested = (board_request_stop(), true);
}  // namespace
