#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace ovardx::serve {

// The service's workers: a fixed number of threads running complete
// requests, and a bounded queue of requests waiting for one. A request
// that finds the queue full is refused by the caller (answered 503), never
// waited for: the caller is the I/O thread, which must not block.
// An idle worker that was busy last is woken first: its SQLite handles,
// statement caches and CPU caches are the warm ones, so a keep-alive client
// keeps meeting the same thread, as it did when a thread served a whole
// connection. The threads start with Start(), not before: the process may still fork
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
    struct Sleeper {
        std::condition_variable wake;
        bool woken = false;
    };
    void Work(Sleeper& me);

    const int workers_;
    const std::size_t queueLimit_;
    std::mutex mutex_;
    std::deque<std::function<void()>> jobs_;
    std::atomic<std::size_t> queued_{0};  // jobs_.size(), read without the lock
    std::atomic<int> looking_{0};
    std::atomic<int> busy_{0};  // workers running a job
    std::atomic<bool> stopping_flag_{false};  // stopping_, read without the lock         // workers looking for a job before they sleep
    std::vector<Sleeper*> idle_;  // the most recently idle last
    std::vector<std::unique_ptr<Sleeper>> sleepers_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace ovardx::serve
