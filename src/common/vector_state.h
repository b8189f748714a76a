// The vector registers' upper halves, left in use by code of the window libraries.
//
// On x86-64 processors with AVX, code that leaves the upper halves of the vector registers in
// use (not cleared with vzeroupper) makes every later SSE instruction of the same thread wait
// on them. Most of this program is SSE code (string and structure copies, the C library's
// allocator), and the C library's own AVX-512 routines never clear the halves, so once the
// window libraries have left them in use on the window's thread they stay so: the walk of
// 100,000 files ran 20% slower in the windowed program than in a program without windows, and
// helpers, which start with their creator's registers, ran slower too. The scan clears them
// after each call into the window code (events, drawings, status lines), and a helper as it
// starts. Clearing costs a cycle; on processors without AVX it is not done.
#pragma once

namespace varnick {

void clearVectorUpperState();

}  // namespace varnick
