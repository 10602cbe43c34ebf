#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace krobtest
{
// A program of the tests' own run to its end in a process of its own, for what only a whole
// process can show: an unloaded module, a process that exits. Not JUCE's ChildProcess, which
// reads a death by signal as exit code 0.
struct ChildRun
{
    int status = -1; // as waitpid gives it
    std::string output;

    bool exitedWith (int code) const { return WIFEXITED (status) && WEXITSTATUS (status) == code; }

    std::string howItEnded() const
    {
        if (WIFSIGNALED (status))
            return "killed by signal " + std::to_string (WTERMSIG (status));
        if (WIFEXITED (status))
            return "exit code " + std::to_string (WEXITSTATUS (status));
        return "never started";
    }
};

// The program and its arguments, each quoted for the shell; what it writes to stdout is kept.
inline ChildRun runChild (const std::vector<std::string>& programAndArguments)
{
    std::string command = "exec "; // the program in the shell's place, so that its own end is seen
    for (const auto& word : programAndArguments)
        command += "'" + word + "' ";
    ChildRun run;
    FILE* pipe = ::popen (command.c_str(), "r");
    if (pipe == nullptr)
        return run;
    char buffer[256];
    while (std::fgets (buffer, sizeof (buffer), pipe) != nullptr)
        run.output += buffer;
    run.status = ::pclose (pipe);
    return run;
}
} // namespace krobtest
