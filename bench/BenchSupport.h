// What the benchmark programs share: running the benchmarks the way the
// program runs algorithms, and starting a reference tool.
#pragma once

#include "algorithms/AlgorithmThread.h"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

extern char** environ;

// As in the program: the algorithm thread and its help threads run while the
// benchmarks do.
inline int RunBenchmarksWithAlgorithmThread(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    CAlgorithmThread::Get().Start(0);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (CAlgorithmThread::Get().IsRunning()) CAlgorithmThread::Get().Stop();
    return 0;
}

// Runs the algorithm thread with the given number of help threads (0: the
// algorithm runs without the thread) and records the count in the results.
inline void UseHelpThreads(benchmark::State& state, int64_t count)
{
    if (count == 0) {
        CAlgorithmThread::Get().Stop();
    } else {
        CAlgorithmThread::Get().Start(static_cast<int32_t>(count));
    }
    state.counters["help_threads"] = CAlgorithmThread::Get().HelpThreadCount();
}

// Runs a tool found on the PATH with an argument vector (no shell); its exit
// code, or -1 when it could not run.
inline int RunTool(std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
