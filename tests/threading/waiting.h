// Bounded waiting for the threading tests: every wait fails the test after a few seconds
// instead of hanging it.
#pragma once

#include <chrono>
#include <thread>

namespace CalvaronTest {

/// How long a test waits for something another thread does, in milliseconds.
constexpr int Patience = 5000;

/// Polls `condition` until it holds (true) or `Patience` has passed (false).
template <class F>
bool Eventually(F condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(Patience);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

}  // namespace CalvaronTest
