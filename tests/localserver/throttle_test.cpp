// The tables that slow down failed logins and count lookups, on a clock the test moves.
#include <gtest/gtest.h>

#include "localserver/throttle.h"

using namespace std::chrono_literals;

namespace {

const ThrottleClock::time_point t0{};

FailureThrottle::Limits limits() {
    FailureThrottle::Limits l;
    l.freeFailures = 3;
    l.firstDelay = 2s;
    l.maxDelay = 30s;
    l.forgetAfter = 600s;
    l.maxKeys = 4;
    return l;
}

}  // namespace

TEST(FailureThrottleTest, WaitGrowsAfterTheFreeFailuresUpToTheCeiling) {
    struct Row {
        const char* name;
        unsigned failures;  // all at t0
        long long wait;     // seconds asked at t0
    };
    const Row rows[] = {
        {"none", 0, 0},
        {"within the free ones", 3, 0},
        {"first beyond", 4, 2},
        {"second beyond doubles", 5, 4},
        {"third beyond doubles again", 6, 8},
        {"capped", 9, 30},
        {"capped however many", 200, 30},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FailureThrottle t(limits());
        for (unsigned i = 0; i < row.failures; ++i) t.failed("ana", t0);
        EXPECT_EQ(t.waitSeconds("ana", t0), row.wait);
        EXPECT_EQ(t.waitSeconds("bia", t0), 0) << "another key is not held back";
    }
}

TEST(FailureThrottleTest, NeverLocksOutForGood) {
    FailureThrottle t(limits());
    for (int i = 0; i < 50; ++i) t.failed("ana", t0);
    // The wait runs out...
    EXPECT_EQ(t.waitSeconds("ana", t0 + 29s), 1);
    EXPECT_EQ(t.waitSeconds("ana", t0 + 30s), 0);
    // ...one more failure then waits the ceiling again, not longer.
    t.failed("ana", t0 + 30s);
    EXPECT_EQ(t.waitSeconds("ana", t0 + 30s), 30);
    // Quiet for long enough, the count starts over.
    t.failed("ana", t0 + 30s + 600s);
    EXPECT_EQ(t.waitSeconds("ana", t0 + 30s + 600s), 0);
    // A success clears it at once.
    for (int i = 0; i < 10; ++i) t.failed("bia", t0);
    t.succeeded("bia");
    EXPECT_EQ(t.waitSeconds("bia", t0), 0);
}

TEST(FailureThrottleTest, TableStaysBoundedAndDropsTheQuietestFirst) {
    FailureThrottle t(limits());
    // "old" failed first; four more keys then fill and overflow the table.
    for (int i = 0; i < 5; ++i) t.failed("old", t0);
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 5; ++i) t.failed("k" + std::to_string(k), t0 + std::chrono::seconds(1 + k));
    EXPECT_EQ(t.waitSeconds("old", t0 + 1s), 0) << "the oldest key made room";
    EXPECT_GT(t.waitSeconds("k3", t0 + 5s), 0) << "the newest is kept";
}

TEST(WindowCounterTest, RefusesPastTheLimitUntilTheWindowEnds) {
    WindowCounter c(2, 3600s, 3);
    EXPECT_TRUE(c.take("crm:a", t0));
    EXPECT_TRUE(c.take("crm:a", t0 + 10s));
    EXPECT_EQ(c.waitSeconds("crm:a", t0 + 10s), 3590);
    EXPECT_FALSE(c.take("crm:a", t0 + 20s));
    EXPECT_TRUE(c.take("crm:b", t0 + 20s)) << "counted per key";
    EXPECT_EQ(c.waitSeconds("crm:b", t0 + 20s), 0);
    EXPECT_TRUE(c.take("crm:a", t0 + 3600s)) << "a new window";
}

TEST(WindowCounterTest, TableStaysBoundedAndDropsTheEarliestWindow) {
    WindowCounter c(1, 3600s, 2);
    EXPECT_TRUE(c.take("a", t0));
    EXPECT_TRUE(c.take("b", t0 + 1s));
    EXPECT_TRUE(c.take("c", t0 + 2s));  // full: "a" goes
    EXPECT_FALSE(c.take("c", t0 + 3s));
    EXPECT_EQ(c.waitSeconds("a", t0 + 3s), 0) << "dropped";
    EXPECT_EQ(c.waitSeconds("b", t0 + 3s), 3598) << "kept";
}
