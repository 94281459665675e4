/*
 * Moves an acoustic model's Gaussian means by a linear transform and saves them in the format they
 * were read from. The binary means are parsed into Gaussians and the text transform into
 * Transform, and their shapes are compared before any arithmetic, since the indexing relies on
 * them agreeing. Each mean vector is then multiplied and shifted by the block of its codebook's
 * class and its stream. The result is built in memory, written under a temporary name and renamed.
 */
#include "services/scorer/narrowband.hpp"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>
#include <system_error>
#include <vector>

namespace quillora::scorer {
namespace {

// Written and read in the machine's own byte order: a file from a machine of the opposite order
// yields 0x44332211 and is refused, so values are never byte-swapped here.
constexpr std::uint32_t ByteOrderMark = 0x11223344;

struct Gaussians {
    std::int32_t codebooks = 0;
    std::int32_t streams = 0;
    std::int32_t densities = 0;
    std::vector<std::int32_t> dimensions;  // per stream
    std::vector<float> values;             // [codebook][stream][density][dimension]
};

bool Fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
}

// Copies sizeof(T) bytes from `at` and steps past them; when too few are left, `at` and `value`
// stay as they were. Testing `at` first keeps the unsigned subtraction from wrapping, and memcpy
// is used because `at` need not be aligned for T.
template <typename T>
bool Take(const std::string& bytes, std::size_t& at, T& value) {
    if (at > bytes.size() || bytes.size() - at < sizeof(T)) return false;
    std::memcpy(&value, bytes.data() + at, sizeof(T));
    at += sizeof(T);
    return true;
}

bool ReadGaussians(const std::filesystem::path& path, Gaussians& out, std::string* error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return Fail(error, "cannot read " + path.string());
    const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    static constexpr std::string_view End = "endhdr\n";
    const std::size_t header = bytes.find(End);
    if (bytes.rfind("s3\n", 0) != 0 || header == std::string::npos)
        return Fail(error, path.string() + " is not a model parameter file");
    std::size_t at = header + End.size();
    std::uint32_t mark = 0;
    if (!Take(bytes, at, mark) || mark != ByteOrderMark)
        return Fail(error, path.string() + ": unsupported byte order");
    std::int32_t total = 0;
    if (!Take(bytes, at, out.codebooks) || !Take(bytes, at, out.streams) || !Take(bytes, at, out.densities) ||
        out.codebooks <= 0 || out.streams <= 0 || out.streams > 16 || out.densities <= 0)
        return Fail(error, path.string() + ": bad dimensions");
    std::int64_t perDensity = 0;
    out.dimensions.resize(std::size_t(out.streams));
    for (std::int32_t& dimension : out.dimensions) {
        if (!Take(bytes, at, dimension) || dimension <= 0 || dimension > 1024)
            return Fail(error, path.string() + ": bad dimensions");
        perDensity += dimension;
    }
    // The stored total must match the shape: 2 codebooks of 3 densities with streams of 12 and 13
    // dimensions need 25 * 2 * 3 = 150 values.
    if (!Take(bytes, at, total) || std::int64_t(total) != perDensity * out.codebooks * out.densities)
        return Fail(error, path.string() + ": bad dimensions");
    // Bytes after the last value are tolerated and left unread; only a shortage is a fault.
    if ((bytes.size() - at) / sizeof(float) < std::size_t(total))
        return Fail(error, path.string() + " is cut short");
    out.values.resize(std::size_t(total));
    std::memcpy(out.values.data(), bytes.data() + at, out.values.size() * sizeof(float));
    return true;
}

// Each pair of class and stream owns one d by d matrix, stored by rows, and one offset vector of
// length d; codebooks share them through classOf.
struct Transform {
    int codebooks = 0, classes = 0, streams = 0, dimensions = 0;
    std::vector<int> classOf;    // per codebook
    std::vector<double> matrix;  // [class][stream][row][column]
    std::vector<double> offset;  // [class][stream][row]
};

bool ReadTransform(const std::filesystem::path& path, Transform& out, std::string* error) {
    std::ifstream file(path);
    if (!file) return Fail(error, "cannot read " + path.string());
    std::stringstream text;
    // Only a '#' in the first column starts a comment; one further along stays in the text and
    // fails the parse. The newline put back keeps the last word of a line apart from the next
    // line's first.
    for (std::string line; std::getline(file, line);)
        if (!line.starts_with("#")) text << line << '\n';
    const std::string bad = path.string() + " is not a model transform";
    std::string word;
    if (!(text >> word) || word != "codebooks" || !(text >> out.codebooks) || !(text >> word) ||
        word != "classes" || !(text >> out.classes) || !(text >> word) || word != "streams" ||
        !(text >> out.streams) || !(text >> word) || word != "dimensions" || !(text >> out.dimensions) ||
        out.codebooks <= 0 || out.classes <= 0 || out.streams <= 0 || out.dimensions <= 0 ||
        out.codebooks > 4096 || out.classes > out.codebooks || out.streams > 16 || out.dimensions > 1024)
        return Fail(error, bad);
    if (!(text >> word) || word != "class-of-codebook") return Fail(error, bad);
    out.classOf.resize(std::size_t(out.codebooks));
    for (int& c : out.classOf)
        if (!(text >> c) || c < 0 || c >= out.classes) return Fail(error, bad);
    const auto d = std::size_t(out.dimensions);
    out.matrix.assign(std::size_t(out.classes) * std::size_t(out.streams) * d * d, 0.0);
    out.offset.assign(std::size_t(out.classes) * std::size_t(out.streams) * d, 0.0);
    for (int c = 0; c < out.classes; ++c)
        for (int s = 0; s < out.streams; ++s) {
            // Blocks must come in order of class, then stream: the numbers in the file are only
            // compared with the loop's, never used to place the data.
            int readClass = -1, readStream = -1;
            if (!(text >> word) || word != "class" || !(text >> readClass) || !(text >> word) ||
                word != "stream" || !(text >> readStream) || readClass != c || readStream != s)
                return Fail(error, bad);
            const std::size_t block = std::size_t(c) * std::size_t(out.streams) + std::size_t(s);
            for (std::size_t k = 0; k < d * d; ++k)
                if (!(text >> out.matrix[block * d * d + k])) return Fail(error, bad);
            for (std::size_t k = 0; k < d; ++k)
                if (!(text >> out.offset[block * d + k])) return Fail(error, bad);
        }
    // Leftover words mean that the sizes at the top and the body disagree.
    if (text >> word) return Fail(error, bad);
    return true;
}

}  // namespace

bool WriteNarrowbandMeans(const std::filesystem::path& means, const std::filesystem::path& transform,
                          const std::filesystem::path& out, std::string* error) {
    Gaussians model;
    Transform move;
    if (!ReadGaussians(means, model, error) || !ReadTransform(transform, move, error)) return false;
    if (move.codebooks != model.codebooks || move.streams != model.streams)
        return Fail(error, transform.string() + " does not fit the model's means");
    // One transform size serves all streams, so each stream must have exactly that many
    // dimensions; the step of `at` below relies on it.
    for (const std::int32_t dimension : model.dimensions)
        if (dimension != move.dimensions)
            return Fail(error, transform.string() + " does not fit the model's means");

    const auto d = std::size_t(move.dimensions);
    std::vector<float> moved = model.values;
    std::vector<double> row(d);
    // Runs through the values without a break, so the loops must nest in their storage order:
    // codebook, stream, density.
    std::size_t at = 0;
    for (std::size_t codebook = 0; codebook < std::size_t(model.codebooks); ++codebook)
        for (std::size_t stream = 0; stream < std::size_t(model.streams); ++stream) {
            const std::size_t block =
                std::size_t(move.classOf[codebook]) * std::size_t(move.streams) + stream;
            const double* a = move.matrix.data() + block * d * d;
            const double* b = move.offset.data() + block * d;
            for (std::int32_t density = 0; density < model.densities; ++density, at += d) {
                for (std::size_t i = 0; i < d; ++i) {
                    // Offset plus matrix row times the old means: row {1, 0.5}, offset 0.1 and
                    // means {2, 4} give 0.1 + 2 + 2 = 4.1. Sums are kept in double and narrowed to
                    // float once at the end.
                    double sum = b[i];
                    for (std::size_t j = 0; j < d; ++j) sum += a[i * d + j] * double(model.values[at + j]);
                    row[i] = sum;
                }
                for (std::size_t i = 0; i < d; ++i) moved[at + i] = float(row[i]);
            }
        }

    std::string header = "s3\nversion 1.0\n";
    // The values start on a 4-byte boundary, as the library's own writer keeps them.
    const std::size_t rest = (header.size() + 7) % 4;
    // The 15 bytes so far and the 7 of "endhdr\n" make 22, which is 2 past a multiple of 4, so 2
    // spaces bring the whole header to 24.
    if (rest != 0) header.append(4 - rest, ' ');
    header += "endhdr\n";
    std::string bytes = header;
    auto put = [&bytes](const auto& value) {
        bytes.append(reinterpret_cast<const char*>(&value), sizeof(value));
    };
    put(ByteOrderMark);
    put(model.codebooks);
    put(model.streams);
    put(model.densities);
    for (const std::int32_t dimension : model.dimensions) put(dimension);
    put(std::int32_t(moved.size()));
    bytes.append(reinterpret_cast<const char*>(moved.data()), moved.size() * sizeof(float));

    const std::filesystem::path partial = out.string() + ".partial";
    {
        // The inner scope closes the file before the rename, and the explicit flush brings out
        // write errors that buffering could hide.
        std::ofstream file(partial, std::ios::binary | std::ios::trunc);
        if (!file || !file.write(bytes.data(), std::streamsize(bytes.size())) || !file.flush())
            return Fail(error, "cannot write " + partial.string());
    }
    std::error_code renamed;
    // `out` is first touched here, so an earlier failure leaves whatever it held before.
    std::filesystem::rename(partial, out, renamed);
    if (renamed) return Fail(error, "cannot write " + out.string());
    return true;
}

}  // namespace quillora::scorer
