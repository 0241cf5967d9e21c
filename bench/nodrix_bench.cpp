// One run of a resident NODRIX in a host path of 10,000 files that holds neither the message
// file nor a semaphore, through bbshost's worker step (host::SessionWorker over a session with
// the shared status attached), as the worker runs its events.
//
//   nodrix_bench [Google Benchmark options]   the time per run
//   nodrix_bench --events=N                   runs N events and nothing else, for counting the
//                                             system calls of a fixed number of runs
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "platform/host/host_session.h"
#include "platform/host/session_status.h"
#include "platform/host/session_worker.h"

namespace {

namespace fs = std::filesystem;

constexpr int kHostPathFiles = 10000;

// The host path and a started session over it; removed at exit.
struct BenchSession {
    fs::path scratch;
    std::unique_ptr<host::HostSession> session;
    host::SessionStatus status;
    std::unique_ptr<host::SessionWorker> worker;

    explicit BenchSession(int runs) {
        char pattern[] = "/tmp/nodrix-bench-XXXXXX";
        if (mkdtemp(pattern) == nullptr) std::abort();
        scratch = pattern;
        const fs::path hostPath = scratch / "bbs";
        fs::create_directory(hostPath);
        char name[16];
        for (int i = 0; i < kHostPathFiles; ++i) {
            std::snprintf(name, sizeof name, "U%07d.DAT", i);
            std::ofstream(hostPath / name) << "x";
        }
        // A host path in use has not changed in the last moments; a directory changed within
        // the last two seconds makes the DOS layer check each missing name on the host.
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        host::SessionSettings settings;
        settings.module = NODRIX_MODULE;
        settings.hostPath = hostPath.string();
        settings.log = (scratch / "bbs.log").string();
        settings.runs = runs;
        settings.echoCallerOutput = false;
        settings.args = {"NODRIX.NOW"};
        session = std::make_unique<host::HostSession>(settings);
        session->AttachStatus(&status);
        if (const auto started = session->Start(); !started) {
            std::fprintf(stderr, "session did not start: %s\n", started.Error().text.c_str());
            std::exit(1);
        }
        status.eventState.store(host::EventState::between);  // as the worker does after Start
        // The bench process's parent stands for the supervisor: the worker looks for it at
        // each boundary, as in bbshost.
        worker = std::make_unique<host::SessionWorker>(*session, status, ::getppid());
    }
    ~BenchSession() {
        worker.reset();
        session.reset();
        std::error_code ignored;
        fs::remove_all(scratch, ignored);
    }
};

void ResidentRunWithNothingPresent(benchmark::State& state) {
    BenchSession bench(INT_MAX);
    bench.worker->RunEvent();  // the first run of a load writes the start line
    for (auto _ : state) {
        if (!bench.worker->RunEvent()) state.SkipWithError("the session ended");
    }
    if (bench.session->LoggedOff()) state.SkipWithError("the caller was logged off");
    if (bench.session->LastEvent().end != host::EventEnd::resident) {
        state.SkipWithError("the module did not stay resident");
    }
}
BENCHMARK(ResidentRunWithNothingPresent)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strncmp(argv[1], "--events=", 9) == 0) {
        const int events = std::atoi(argv[1] + 9);
        BenchSession bench(events);
        while (bench.worker->RunEvent()) {
        }
        std::printf("%zu events\n", static_cast<std::size_t>(bench.session->EventCount()));
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
