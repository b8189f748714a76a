#include "common/vector_state.h"

namespace varnick {

#if defined(__x86_64__) && defined(__GNUC__)

namespace {

__attribute__((target("avx"))) void vzeroupper() {
    __builtin_ia32_vzeroupper();
}

// Asked once, as the program starts: the detection is run here first, since the order of
// static initialisers does not say whether the compiler's own has run yet.
const bool gHasAvx = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") != 0;
}();

}  // namespace

void clearVectorUpperState() {
    if (gHasAvx) vzeroupper();
}

#else

void clearVectorUpperState() {}

#endif

}  // namespace varnick
