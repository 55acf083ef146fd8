/*
 * Reads the real-time clock in whole seconds, unless a test has stopped it. A shared atomic holds
 * either the stopped second or the sentinel Running; a TStoppedClock sets it and restores Running
 * when destroyed.
 */
#include "store/Clock.h"

#include <atomic>
#include <ctime>
#include <limits>

namespace {

constexpr std::int64_t Running = std::numeric_limits<std::int64_t>::min();
std::atomic<std::int64_t> stoppedAt{Running};

} // namespace

std::int64_t ClockSeconds()
{
    const std::int64_t stopped = stoppedAt.load(std::memory_order_relaxed);
    return stopped != Running ? stopped : std::int64_t(std::time(nullptr));
}

TStoppedClock::TStoppedClock(std::int64_t seconds)
{
    stoppedAt = seconds;
}

TStoppedClock::~TStoppedClock()
{
    stoppedAt = Running;
}
