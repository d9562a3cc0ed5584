#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace ovardx::serve {

// The service's workers: a fixed number of threads running complete
// requests, and a bounded queue of requests waiting for one. A request
// that finds the queue full is refused by the caller (answered 503), never
// waited for: the caller is the I/O thread, which must not block.
// The threads start with Start(), not before: the process may still fork
// and block signals after the pool is made. Shutdown() runs what is
// queued, then joins the threads.
class WorkerPool {
public:
    WorkerPool(int workers, int queueLimit);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Queues job; false when the queue is full or the pool shut down. A job
    // must not throw.
    bool TryPost(std::function<void()> job);
    void Start();
    void Shutdown();

private:
    void Work();

    const int workers_;
    const std::size_t queueLimit_;
    std::mutex mutex_;
    std::condition_variable jobReady_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace ovardx::serve
