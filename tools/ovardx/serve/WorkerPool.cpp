#include "tools/ovardx/serve/WorkerPool.h"

#include <chrono>

namespace ovardx::serve {

namespace {

// How long a worker that just finished looks for the next job before it
// sleeps: about the time a keep-alive client takes to read an answer and
// send its next request. A sleeping thread takes milliseconds to wake on a
// busy machine.
constexpr std::chrono::microseconds kLookBeforeSleep{200};

}  // namespace

WorkerPool::WorkerPool(int workers, int queueLimit)
    : workers_(workers), queueLimit_(static_cast<std::size_t>(queueLimit)) {}

WorkerPool::~WorkerPool() { Shutdown(); }

void WorkerPool::Start() {
    std::lock_guard lock(mutex_);
    if (!threads_.empty() || stopping_) return;
    threads_.reserve(static_cast<std::size_t>(workers_));
    for (int i = 0; i < workers_; ++i) {
        sleepers_.push_back(std::make_unique<Sleeper>());
        threads_.emplace_back([this, &me = *sleepers_.back()] { Work(me); });
    }
}

bool WorkerPool::TryPost(std::function<void()> job) {
    Sleeper* waking = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (stopping_ || jobs_.size() >= queueLimit_) return false;
        jobs_.push_back(std::move(job));
        ++queued_;
        // A worker looking for a job takes one; any more wake sleepers.
        if (jobs_.size() > static_cast<std::size_t>(looking_.load()) && !idle_.empty()) {
            waking = idle_.back();
            idle_.pop_back();
            waking->woken = true;
        }
    }
    if (waking != nullptr) waking->wake.notify_one();
    return true;
}

void WorkerPool::Shutdown() {
    {
        std::lock_guard lock(mutex_);
        if (stopping_ && threads_.empty()) return;
        stopping_ = true;
        stopping_flag_ = true;
        for (Sleeper* sleeper : idle_) {
            sleeper->woken = true;
            sleeper->wake.notify_one();
        }
        idle_.clear();
    }
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
}

void WorkerPool::Work(Sleeper& me) {
    for (bool justWorked = false;; justWorked = true) {
        // Only when the pool has gone quiet (the last busy worker, a client
        // that waits for each answer), and one worker at a time: looking
        // must never take the cores from busy workers.
        int nobody = 0;
        if (justWorked && busy_ == 0 && looking_.compare_exchange_strong(nobody, 1)) {
            for (const auto end = std::chrono::steady_clock::now() + kLookBeforeSleep;
                 queued_ == 0 && !stopping_flag_ && std::chrono::steady_clock::now() < end;) {
            }
            looking_ = 0;
        }
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            while (jobs_.empty() && !stopping_) {
                me.woken = false;
                idle_.push_back(&me);
                me.wake.wait(lock, [&me] { return me.woken; });
            }
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
            --queued_;
            ++busy_;
        }
        job();
        --busy_;
    }
}

}  // namespace ovardx::serve
