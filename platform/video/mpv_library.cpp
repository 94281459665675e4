/*
 * Opens a shared library by name at run time, resolves its entry points into a table of function
 * pointers and hands that table out. Load keeps one record per name; on the first request Open
 * fills it, using Find for each symbol and then checking the API version. A record that ends up
 * unusable keeps its reason instead, and callers get null.
 */
#include "platform/video/mpv_library.hpp"

#include <dlfcn.h>

#include <map>
#include <memory>
#include <mutex>

namespace quillora::mpv {

namespace {

// The outcome of one attempt. The pointers in `library` may be partly filled or refer to a closed
// library, so they count only when `usable` is true.
struct Loaded {
    Library library{};
    bool usable = false;
    std::string why;
};

template <typename Function>
bool Find(void* handle, const char* name, Function& out, std::string& why) {
    void* symbol = dlsym(handle, name);
    if (symbol == nullptr) {
        why = std::string("the video library has no ") + name;
        return false;
    }
    out = reinterpret_cast<Function>(symbol);
    return true;
}

Loaded Open(const std::string& name) {
    Loaded loaded;
    // Local: the library's symbols (and FFmpeg's under it) stay out of the app's own lookups.
    void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        // dlerror may return null, which must not be appended to a string.
        const char* error = dlerror();
        loaded.why = "the video library " + name + " cannot be loaded: " + (error != nullptr ? error : "?");
        return loaded;
    }
    Library& l = loaded.library;
    std::string& why = loaded.why;
    // The && chain stops at the first missing symbol, so `why` names that one.
    const bool found =
        Find(handle, "mpv_client_api_version", l.client_api_version, why) &&
        Find(handle, "mpv_create", l.create, why) && Find(handle, "mpv_initialize", l.initialize, why) &&
        Find(handle, "mpv_terminate_destroy", l.terminate_destroy, why) &&
        Find(handle, "mpv_error_string", l.error_string, why) &&
        Find(handle, "mpv_set_option_string", l.set_option_string, why) &&
        Find(handle, "mpv_set_property_string", l.set_property_string, why) &&
        Find(handle, "mpv_get_property", l.get_property, why) &&
        Find(handle, "mpv_observe_property", l.observe_property, why) &&
        Find(handle, "mpv_command_async", l.command_async, why) &&
        Find(handle, "mpv_request_log_messages", l.request_log_messages, why) &&
        Find(handle, "mpv_wait_event", l.wait_event, why) &&
        Find(handle, "mpv_render_context_create", l.render_context_create, why) &&
        Find(handle, "mpv_render_context_set_update_callback", l.render_context_set_update_callback, why) &&
        Find(handle, "mpv_render_context_update", l.render_context_update, why) &&
        Find(handle, "mpv_render_context_render", l.render_context_render, why) &&
        Find(handle, "mpv_render_context_free", l.render_context_free, why);
    if (!found) {
        dlclose(handle);
        return loaded;
    }
    // The layouts above are those of version 2; a minor version only adds.
    const unsigned long version = l.client_api_version();
    // The major number sits above the low 16 bits: 0x20003 gives major 2, minor 3.
    if ((version >> 16) != ClientApiMajor) {
        why = "the video library speaks version " + std::to_string(version >> 16) + "." +
              std::to_string(version & 0xffff) + " of its API, not " + std::to_string(ClientApiMajor) + ".x";
        dlclose(handle);
        return loaded;
    }
    loaded.usable = true;
    return loaded;
}

}  // namespace

// The lock is held while the library opens, so simultaneous first calls load it once. Entries are
// never erased, so the returned pointer stays valid.
const Library* Load(const std::string& name, std::string* why) {
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<Loaded>> libraries;
    std::lock_guard lock(mutex);
    auto& entry = libraries[name];
    // A failed attempt is stored too: later calls for that name return the same reason without
    // trying again.
    if (!entry) entry = std::make_unique<Loaded>(Open(name));
    if (!entry->usable) {
        if (why != nullptr) *why = entry->why;
        return nullptr;
    }
    return &entry->library;
}

}  // namespace quillora::mpv
