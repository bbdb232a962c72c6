// AutoLISP reader throughput into nothing: every token of a source pulled and looked
// at, per source kind of the engine benchmark, with the Visual LISP names off and on.
// Reported as bytes of source per second.
#include <benchmark/benchmark.h>

#include <string>

#include <tarnwick/lisp/reader.hpp>

#include "source_generator.hpp"

namespace {

using tarnwick::bench::SourceKind;

constexpr std::size_t kLargeSource = 4 * 1024 * 1024;
constexpr std::uint64_t kSeed = 20261222;  // the engine benchmark's sources

const std::string& Source(SourceKind kind) {
    static std::string cache[4];
    std::string& text = cache[static_cast<int>(kind)];
    if (text.empty()) text = tarnwick::bench::GenerateSource(kind, kLargeSource, kSeed);
    return text;
}

void ReaderBench(benchmark::State& state, SourceKind kind, bool visualLisp) {
    const std::string& source = Source(kind);
    std::size_t tokens = 0;
    for (auto _ : state) {
        tarnwick::lisp::Reader reader(source, visualLisp);
        tarnwick::lisp::Token token;
        std::size_t sum = 0;
        tokens = 0;
        while (reader.Next(token)) {
            // What a page looks at: the kind, the marks, the extent.
            sum += static_cast<std::size_t>(token.kind) + static_cast<std::size_t>(token.keyword) + token.end;
            ++tokens;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
    state.counters["bytes_per_token"] = static_cast<double>(source.size()) / static_cast<double>(tokens);
}

void RegisterAll() {
    for (SourceKind kind : {SourceKind::CodeHeavy, SourceKind::CommentHeavy, SourceKind::StringHeavy,
                            SourceKind::VisualLisp}) {
        for (bool vl : {false, true}) {
            const std::string name = std::string("Reader/") + std::string(tarnwick::bench::SourceKindName(kind)) +
                                     (vl ? "/vlisp_on" : "/vlisp_off");
            benchmark::RegisterBenchmark(name.c_str(), ReaderBench, kind, vl)->Unit(benchmark::kMillisecond);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    RegisterAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
