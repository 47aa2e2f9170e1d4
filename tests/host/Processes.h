#pragma once

// Running other programs from the host tests (the built Standalone, Ardour's tools, sox):
// spawned with a chosen environment and their output in a file, waited for with a deadline.
// Waiting on another process has no clock to inject, so the waits poll.

#include <juce_core/juce_core.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace qb::test
{
/** Polls until `done` holds or `seconds` pass; true when it held. */
template<typename Condition>
bool waitFor (Condition done, double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double> (seconds);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
    return true;
}

/** Starts `args` (args[0] a path) with this process's environment plus `environment`, its
    standard output and error appended to `output` when given. The process id, or -1. */
inline pid_t spawnProcess (const std::vector<std::string>& args,
                           const std::map<std::string, std::string>& environment = {},
                           const std::optional<juce::File>& output = std::nullopt)
{
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
    {
        const std::string entry (*e);
        if (environment.count (entry.substr (0, entry.find ('='))) == 0)
            env.push_back (entry);
    }
    for (const auto& [name, value] : environment)
        env.push_back (name + "=" + value);

    std::vector<char*> argv, envp;
    for (const auto& a : args)
        argv.push_back (const_cast<char*> (a.c_str()));
    argv.push_back (nullptr);
    for (const auto& e : env)
        envp.push_back (const_cast<char*> (e.c_str()));
    envp.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    if (output)
    {
        const auto path = output->getFullPathName().toStdString();
        posix_spawn_file_actions_addopen (&actions, 1, path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_adddup2 (&actions, 1, 2);
    }
    pid_t pid = -1;
    const auto failed = posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy (&actions);
    return failed != 0 ? -1 : pid;
}

/** How a process ended. */
struct ProcessEnd
{
    bool started = false;
    bool finished = false; // false: still running at the deadline, then killed
    bool exited = false;   // false: ended by a signal
    int exitCode = -1;
    int signal = 0;

    bool succeeded() const { return finished && exited && exitCode == 0; }
    juce::String describe() const
    {
        if (!started)
            return "could not be started";
        if (!finished)
            return "did not finish in time";
        if (!exited)
            return "was ended by signal " + juce::String (signal);
        return "exited with code " + juce::String (exitCode);
    }
};

/** Waits up to `seconds` for `pid`; kills it when it is still running then. */
inline ProcessEnd waitForProcess (pid_t pid, double seconds)
{
    ProcessEnd end;
    end.started = pid > 0;
    if (!end.started)
        return end;
    int status = 0;
    end.finished = waitFor ([&] { return ::waitpid (pid, &status, WNOHANG) == pid; }, seconds);
    if (!end.finished)
    {
        ::kill (pid, SIGKILL);
        ::waitpid (pid, &status, 0);
        return end;
    }
    end.exited = WIFEXITED (status);
    end.exitCode = end.exited ? WEXITSTATUS (status) : -1;
    end.signal = WIFSIGNALED (status) ? WTERMSIG (status) : 0;
    return end;
}

/** Runs `args` to its end (or `seconds`), output into `output`. */
inline ProcessEnd runProcess (const std::vector<std::string>& args,
                              const std::map<std::string, std::string>& environment, const juce::File& output,
                              double seconds)
{
    return waitForProcess (spawnProcess (args, environment, output), seconds);
}

} // namespace qb::test
