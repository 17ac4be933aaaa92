// fxrender's children (the ffmpeg encoder and decoder) run below fxrender's own scheduling
// priority, so they take the cores only when the plug-in's software rasteriser leaves them.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "tools/fxrender/ChildProcess.h"

namespace {

int OwnNiceness() {
    errno = 0;
    const int niceness = getpriority(PRIO_PROCESS, 0);
    EXPECT_EQ(errno, 0);
    return niceness;
}

// The niceness the child reports once it is running: it waits for a line from us, so it
// reads its priority only after Start has set it, then fails with the value on standard error.
std::string ChildNicenessReport() {
    fxrender::ChildProcess child;
    EXPECT_TRUE(child.Start({"sh", "-c", "read go; echo \"niceness $(nice)\" >&2; exit 3"},
                            fxrender::ChildProcess::Direction::ToChild))
        << child.Error();
    EXPECT_TRUE(child.Write("go\n", 3));
    EXPECT_FALSE(child.Finish());
    return child.Error();
}

TEST(ChildProcessTest, AChildRunsTenStepsBelowUs) {
    const int ours = OwnNiceness();
    EXPECT_NE(ChildNicenessReport().find("niceness " + std::to_string(std::min(ours + 10, 19))), std::string::npos)
        << ChildNicenessReport();
}

TEST(ChildProcessTest, AChildOfANicedProcessStopsAtTheLowestPriority) {
    // This test runs in a process of its own: lowering our priority affects nothing else.
    ASSERT_EQ(setpriority(PRIO_PROCESS, 0, std::max(OwnNiceness(), 15)), 0);
    const std::string report = ChildNicenessReport();
    EXPECT_NE(report.find("niceness 19"), std::string::npos) << report;
}

}  // namespace
