#pragma once

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

namespace scorebridge::testing {

// Runs `work` on a thread of its own and waits up to `limit` for its answer;
// nullopt when none came. The thread is then left to itself, so a check that
// blocks or spins fails its test instead of holding the suite; `work` must
// hold copies of what it uses, not references into the test.
template <class Work>
auto answer_within(std::chrono::milliseconds limit, Work work) -> std::optional<decltype(work())> {
  using Answer = decltype(work());
  auto answer = std::make_shared<std::promise<Answer>>();
  std::future<Answer> future = answer->get_future();
  std::thread([answer, work = std::move(work)]() mutable { answer->set_value(work()); }).detach();
  if (future.wait_for(limit) != std::future_status::ready) return std::nullopt;
  return future.get();
}

}  // namespace scorebridge::testing
