#pragma once

#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "services/scorer/decoder.hpp"

namespace quillora::scorer {

// A spoken word as a decoder knows it: its name there, the number of phones of its first
// pronunciation, and the phones of each pronunciation.
struct KnownWord {
    std::string name;
    std::size_t phones = 0;
    std::vector<std::string> pronunciations;
};

// A decoder with the spoken words it already knows.
struct PooledDecoder {
    std::unique_ptr<Decoder> decoder;
    std::unordered_map<std::string, KnownWord> known;
};

// At most `size` decoders of one acoustic model, each made the first time all the others are
// busy and kept until the pool goes. The service runs many more HTTP workers than there are
// cores; a decoder per worker cost ~8 MB each for good and let more decodings run at once than
// the cores can carry, so a scoring borrows one of these and waits while all are lent out.
class DecoderPool {
public:
    // `first` is the decoder made while checking the model; it becomes the pool's first.
    // `means`, if not empty, replaces the model's Gaussian means (Decoder::Create).
    DecoderPool(std::filesystem::path acousticModel, std::filesystem::path means, double sharedSeconds,
                std::size_t size, std::unique_ptr<Decoder> first);
    DecoderPool(const DecoderPool&) = delete;
    DecoderPool& operator=(const DecoderPool&) = delete;

    // A borrowed decoder, given back when the lease goes. Empty when a new decoder could not
    // be made (the model went missing after start-up).
    class Lease {
    public:
        Lease(Lease&& other) noexcept;
        Lease& operator=(Lease&&) = delete;
        ~Lease();
        explicit operator bool() const { return decoder_ != nullptr; }
        PooledDecoder& operator*() const { return *decoder_; }
        PooledDecoder* operator->() const { return decoder_.get(); }

    private:
        friend class DecoderPool;
        Lease(DecoderPool* pool, std::unique_ptr<PooledDecoder> decoder);
        DecoderPool* pool_;
        std::unique_ptr<PooledDecoder> decoder_;
    };

    // Blocks while every decoder is lent out and the pool is full.
    Lease Borrow();

    std::size_t Size() const { return size_; }
    // Decoders made so far, the first included; never more than Size().
    std::size_t Created() const;

private:
    void GiveBack(std::unique_ptr<PooledDecoder> decoder);

    const std::filesystem::path acousticModel_;
    const std::filesystem::path means_;
    const double sharedSeconds_;
    const std::size_t size_;
    mutable std::mutex mutex_;
    std::condition_variable returned_;
    std::vector<std::unique_ptr<PooledDecoder>> idle_;
    std::size_t created_ = 0;  // made or being made
};

}  // namespace quillora::scorer
