// Runs a fuzz target's entry point over corpus files, as an ordinary program:
// the corpus replay of the tests, built with the project's own compiler and
// sanitizers, without libFuzzer.
//
//   fuzz_replay_<target> PATH...
//
// Each PATH is a file or a folder of files (not searched further down); they
// are run in name order. A finding shows as a sanitizer report or an abort.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; ++i) {
        fs::path path = argv[i];
        if (fs::is_directory(path)) {
            for (const auto& entry : fs::directory_iterator(path))
                if (entry.is_regular_file())
                    inputs.push_back(entry.path());
        } else {
            inputs.push_back(path);
        }
    }
    std::sort(inputs.begin(), inputs.end());
    if (inputs.empty()) {
        std::fprintf(stderr, "no corpus files\n");
        return 1;
    }
    for (const fs::path& path : inputs) {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "cannot read %s\n", path.c_str());
            return 1;
        }
        std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
        // A copy of exactly the input's size, so that a read past its end is
        // seen by the address sanitizer.
        std::vector<uint8_t> data(bytes);
        LLVMFuzzerTestOneInput(data.data(), data.size());
    }
    std::printf("%zu corpus files run\n", inputs.size());
    return 0;
}
