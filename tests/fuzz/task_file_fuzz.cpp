// SPDX-License-Identifier: GPL-3.0-or-later
// A damaged or hand-edited task file. Whatever was read must survive the next save: the file written for it reads
// back to the same lists.
#include <cstdlib>

#include "tasks/task_file.h"
#include "tests/fuzz/fuzz_scratch.h"

using namespace quorbel;

namespace {

bool SameLists(const TaskListsData& a, const TaskListsData& b) {
    return a.runningTasks == b.runningTasks && a.finishedTasks == b.finishedTasks && a.failedTasks == b.failedTasks;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TaskListsData read;
    if (!ReadTaskFile(fuzz::WriteScratch("tivok.task", fuzz::AsText(data, size)), read))
        return 0;

    // A value read may still hold a lone CR, which the writer turns into a space; from then on it is stable.
    TaskListsData saved;
    if (!ReadTaskFile(fuzz::WriteScratch("tivok.task", FormatTaskFile(read)), saved))
        std::abort();
    TaskListsData savedAgain;
    if (!ReadTaskFile(fuzz::WriteScratch("tivok.task", FormatTaskFile(saved)), savedAgain))
        std::abort();
    if (!SameLists(saved, savedAgain))
        std::abort();
    if (saved.runningTasks.size() != read.runningTasks.size() ||
        saved.finishedTasks.size() != read.finishedTasks.size() ||
        saved.failedTasks.size() != read.failedTasks.size()) {
        std::abort();  // a save lost or invented a task
    }
    return 0;
}
