/*
 * Lends decoders to concurrent callers, making a new one only when none is idle. Borrow wraps a
 * decoder in a Lease, whose destructor passes it to GiveBack and so wakes one waiting borrower.
 * The mutex guards the idle list and the count.
 */
#include "services/scorer/decoder_pool.hpp"

#include <algorithm>
#include <utility>

namespace quillora::scorer {

// A size of 0 becomes 1, as Borrow would otherwise wait for ever.
DecoderPool::DecoderPool(std::filesystem::path acousticModel, std::filesystem::path means,
                         double sharedSeconds, std::size_t size, std::unique_ptr<Decoder> first)
    : acousticModel_(std::move(acousticModel)),
      means_(std::move(means)),
      sharedSeconds_(sharedSeconds),
      size_(std::max<std::size_t>(size, 1)) {
    if (first) {
        idle_.push_back(std::make_unique<PooledDecoder>(PooledDecoder{std::move(first), {}}));
        created_ = 1;
    }
}

DecoderPool::Lease DecoderPool::Borrow() {
    std::unique_lock lock(mutex_);
    returned_.wait(lock, [this] { return !idle_.empty() || created_ < size_; });
    if (!idle_.empty()) {
        // The last one returned goes out first, with the words it has learnt.
        std::unique_ptr<PooledDecoder> decoder = std::move(idle_.back());
        idle_.pop_back();
        return Lease(this, std::move(decoder));
    }
    // Counted before it exists so that no other borrower makes one past the size; made
    // outside the lock, as it reads the model (about 10 ms).
    ++created_;
    lock.unlock();
    std::unique_ptr<Decoder> decoder = Decoder::Create(acousticModel_, means_, sharedSeconds_, nullptr);
    if (!decoder) {
        // Frees the reserved place: with size 2, the count drops from 2 to 1 and a waiter may try.
        lock.lock();
        --created_;
        lock.unlock();
        returned_.notify_one();
        return Lease(this, nullptr);
    }
    return Lease(this, std::make_unique<PooledDecoder>(PooledDecoder{std::move(decoder), {}}));
}

std::size_t DecoderPool::Created() const {
    std::lock_guard lock(mutex_);
    return created_;
}

void DecoderPool::GiveBack(std::unique_ptr<PooledDecoder> decoder) {
    {
        std::lock_guard lock(mutex_);
        idle_.push_back(std::move(decoder));
    }
    returned_.notify_one();
}

DecoderPool::Lease::Lease(DecoderPool* pool, std::unique_ptr<PooledDecoder> decoder)
    : pool_(pool), decoder_(std::move(decoder)) {}

// The moved-from lease holds null, so its destructor returns nothing.
DecoderPool::Lease::Lease(Lease&& other) noexcept : pool_(other.pool_), decoder_(std::move(other.decoder_)) {}

// Uses the pool, which must therefore outlive its leases.
DecoderPool::Lease::~Lease() {
    if (decoder_) pool_->GiveBack(std::move(decoder_));
}

}  // namespace quillora::scorer
