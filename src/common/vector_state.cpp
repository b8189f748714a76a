#include "common/vector_state.h"

namespace varnick {

#if defined(__x86_64__) && defined(__GNUC__)

namespace {

__attribute__((target("avx"))) void vzeroupper() {
    __builtin_ia32_vzeroupper();
}

const bool gHasAvx = __builtin_cpu_supports("avx");

}  // namespace

void clearVectorUpperState() {
    if (gHasAvx) vzeroupper();
}

#else

void clearVectorUpperState() {}

#endif

}  // namespace varnick
