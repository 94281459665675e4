// quillora-speech-lengths LESSONS_DIR OUT: times every piece of speech the lessons of LESSONS_DIR
// are read with, and writes the lengths as the service's table. Run at build time for the
// sample content, so that a service starts without synthesising it all to place the sentences.
#include <filesystem>
#include <fstream>
#include <iostream>

#include "services/lesson_catalog.hpp"
#include "services/speech_lengths.hpp"

int main(int argc, char** argv) {
    using namespace quillora::services;
    if (argc != 3) {
        std::cerr << "usage: quillora-speech-lengths LESSONS_DIR OUT\n";
        return 2;
    }
    SpeechLengths::Shared().IgnoreBuiltTable();
    std::string error;
    if (!LessonCatalog::Load(argv[1], &error)) {
        std::cerr << "quillora-speech-lengths: " << error << "\n";
        return 1;
    }
    const std::filesystem::path out = argv[2];
    std::filesystem::create_directories(out.parent_path());
    const std::filesystem::path temporary = out.string() + ".tmp";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file << SpeechLengths::Shared().Table();
        if (!file) {
            std::cerr << "quillora-speech-lengths: cannot write " << temporary << "\n";
            return 1;
        }
    }
    std::filesystem::rename(temporary, out);
    return 0;
}
