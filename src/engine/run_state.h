// Whether a scan may go on.
#pragma once

namespace varnick {
// False exactly when a pause or an abort has been requested. Lets no window events run.
bool basCheckRunState();
}  // namespace varnick
