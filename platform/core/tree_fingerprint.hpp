#pragma once

#include <cstdint>

namespace quillora {

class Element;

// A 64-bit digest of everything the renderer draws from the tree below `root`: shown flags,
// layout values, pictures, colours, texts and their looks, textures, scroll bars and clipping.
// Hidden subtrees count only as hidden, and so do children wholly under an opaque later
// sibling (a plain square fill, such as a result panel over what it replaces). Two trees that look the same
// give the same digest, however their values were written (widget fields are set directly all over the app,
// and a player writes the same picture every frame), so the window redraws only when the digest changes.
std::uint64_t DrawnFingerprint(Element& root);

}  // namespace quillora
