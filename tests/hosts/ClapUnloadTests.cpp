// The built Krob.clap in hosts that lend no timers or descriptors and hold the plug-in's request
// for a callback while they destroy the last instance, call deinit and unload the module. Each
// host runs in a process of its own (process/ClapUnloadHost.cpp), so that the module really goes.

#include "support/ChildRun.h"

#include <gtest/gtest.h>

namespace
{
struct HostShape
{
    const char* name;
    std::vector<std::string> arguments;
    // Only a thread left behind in the host keeps the module in memory.
    bool staysMapped;
    // Where the host's lock decides who goes first, the fault showed in most runs, not all.
    int runs;
};
} // namespace

// A request held past the watcher's wait used to leave its thread to return into a module that
// was no longer mapped.
TEST (ClapUnload, NoThreadReturnsIntoAnUnloadedModule)
{
    const HostShape shapes[] = {
        { "answers each request at once", { "notes" }, false, 1 },
        { "holds the request 1 s", { "holds", "1000" }, true, 1 },
        { "holds its own lock 100 ms and unloads under it", { "locks", "100" }, true, 3 },
    };
    for (const auto& shape : shapes)
        for (int i = 0; i < shape.runs; ++i)
        {
            SCOPED_TRACE (shape.name);
            std::vector<std::string> command { KROB_CLAP_UNLOAD_HOST, KROB_CLAP_PATH };
            command.insert (command.end(), shape.arguments.begin(), shape.arguments.end());
            const auto run = krobtest::runChild (command);
            ASSERT_TRUE (run.exitedWith (0)) << run.howItEnded() << ": " << run.output;
            EXPECT_EQ (run.output, shape.staysMapped ? "mapped\n" : "unmapped\n");
        }
}
