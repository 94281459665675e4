#pragma once

#include <unordered_map>

namespace quillora {

// While a subtree is cloned: original element/component -> its copy. References that point
// inside the cloned subtree are remapped to the copy; references to the outside stay.
class CloneMap {
public:
    void Add(const void* original, void* copy) { map_[original] = copy; }
    template <class T>
    T* operator()(T* p) const {
        if (p == nullptr) return nullptr;
        auto it = map_.find(static_cast<const void*>(p));
        return it == map_.end() ? p : static_cast<T*>(it->second);
    }

private:
    std::unordered_map<const void*, void*> map_;
};

}  // namespace quillora
