// What the processor offers beyond the build's baseline, asked once.
#pragma once

namespace corvane {

// True on x86-64 processors with AVX2; false elsewhere.
bool cpuHasAvx2();

}  // namespace corvane
