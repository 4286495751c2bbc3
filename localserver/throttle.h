#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

using ThrottleClock = std::chrono::steady_clock;

// Slows down the attempts under one key (a client address, a user name) after
// a few failures: each further failure doubles the wait, up to a ceiling, so a
// guesser gets a handful of tries an hour while a physician who mistypes is
// only held back for a while, never locked out. A key with no failure for
// `forgetAfter` starts over. The table holds at most `maxKeys` keys.
class FailureThrottle {
public:
    struct Limits {
        unsigned freeFailures = 5;
        std::chrono::seconds firstDelay{1};
        std::chrono::seconds maxDelay{300};
        std::chrono::seconds forgetAfter{3600};
        std::size_t maxKeys = 10000;
    };
    explicit FailureThrottle(Limits limits) : m_limits(limits) {}

    // Whole seconds still to wait before the next attempt under `key`; 0: go on.
    long long waitSeconds(const std::string& key, ThrottleClock::time_point now = ThrottleClock::now());
    void failed(const std::string& key, ThrottleClock::time_point now = ThrottleClock::now());
    void succeeded(const std::string& key);

private:
    struct Entry {
        unsigned failures = 0;
        ThrottleClock::time_point last, blockedUntil;
    };
    void makeRoom(ThrottleClock::time_point now);

    Limits m_limits;
    std::mutex m_mutex;
    std::unordered_map<std::string, Entry> m_entries;
};

// Counts events per key in fixed windows (say, an hour) and refuses past a limit.
// The table holds at most `maxKeys` keys; when it is full, the key whose window
// began first is dropped.
class WindowCounter {
public:
    WindowCounter(unsigned limit, std::chrono::seconds window, std::size_t maxKeys = 10000)
        : m_limit(limit), m_window(window), m_maxKeys(maxKeys) {}

    // Counts one event; false (and not counted) when the key has reached its limit.
    bool take(const std::string& key, ThrottleClock::time_point now = ThrottleClock::now());
    // Whole seconds until `key` may count again; 0 when it may now.
    long long waitSeconds(const std::string& key, ThrottleClock::time_point now = ThrottleClock::now());

private:
    struct Entry {
        unsigned count = 0;
        ThrottleClock::time_point start;
    };
    unsigned m_limit;
    std::chrono::seconds m_window;
    std::size_t m_maxKeys;
    std::mutex m_mutex;
    std::unordered_map<std::string, Entry> m_entries;
};
