/*
 * Counts the store's write-like steps and fails the armed one: CountFaultStep numbers calls from 1
 * and, at the armed number, sets errno to the armed error, or kills the process for 0. Disarming
 * only zeroes the step, so counting continues.
 */
#include "store/FaultInjection.h"

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace {

std::atomic<int> armedStep{0};
std::atomic<int> armedError{0};
std::atomic<int> stepsTaken{0};

}  // namespace

namespace store_detail {

std::atomic<bool> faultArmed{false};

int CountFaultStep()
{
    const int step = ++stepsTaken;
    if (step != armedStep.load())
        return 0;
    const int error = armedError.load();
    if (error == 0)
        ::kill(::getpid(), SIGKILL);
    errno = error;
    return error;
}

}  // namespace store_detail

void ArmStoreFault(int step, int error)
{
    stepsTaken = 0;
    armedError = error;
    armedStep = step;
    store_detail::faultArmed = true;
}

void DisarmStoreFault()
{
    armedStep = 0;
}

int StoreFaultSteps()
{
    return stepsTaken.load();
}
