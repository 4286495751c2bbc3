#include "auth_pool.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>

AuthPool::AuthPool(unsigned workers, std::size_t queueCapacity) : m_capacity(queueCapacity) {
    for (unsigned i = 0; i < std::max(workers, 1u); ++i) m_threads.emplace_back([this] { run(); });
}

AuthPool::~AuthPool() { stop(); }

bool AuthPool::submit(std::function<void()> job) {
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping || m_queue.size() >= m_capacity) return false;
        m_queue.push_back(std::move(job));
    }
    m_wake.notify_one();
    return true;
}

void AuthPool::stop() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    for (auto& t : m_threads)
        if (t.joinable()) t.join();
}

void AuthPool::run() {
    // A check takes a core for a long while: the threads serving connections
    // come first, so a flood of wrong passwords does not slow the others down.
    // Raising one's own niceness needs no privilege; failing it costs only that.
    (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), kNiceness);
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [&] { return m_stopping || !m_queue.empty(); });
            if (m_queue.empty()) return;
            job = std::move(m_queue.front());
            m_queue.pop_front();
        }
        job();
    }
}

unsigned AuthPool::defaultWorkers(std::size_t bytesPerCheck) {
    const long cores = ::sysconf(_SC_NPROCESSORS_ONLN);
    const long pages = ::sysconf(_SC_PHYS_PAGES), pageSize = ::sysconf(_SC_PAGESIZE);
    // One core is left to the threads that serve connections.
    unsigned n = cores > 1 ? static_cast<unsigned>(cores - 1) : 1;
    if (pages > 0 && pageSize > 0 && bytesPerCheck > 0) {
        const auto byMemory = static_cast<unsigned long long>(pages) * static_cast<unsigned long long>(pageSize) / 4 /
                              bytesPerCheck;
        n = static_cast<unsigned>(std::min<unsigned long long>(n, byMemory));
    }
    return std::max(n, 1u);
}
