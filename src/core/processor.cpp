#include "core/platform.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

bool processorHasPopcount() {
#if defined(__x86_64__) || defined(__i386__)
    // Identification leaf 1, bit 23 of ECX; a processor without leaf 1 has none.
    unsigned eax, ebx, ecx, edx;
    if (!__get_cpuid(0, &eax, &ebx, &ecx, &edx) || eax == 0) return false;
    __cpuid(1, eax, ebx, ecx, edx);
    return (ecx >> 23) & 1;
#else
    return true;  // elsewhere the count is the compiler's, with the processor's own instruction
#endif
}
