#pragma once

#include <atomic>
#include <thread>
#include <vector>

namespace testsupport {

// Runs work(t) for t = 0 .. count - 1, each on its own thread, all released at once so that
// their calls overlap as much as they can; returns when every thread is done.
template <typename Work>
void run_together(int count, Work work) {
    std::atomic<int> waiting{count};
    std::vector<std::thread> threads;
    threads.reserve(static_cast<size_t>(count));
    for (int t = 0; t < count; ++t) {
        threads.emplace_back([&waiting, &work, t] {
            waiting.fetch_sub(1);
            while (waiting.load() > 0) {
                std::this_thread::yield();
            }
            work(t);
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
}

// Where a build of a node in or out of the scene tree is called from, and whether the
// engine's rule (only the main thread changes the tree) makes it refuse.
struct WorkerBuildCase {
    const char *what;
    bool in_tree;
    bool on_worker;
    bool refused;
};

inline std::vector<WorkerBuildCase> worker_build_cases() {
    return {{"in the tree, on a worker", true, true, true},
            {"in the tree, on the main thread", true, false, false},
            {"outside the tree, on a worker", false, true, false}};
}

} // namespace testsupport
