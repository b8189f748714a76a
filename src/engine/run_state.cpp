/*
 * Answers whether a scan may go on, from the shared run state.
 */
#include "engine/run_state.h"

#include "common/tables.h"

namespace varnick {
bool basCheckRunState() {
    return gRunState != rsPauseRequested && gRunState != rsAbortRequested;
}
}  // namespace varnick
