// Puts every module's shared state back to what a fresh program has before start-up. Tests
// call this, never reset variables by hand.
#pragma once

namespace varnick {

// Resets the state of common, store and engine, then that of the layers above the engine
// (the windows' own state) through the resets they registered.
void basResetProgramState();

// Registers the reset of state that a layer above the engine defines. The file that defines
// such state registers its reset beside it with a static object of this type, so that every
// program that holds the state holds its reset too:
//     namespace { const ProgramStateReset resetWithTheProgram(&basResetHelpState); }
class ProgramStateReset {
  public:
    explicit ProgramStateReset(void (*reset)());
};

}  // namespace varnick
