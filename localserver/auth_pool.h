#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// A few threads for the password checks, so that a slow Argon2id check never
// holds a thread that polls connections. The queue is bounded: when it is
// full the caller answers at once instead of letting the wait grow.
class AuthPool {
public:
    AuthPool(unsigned workers, std::size_t queueCapacity);
    ~AuthPool();  // runs what is queued, then joins
    AuthPool(const AuthPool&) = delete;
    AuthPool& operator=(const AuthPool&) = delete;

    // False when the queue is full or the pool is stopping; the job is then not run.
    bool submit(std::function<void()> job);
    // Runs what is queued and joins; later submits are refused. Safe to call twice.
    void stop();

    // One fewer than there are cores, and no more than a quarter of the memory
    // holds at `bytesPerCheck` each; at least one.
    static unsigned defaultWorkers(std::size_t bytesPerCheck);

private:
    static constexpr int kNiceness = 10;
    void run();

    std::size_t m_capacity;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_queue;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};
