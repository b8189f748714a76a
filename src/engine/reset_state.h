// Puts every module's shared state back to what a fresh program has before start-up. Tests
// call this, never reset variables by hand.
#pragma once

namespace varnick {
void basResetProgramState();
}
