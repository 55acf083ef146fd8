// The one way the store and the features run a loop on several threads.
#pragma once

#include <algorithm>
#include <cstddef>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

// Runs work(slice, begin, end) over the ranges of [0, size) shared out among
// `threads` threads, the calling one included, all ended when this returns;
// the first exception is thrown again once every thread has ended. When no
// thread is to be had, the calling one runs the slices left.
template <typename TWork>
void ForEachRange(std::size_t size, unsigned threads, TWork work)
{
    const std::size_t count = std::clamp<std::size_t>(threads, 1, std::max<std::size_t>(size, 1));
    std::vector<std::exception_ptr> errors(count);
    auto run = [&](std::size_t slice) noexcept {
        try {
            work(slice, size * slice / count, size * (slice + 1) / count);
        } catch (...) {
            errors[slice] = std::current_exception();
        }
    };
    std::vector<std::thread> workers;
    workers.reserve(count - 1);
    std::size_t started = 1;
    for (; started < count; ++started) {
        try {
            workers.emplace_back(run, started);
        } catch (const std::system_error &) {
            break;
        }
    }
    run(0);
    for (std::size_t slice = started; slice < count; ++slice)
        run(slice);
    for (std::thread &worker : workers)
        worker.join();
    for (const std::exception_ptr &error : errors)
        if (error)
            std::rethrow_exception(error);
}
