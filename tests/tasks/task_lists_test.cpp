// SPDX-License-Identifier: GPL-3.0-or-later
#include "tasks/task_lists.h"

#include <gtest/gtest.h>

namespace quorbel {
namespace {

TaskRecord Task(std::string url) {
    TaskRecord r;
    r.pageUrl = std::move(url);
    return r;
}

// The record carries only a page address, the one field these lookups are given to match.
TEST(TaskLists, FindsByTheExactAddressInListOrder) {
    TaskLists lists;
    // An empty TaskLists answers Nowhere for any address rather than failing.
    EXPECT_EQ(lists.FindTaskByUrl(Task("http://a/1")), TaskFound::Nowhere);

    lists.AppendFinished(Task("http://a/1"));
    lists.AppendFailed(Task("http://a/2"));
    lists.AppendFailed(Task("http://a/1"));
    // Each case pairs an address with the list expected to hold it. The match is exact: a change
    // of case or a trailing space misses, and an empty address matches nothing.
    const struct {
        const char* url;
        TaskFound found;
    } cases[] = {
        {"http://a/1", TaskFound::Finished},  // also failed: the finished list is searched first
        {"http://a/2", TaskFound::Failed},   {"HTTP://a/1", TaskFound::Nowhere},
        {"http://a/1 ", TaskFound::Nowhere}, {"", TaskFound::Nowhere},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lists.FindTaskByUrl(Task(c.url)), c.found) << c.url;
    }
    lists.AppendRunning(Task("http://a/1"));
    EXPECT_EQ(lists.FindTaskByUrl(Task("http://a/1")), TaskFound::Running);
}

TEST(TaskLists, TheRunnerEndsATaskWhereverItStands) {
    TaskLists lists;
    // Each running task gets one segment address, so the test can see which list keeps segment
    // lists.
    for (const char* url : {"http://1", "http://2", "http://3"}) {
        TaskRecord r = Task(url);
        r.partUrls = {"p"};
        lists.AppendRunning(r);
    }
    // WithLock returns the callback's result, so this copies the front record under the lock, as
    // the runner would hold it.
    TaskRecord first = lists.WithLock([](TaskListsData& d) { return d.runningTasks.front(); });
    first.endTime = "09-12-31 23:05:07";
    lists.FinishRunning(first);
    // The list was changed while the task ran: the runner's task is found where it is now.
    lists.SwapRunning(0, 1);
    TaskRecord second = Task("http://2");
    second.partUrls = {"p"};
    second.endTime = "09-12-31 23:06:07";
    lists.FailRunning(second);
    lists.WithLock([](TaskListsData& d) {
        ASSERT_EQ(d.runningTasks.size(), 1u);
        EXPECT_EQ(d.runningTasks.front().pageUrl, "http://3");
        ASSERT_EQ(d.finishedTasks.size(), 1u);
        EXPECT_EQ(d.finishedTasks[0].endTime, "09-12-31 23:05:07");
        EXPECT_EQ(d.finishedTasks[0].partUrls, std::vector<std::string>{"p"});  // kept: no new resolution
        ASSERT_EQ(d.failedTasks.size(), 1u);
        EXPECT_EQ(d.failedTasks[0].endTime, "09-12-31 23:06:07");
        EXPECT_TRUE(d.failedTasks[0].partUrls.empty());  // resolved again when queued again
    });
}

TEST(TaskLists, RemovesAtAPositionKeepingTheOrder) {
    std::vector<TaskRecord> list{Task("a"), Task("b"), Task("c")};
    // Positions 5 and -1 are out of range and leave the list unchanged; only index 1 erases, and
    // "c" moves down into its place.
    RemoveAt(list, 5);
    RemoveAt(list, -1);
    RemoveAt(list, 1);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].pageUrl, "a");
    EXPECT_EQ(list[1].pageUrl, "c");
}

TEST(TaskLists, RemovesFinishedAndFailedEntriesThatStillExist) {
    TaskLists lists;
    lists.AppendFinished(Task("a"));
    lists.AppendFinished(Task("b"));
    lists.AppendFailed(Task("c"));
    // With two finished entries, index 2 is past the end and gives false; index 0 erases "a" and
    // gives true, leaving "b".
    EXPECT_FALSE(lists.RemoveFinished(2));
    EXPECT_TRUE(lists.RemoveFinished(0));
    // The failed list has one entry, so index 1 gives false and index 0 empties it.
    EXPECT_FALSE(lists.RemoveFailed(1));
    EXPECT_TRUE(lists.RemoveFailed(0));
    lists.WithLock([](TaskListsData& d) {
        ASSERT_EQ(d.finishedTasks.size(), 1u);
        EXPECT_EQ(d.finishedTasks[0].pageUrl, "b");
        EXPECT_TRUE(d.failedTasks.empty());
    });
}

TEST(TaskLists, KnowsWhetherThisThreadHoldsTheLock) {
    TaskLists lists;
    // HeldByThisThread is true only while this thread is inside WithLock, false before and after.
    EXPECT_FALSE(lists.HeldByThisThread());
    EXPECT_TRUE(lists.WithLock([&](TaskListsData&) { return lists.HeldByThisThread(); }));
    EXPECT_FALSE(lists.HeldByThisThread());
}

}  // namespace
}  // namespace quorbel
