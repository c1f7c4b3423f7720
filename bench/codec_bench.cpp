// Rates of the installer's CRC-16 and of the distribution tool's LZW encoder,
// each beside memcpy over the same bytes in the same run, so that the figures
// read as ratios to a plain copy on whatever machine runs them.
#include "install/engine/crc16.h"
#include "tools/mkdist/lzw_encode.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

// Text-like data: words from a small vocabulary, as installed files often are.
std::vector<uint8_t> sample(size_t size) {
    static const char* words[] = {"form ", "field ", "invoice ", "total ", "date ",
                                  "name ", "\r\n",   "ombrel ",  "page ",  "print "};
    std::mt19937 random(7);
    std::vector<uint8_t> data;
    while (data.size() < size) {
        const char* w = words[random() % 10];
        data.insert(data.end(), w, w + std::strlen(w));
    }
    data.resize(size);
    return data;
}

constexpr size_t size = 1 << 20;

void Memcpy(benchmark::State& state) {
    auto data = sample(size);
    std::vector<uint8_t> out(size);
    for (auto _ : state) {
        std::memcpy(out.data(), data.data(), size);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}
BENCHMARK(Memcpy);

void Crc16(benchmark::State& state) {
    auto data = sample(size);
    for (auto _ : state)
        benchmark::DoNotOptimize(crc16(0xFFFF, data.data(), size));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}
BENCHMARK(Crc16);

void LzwEncode(benchmark::State& state) {
    auto data = sample(size);
    size_t encoded = 0;
    for (auto _ : state) {
        auto stream = mkdist::lzw_encode(data);
        encoded = stream.size();
        benchmark::DoNotOptimize(stream.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
    state.counters["ratio"] = static_cast<double>(encoded) / size;
}
BENCHMARK(LzwEncode);

} // namespace

BENCHMARK_MAIN();
