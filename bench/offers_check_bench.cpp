// Checks one offers file as a run does before sending it, and prints the verdict and the time
// in seconds. With /usr/bin/time -v it shows the check's peak memory.
//
//   offers_check_bench FILE
#include <chrono>
#include <cstdio>

#include "export/offers_check.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    const OffersVerdict v = CheckOffersFile(argv[1]);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("%s %llu B: %s, %.3f s\n", argv[1], static_cast<unsigned long long>(v.size),
                v.fit ? "fit" : v.problem.c_str(), took.count());
    return v.fit ? 0 : 1;
}
