#pragma once

#include <cstdint>

#if defined(__SSE__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 1)
  #include <xmmintrin.h>
  #define KROB_DENORMAL_GUARD_SSE 1
#else
  #define KROB_DENORMAL_GUARD_SSE 0
#endif

namespace solbrak
{
// Flushes subnormal results and inputs to zero for its lifetime and restores the caller's
// floating-point mode afterwards. The decaying recurrences of the drive stage (DC blocker,
// one-poles, release) would otherwise crawl through the subnormal range in long silences, which
// costs hundreds of cycles per operation on most processors, whoever called us.
class ScopedFlushDenormals
{
public:
    ScopedFlushDenormals() noexcept
    {
#if KROB_DENORMAL_GUARD_SSE
        saved = _mm_getcsr();
        _mm_setcsr (saved | flushToZero | denormalsAreZero);
#elif defined(__aarch64__)
        std::uint64_t fpcr;
        asm volatile ("mrs %0, fpcr" : "=r"(fpcr));
        saved = fpcr;
        fpcr |= (std::uint64_t) 1 << 24;
        asm volatile ("msr fpcr, %0" : : "r"(fpcr));
#endif
    }

    ~ScopedFlushDenormals()
    {
#if KROB_DENORMAL_GUARD_SSE
        _mm_setcsr ((unsigned int) saved);
#elif defined(__aarch64__)
        asm volatile ("msr fpcr, %0" : : "r"(saved));
#endif
    }

    ScopedFlushDenormals (const ScopedFlushDenormals&) = delete;
    ScopedFlushDenormals& operator= (const ScopedFlushDenormals&) = delete;

private:
#if KROB_DENORMAL_GUARD_SSE
    static constexpr unsigned int flushToZero = 0x8000;
    static constexpr unsigned int denormalsAreZero = 0x0040;
#endif
    std::uint64_t saved = 0;
};
} // namespace solbrak
