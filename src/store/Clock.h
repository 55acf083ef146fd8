// The real-time clock as the store reads it, in whole seconds: a new card's
// identifier, and whether a folder changed too lately to be remembered.
// Tests stop it at a second of their choosing instead of waiting for one.
#pragma once

#include <cstdint>

std::int64_t ClockSeconds();

// Stops the clock at `seconds` while it lives (tests).
class TStoppedClock {
public:
    explicit TStoppedClock(std::int64_t seconds);
    ~TStoppedClock();
    TStoppedClock(const TStoppedClock &) = delete;
    TStoppedClock &operator=(const TStoppedClock &) = delete;
};
