// Writes the acoustic model's means moved to narrowband speech, at build time:
//   quillora_scorer_narrowband_means MODEL_MEANS TRANSFORM OUT
#include <cstdio>
#include <string>

#include "services/scorer/narrowband.hpp"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s MODEL_MEANS TRANSFORM OUT\n", argv[0]);
        return 2;
    }
    std::string error;
    if (!quillora::scorer::WriteNarrowbandMeans(argv[1], argv[2], argv[3], &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}
