#include "driver/CommitOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Plays steps on a fresh order and tells what each claim gave: "a" adds an item, "r3" readies
// item 3, "c" claims ("-" for none, else the item), "e+" and "e-" end a commit, done or not.
std::string play(std::size_t capacity, const std::string& steps) {
    CommitOrder order(capacity);
    std::istringstream words(steps);
    std::string claims;
    for (std::string step; words >> step;) {
        if (step == "a") {
            order.add();
        } else if (step[0] == 'r') {
            order.ready(std::stoull(step.substr(1)));
        } else if (step == "c") {
            const std::optional<std::uint64_t> item = order.claim();
            claims += (item ? std::to_string(*item) : "-") + " ";
        } else {
            order.endCommit(step == "e+");
        }
    }
    claims += "/" + std::to_string(order.committed()) + "/" + std::to_string(order.onTheirWay());
    return claims;
}

}  // namespace

TEST(CommitOrder, AnItemIsCommittedOnlyWhenReadyAfterEveryOneBeforeItAndByOneThread) {
    const struct {
        const char* name;
        std::size_t capacity;
        const char* steps;
        const char* claims;
    } cases[] = {
        {"nothing to commit", 4, "c a c", "- - /0/1"},
        {"in order", 4, "a a r0 c e+ r1 c e+ c", "0 1 - /2/0"},
        {"a later item ready first waits", 4, "a a r1 c r0 c e+ c e+", "- 0 1 /2/0"},
        {"one committing thread at a time", 4, "a a r0 r1 c c e+ c", "0 - 1 /1/1"},
        {"a commit not done is not counted", 4, "a a r0 r1 c e- c", "0 0 /0/2"},
        {"a slot used again is not ready", 2, "a r0 c e+ a r1 c e+ a c a", "0 1 - /2/2"},
        {"around the ring", 2, "a a r1 r0 c e+ a r2 c e+ c e+ c", "0 1 2 - /3/0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(play(c.capacity, c.steps), c.claims);
    }
}

// As the writer pool uses it: threads ready items in any order and commit what is their turn,
// with the lock let go during each commit.
TEST(CommitOrder, ThreadsThatReadyInAnyOrderCommitInOrderOneAtATime) {
    constexpr std::size_t capacity = 8;
    constexpr std::uint64_t items = 4000;
    CommitOrder order(capacity);
    std::mutex lock;
    std::vector<std::uint64_t> committed;
    int committing = 0;
    bool overlapped = false;
    std::uint64_t nextFree = 0;
    auto work = [&](unsigned seed) {
        std::mt19937 random(seed);
        std::unique_lock<std::mutex> guard(lock);
        for (;;) {
            if (nextFree == items) break;
            if (order.onTheirWay() == capacity) {
                // Room comes only from commits: yield to the others.
                guard.unlock();
                std::this_thread::yield();
                guard.lock();
                continue;
            }
            const std::uint64_t item = order.add();
            ++nextFree;
            guard.unlock();
            for (unsigned spin = random() % 200; spin > 0; --spin) std::this_thread::yield();
            guard.lock();
            order.ready(item);
            while (const std::optional<std::uint64_t> next = order.claim()) {
                guard.unlock();
                overlapped = overlapped || ++committing != 1;
                committed.push_back(*next);
                std::this_thread::yield();
                --committing;
                guard.lock();
                order.endCommit(true);
            }
        }
    };
    std::vector<std::thread> threads;
    for (unsigned index = 0; index < 4; ++index) threads.emplace_back(work, index);
    for (std::thread& thread : threads) thread.join();
    std::vector<std::uint64_t> expected(items);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_FALSE(overlapped);
    EXPECT_EQ(committed, expected);
    EXPECT_EQ(order.committed(), items);
}
