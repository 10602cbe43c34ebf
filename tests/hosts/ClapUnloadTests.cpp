// The built Krob.clap in hosts that lend no timers or descriptors and hold the plug-in's request
// for a callback while they destroy the last instance, call deinit and unload the module. Each
// host runs in a process of its own (process/ClapUnloadHost.cpp), so that the module really goes.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace
{
struct UnloadRun
{
    int status = -1; // as waitpid gives it
    std::string output;
};

UnloadRun runUnloadingHost (const std::string& arguments)
{
    UnloadRun run;
    const auto command = std::string ("'") + KROB_CLAP_UNLOAD_HOST + "' '" + KROB_CLAP_PATH + "' " + arguments;
    FILE* pipe = ::popen (command.c_str(), "r");
    if (pipe == nullptr)
        return run;
    char buffer[256];
    while (std::fgets (buffer, sizeof (buffer), pipe) != nullptr)
        run.output += buffer;
    run.status = ::pclose (pipe);
    return run;
}

struct HostShape
{
    const char* name;
    const char* arguments;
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
        { "answers each request at once", "notes", false, 1 },
        { "holds the request 1 s", "holds 1000", true, 1 },
        { "holds its own lock 100 ms and unloads under it", "locks 100", true, 3 },
    };
    for (const auto& shape : shapes)
        for (int i = 0; i < shape.runs; ++i)
        {
            SCOPED_TRACE (shape.name);
            const auto run = runUnloadingHost (shape.arguments);
            ASSERT_TRUE (WIFEXITED (run.status)) << "the host died of signal " << WTERMSIG (run.status);
            ASSERT_EQ (WEXITSTATUS (run.status), 0) << run.output;
            EXPECT_EQ (run.output, shape.staysMapped ? "mapped\n" : "unmapped\n");
        }
}
