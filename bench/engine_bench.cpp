// Engine throughput: the body conversion alone (into a page written as the command line
// writes one, and into memory) and the whole job in memory (read, keyword table, frame,
// body, tail), per source kind, with the Visual LISP names off
// and on; beside the classic body the html5 body of the same source. Reported as bytes
// of source per second.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "html_converter.hpp"
#include "source_generator.hpp"
#include "tarnwick/files/file_layer.hpp"
#include "tarnwick/html5/page_writer.hpp"
#include "tarnwick/html5/source_text.hpp"

namespace {

using tarnwick::CHtmlConverter;
using tarnwick::bench::SourceKind;

constexpr std::size_t kLargeSource = 4 * 1024 * 1024;
constexpr std::size_t kSmallSource = 8 * 1024;  // a typical file of a project
constexpr std::uint64_t kSeed = 20261222;

const std::string& Source(SourceKind kind, std::size_t size) {
    static std::string cache[4][2];
    std::string& text = cache[static_cast<int>(kind)][size == kLargeSource ? 1 : 0];
    if (text.empty()) text = tarnwick::bench::GenerateSource(kind, size, kSeed);
    return text;
}

void FillKeywords(CHtmlConverter& converter, bool visualLisp) {
    converter.AddLispKeywords();
    if (visualLisp) converter.AddVisualLispKeywords();
}

#if defined(_WIN32)
const std::string kNullDevice = "NUL";
#else
const std::string kNullDevice = "/dev/null";
#endif

// The page's size per source byte, from one conversion into memory outside the timing.
double PageRatio(CHtmlConverter& converter, const std::string& source) {
    std::string page;
    converter.m_fileOut.OpenMemory(&page);
    converter.ConvertText(source);
    converter.m_fileOut.Close();
    return static_cast<double>(page.size()) / static_cast<double>(source.size());
}

// ConvertText on a converter whose table is filled once, into a page on the null device,
// as the command line writes a page: each full 1 MiB buffer goes to the page's writer
// thread and a written one comes back to be filled again. The writer's system calls are
// on its own thread and write nothing; the time is the converting thread's alone.
void BodyBench(benchmark::State& state, SourceKind kind, bool visualLisp) {
    const std::string& source = Source(kind, kLargeSource);
    CHtmlConverter converter;
    FillKeywords(converter, visualLisp);
    for (auto _ : state) {
        if (!converter.m_fileOut.Open(kNullDevice, tarnwick::FileIdentity{})) {
            state.SkipWithError("the null device cannot be opened");
            break;
        }
        converter.ConvertText(source);
        converter.m_fileOut.Close();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
    state.counters["page_ratio"] = PageRatio(converter, source);
}

// The same conversion collected into one string, as the tests read a page: the page's
// buffers are copied into the string as they fill, which costs about a fifth of the time
// on code and is the benchmark's, not the page's.
void BodyStringBench(benchmark::State& state, SourceKind kind, bool visualLisp) {
    const std::string& source = Source(kind, kLargeSource);
    CHtmlConverter converter;
    FillKeywords(converter, visualLisp);
    std::string page;
    for (auto _ : state) {
        page.clear();
        converter.m_fileOut.OpenMemory(&page);
        converter.ConvertText(source);
        converter.m_fileOut.Close();
        benchmark::DoNotOptimize(page.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
    state.counters["page_ratio"] = static_cast<double>(page.size()) / static_cast<double>(source.size());
}

// The same conversion into the page's own 1 MiB buffers, kept in order as a large page
// hands them to its writer thread, without joining them into one string; all of them
// are kept until the conversion ends (about 27 MiB on code), so that each is new to the
// caches, where Body's few buffers come back warm.
void BodyPiecesBench(benchmark::State& state, SourceKind kind, bool visualLisp) {
    const std::string& source = Source(kind, kLargeSource);
    CHtmlConverter converter;
    FillKeywords(converter, visualLisp);
    tarnwick::PageFile::BufferPool pool;
    std::size_t pageBytes = 0;
    for (auto _ : state) {
        converter.m_fileOut.OpenPieces(pool);
        converter.ConvertText(source);
        std::vector<tarnwick::PageFile::Buffer> pieces = converter.m_fileOut.TakePieces();
        pageBytes = 0;
        for (tarnwick::PageFile::Buffer& piece : pieces) {
            benchmark::DoNotOptimize(piece.bytes.get());
            pageBytes += piece.used;
            piece.used = 0;
            pool.Give(std::move(piece));
        }
    }
    converter.m_fileOut.Close();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
    state.counters["page_ratio"] = static_cast<double>(pageBytes) / static_cast<double>(source.size());
}

// Every phase of a job after the opens, on a fresh converter, source and page in memory.
void JobBench(benchmark::State& state, SourceKind kind, bool visualLisp, std::size_t size) {
    const std::string& source = Source(kind, size);
    std::string page;
    for (auto _ : state) {
        page.clear();
        auto converter = std::make_unique<CHtmlConverter>();
        converter->m_strInputPath = "/home/user/lisp/source.lsp";
        converter->m_strTitle = "source.lsp";
        converter->m_strOutputPath = "/home/user/pages/source.htm";
        converter->m_fileIn.OpenMemory(source);
        converter->m_fileOut.OpenMemory(&page);
        FillKeywords(*converter, visualLisp);
        converter->WriteHead();
        converter->FinishBodyTag();
        converter->WriteHeading();
        converter->ConvertBody();
        converter->WriteTail();
        converter->CloseFiles();
        benchmark::DoNotOptimize(page.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
}

// The html5 body from the same bytes: decoded (the UTF-8 test, which finds them their own
// text, so that the text is a view of them as in the CLI), read and written with line
// anchors and the gutter into a page on the null device, as the command line writes one
// and as Body writes the classic body.
void Html5BodyBench(benchmark::State& state, SourceKind kind, bool visualLisp) {
    const std::string& source = Source(kind, kLargeSource);
    const tarnwick::html5::BodyOptions options{visualLisp, true};
    for (auto _ : state) {
        tarnwick::PageFile page;
        if (!page.Open(kNullDevice, tarnwick::FileIdentity{})) {
            state.SkipWithError("the null device cannot be opened");
            break;
        }
        page.Expect(2 * source.size());  // the command line's guess, a full buffer here
        const tarnwick::html5::SourceText text = tarnwick::html5::DecodeSource(source, {});
        tarnwick::html5::WriteBody(page, text.Text(), options);
        page.Close();
    }
    std::string page;
    tarnwick::html5::WriteBody(page, tarnwick::html5::DecodeSource(source, {}).Text(), options);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
    state.counters["page_ratio"] = static_cast<double>(page.size()) / static_cast<double>(source.size());
}

// The same html5 body appended to one string, as BodyString collects the classic body.
void Html5BodyStringBench(benchmark::State& state, SourceKind kind, bool visualLisp) {
    const std::string& source = Source(kind, kLargeSource);
    const tarnwick::html5::BodyOptions options{visualLisp, true};
    std::string page;
    for (auto _ : state) {
        page.clear();
        const tarnwick::html5::SourceText text = tarnwick::html5::DecodeSource(source, {});
        tarnwick::html5::WriteBody(page, text.Text(), options);
        benchmark::DoNotOptimize(page.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
    state.counters["page_ratio"] = static_cast<double>(page.size()) / static_cast<double>(source.size());
}

// The two halves of the html5 body apart: decoding alone, and reading and writing over
// the decoded text.
void Html5DecodeBench(benchmark::State& state, SourceKind kind) {
    const std::string& source = Source(kind, kLargeSource);
    for (auto _ : state) {
        const tarnwick::html5::SourceText text = tarnwick::html5::DecodeSource(source, {});
        benchmark::DoNotOptimize(text.Text().data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
}

void Html5WriteBench(benchmark::State& state, SourceKind kind, bool visualLisp) {
    const std::string& source = Source(kind, kLargeSource);
    const tarnwick::html5::SourceText text = tarnwick::html5::DecodeSource(source, {});
    const tarnwick::html5::BodyOptions options{visualLisp, true};
    std::string page;
    for (auto _ : state) {
        page.clear();
        tarnwick::html5::WriteBody(page, text.Text(), options);
        benchmark::DoNotOptimize(page.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
}

void RegisterAll() {
    for (SourceKind kind : {SourceKind::CodeHeavy, SourceKind::CommentHeavy, SourceKind::StringHeavy,
                            SourceKind::VisualLisp}) {
        for (bool vl : {false, true}) {
            const std::string suffix =
                std::string(tarnwick::bench::SourceKindName(kind)) + (vl ? "/vlisp_on" : "/vlisp_off");
            // The warm-up lets the page string reach its full size before timing starts.
            benchmark::RegisterBenchmark(("Body/" + suffix).c_str(), BodyBench, kind, vl)
                ->Unit(benchmark::kMillisecond)
                ->MinWarmUpTime(0.1);
            benchmark::RegisterBenchmark(("BodyString/" + suffix).c_str(), BodyStringBench, kind, vl)
                ->Unit(benchmark::kMillisecond)
                ->MinWarmUpTime(0.1);
            benchmark::RegisterBenchmark(("BodyPieces/" + suffix).c_str(), BodyPiecesBench, kind, vl)
                ->Unit(benchmark::kMillisecond)
                ->MinWarmUpTime(0.1);
            benchmark::RegisterBenchmark(("Html5Body/" + suffix).c_str(), Html5BodyBench, kind, vl)
                ->Unit(benchmark::kMillisecond)
                ->MinWarmUpTime(0.1);
            benchmark::RegisterBenchmark(("Html5BodyString/" + suffix).c_str(), Html5BodyStringBench, kind, vl)
                ->Unit(benchmark::kMillisecond)
                ->MinWarmUpTime(0.1);
            benchmark::RegisterBenchmark(("Html5Write/" + suffix).c_str(), Html5WriteBench, kind, vl)
                ->Unit(benchmark::kMillisecond)
                ->MinWarmUpTime(0.1);
            if (!vl) {
                benchmark::RegisterBenchmark(("Html5Decode/" + std::string(tarnwick::bench::SourceKindName(kind))).c_str(),
                                             Html5DecodeBench, kind)
                    ->Unit(benchmark::kMillisecond);
            }
            benchmark::RegisterBenchmark(("Job/" + suffix).c_str(), JobBench, kind, vl, kLargeSource)
                ->Unit(benchmark::kMillisecond)
                ->MinWarmUpTime(0.1);
            benchmark::RegisterBenchmark(("SmallJob/" + suffix).c_str(), JobBench, kind, vl, kSmallSource)
                ->Unit(benchmark::kMicrosecond)
                ->MinWarmUpTime(0.1);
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
