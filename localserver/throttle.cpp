/*
 * Limits attempts per string key. FailureThrottle backs a key off after repeated failures, and
 * WindowCounter caps events per key in fixed windows. Each keeps a map of entries under its own
 * mutex and takes the current time as a parameter. When a map reaches its key limit, stale entries
 * go first and then the oldest one.
 */
#include "throttle.h"

#include <algorithm>

namespace {

// Example: 1.2 seconds left is answered 2.
long long wholeSecondsUntil(ThrottleClock::time_point when, ThrottleClock::time_point now) {
    if (when <= now) return 0;
    // Rounded up: a client told 0 would come back at once.
    return std::chrono::ceil<std::chrono::seconds>(when - now).count();
}

}  // namespace

long long FailureThrottle::waitSeconds(const std::string& key, ThrottleClock::time_point now) {
    std::lock_guard lock(m_mutex);
    auto it = m_entries.find(key);
    if (it == m_entries.end()) return 0;
    return wholeSecondsUntil(it->second.blockedUntil, now);
}

// An entry idle for forgetAfter is reset to zero failures before this one is counted.
void FailureThrottle::failed(const std::string& key, ThrottleClock::time_point now) {
    std::lock_guard lock(m_mutex);
    auto it = m_entries.find(key);
    if (it == m_entries.end()) {
        if (m_entries.size() >= m_limits.maxKeys) makeRoom(now);
        it = m_entries.emplace(key, Entry{}).first;
    } else if (now - it->second.last >= m_limits.forgetAfter) {
        it->second = Entry{};
    }
    Entry& e = it->second;
    e.last = now;
    // With the default limits the first five failures cost nothing. The sixth waits 1 s, the
    // seventh 2 s and the eighth 4 s; from the fifteenth (2^9 = 512 s) the 300 s ceiling holds.
    if (++e.failures <= m_limits.freeFailures) return;
    // Doubling, capped; the shift is bounded so it cannot overflow.
    const unsigned doublings = std::min(e.failures - m_limits.freeFailures - 1, 30u);
    auto delay = m_limits.firstDelay * (1LL << doublings);
    if (delay > m_limits.maxDelay) delay = m_limits.maxDelay;
    e.blockedUntil = now + delay;
}

// A success forgets the key, so the next failure starts from zero.
void FailureThrottle::succeeded(const std::string& key) {
    std::lock_guard lock(m_mutex);
    m_entries.erase(key);
}

// Drops idle, unblocked entries first; if the map is still full, it drops the one with the oldest
// failure so the caller's insert fits.
void FailureThrottle::makeRoom(ThrottleClock::time_point now) {
    std::erase_if(m_entries, [&](const auto& kv) {
        return now - kv.second.last >= m_limits.forgetAfter && kv.second.blockedUntil <= now;
    });
    if (m_entries.size() < m_limits.maxKeys) return;
    auto oldest = std::min_element(m_entries.begin(), m_entries.end(),
                                   [](const auto& a, const auto& b) { return a.second.last < b.second.last; });
    m_entries.erase(oldest);
}

// A window starts at the key's first event after the last window ran out, not on a clock boundary.
// Example: with limit 3, the fourth call in a window returns false and leaves the count at 3.
bool WindowCounter::take(const std::string& key, ThrottleClock::time_point now) {
    std::lock_guard lock(m_mutex);
    auto it = m_entries.find(key);
    if (it == m_entries.end()) {
        if (m_entries.size() >= m_maxKeys) {
            std::erase_if(m_entries, [&](const auto& kv) { return now - kv.second.start >= m_window; });
            if (m_entries.size() >= m_maxKeys)
                m_entries.erase(std::min_element(m_entries.begin(), m_entries.end(), [](const auto& a, const auto& b) {
                    return a.second.start < b.second.start;
                }));
        }
        it = m_entries.emplace(key, Entry{0, now}).first;
    } else if (now - it->second.start >= m_window) {
        it->second = Entry{0, now};
    }
    if (it->second.count >= m_limit) return false;
    ++it->second.count;
    return true;
}

long long WindowCounter::waitSeconds(const std::string& key, ThrottleClock::time_point now) {
    std::lock_guard lock(m_mutex);
    auto it = m_entries.find(key);
    // An unknown key or one under its limit waits 0. Otherwise it waits until its window ends, and
    // 0 once that has passed.
    if (it == m_entries.end() || it->second.count < m_limit) return 0;
    return wholeSecondsUntil(it->second.start + m_window, now);
}
