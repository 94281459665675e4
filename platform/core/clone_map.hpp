#pragma once

#include <cstddef>
#include <iterator>
#include <map>

namespace quillora {

// While a subtree is cloned: each original element and component, as the span of memory it
// occupies, -> its copy. A reference that points anywhere inside an original (the object
// itself, or one of its interfaces that is not its first base) is remapped to the same place
// in the copy; references to the outside stay.
class CloneMap {
public:
    void Add(const void* original, std::size_t size, void* copy) {
        spans_[static_cast<const char*>(original)] = {size, static_cast<char*>(copy)};
    }
    template <class T>
    T* operator()(T* p) const {
        if (p == nullptr || spans_.empty()) return p;
        const char* at = static_cast<const char*>(static_cast<const void*>(p));
        auto it = spans_.upper_bound(at);
        if (it == spans_.begin()) return p;
        --it;
        const auto offset = static_cast<std::size_t>(at - it->first);
        if (offset >= it->second.size) return p;
        return static_cast<T*>(static_cast<void*>(it->second.copy + offset));
    }

private:
    struct Span {
        std::size_t size;
        char* copy;
    };
    std::map<const char*, Span> spans_;
};

}  // namespace quillora
