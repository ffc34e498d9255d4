#pragma once
// Worker threads: started and never waited for.
#include <functional>
#include <thread>

namespace quorbel {

inline void StartWorker(std::function<void()> work) { std::thread(std::move(work)).detach(); }

}  // namespace quorbel
