// How long work (a scan of the storage, an export, a check) tells how far it
// got, and learns that it is to stop.
#pragma once

#include <cstddef>
#include <functional>

// Told how far the work got; false when it is to stop. Called from one
// thread at a time, not necessarily the one that started the work.
using TProgressReport = std::function<bool(std::size_t done, std::size_t total)>;
