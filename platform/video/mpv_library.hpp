#pragma once

// The video library (libmpv, client API 2.x), loaded with dlopen the first time a player is
// made, so a run that never opens a video maps none of it nor of the codecs it brings. Only what
// the player calls is declared here, with the layouts and numbers of the client API's version 2;
// the tests hold them against the library's own header.

#include <cstdint>
#include <string>

namespace quillora::mpv {

struct Handle;
struct RenderContext;

enum Format : int {
    FormatNone = 0,
    FormatString = 1,
    FormatFlag = 3,
    FormatInt64 = 4,
    FormatDouble = 5,
    FormatNode = 6,
    FormatNodeArray = 7,
    FormatNodeMap = 8
};

enum EventId : int {
    EventNone = 0,
    EventLogMessage = 2,
    EventCommandReply = 5,
    EventStartFile = 6,
    EventEndFile = 7,
    EventFileLoaded = 8,
    EventPropertyChange = 22
};

enum EndFileReason : int { EndFileError = 4 };

enum RenderParamType : int {
    RenderInvalid = 0,
    RenderApiType = 1,
    RenderBlockForTargetTime = 12,
    RenderSwSize = 17,
    RenderSwFormat = 18,
    RenderSwStride = 19,
    RenderSwPointer = 20
};

constexpr std::uint64_t RenderUpdateFrame = 1;
// The software renderer, the one the player draws with.
inline constexpr char RenderApiSoftware[] = "sw";
constexpr unsigned long ClientApiMajor = 2;

struct NodeList;

struct Node {
    union {
        char* string;
        int flag;
        std::int64_t int64;
        double double_;
        NodeList* list;
        void* ba;
    } u;
    Format format;
};

struct NodeList {
    int num;
    Node* values;
    char** keys;
};

struct Event {
    EventId event_id;
    int error;
    std::uint64_t reply_userdata;
    void* data;
};

struct EventProperty {
    const char* name;
    Format format;
    void* data;
};

struct LogMessage {
    const char* prefix;
    const char* level;
    const char* text;
    int log_level;
};

struct StartFile {
    std::int64_t playlist_entry_id;
};

struct EndFile {
    EndFileReason reason;
    int error;
    std::int64_t playlist_entry_id;
    std::int64_t playlist_insert_id;
    int playlist_insert_num_entries;
};

struct CommandResult {
    Node result;
};

struct RenderParam {
    RenderParamType type;
    void* data;
};

// The library's entry points, found by name once it is loaded.
struct Library {
    unsigned long (*client_api_version)();
    Handle* (*create)();
    int (*initialize)(Handle*);
    void (*terminate_destroy)(Handle*);
    const char* (*error_string)(int);
    int (*set_option_string)(Handle*, const char*, const char*);
    int (*set_property_string)(Handle*, const char*, const char*);
    int (*get_property)(Handle*, const char*, Format, void*);
    int (*observe_property)(Handle*, std::uint64_t, const char*, Format);
    int (*command_async)(Handle*, std::uint64_t, const char**);
    int (*request_log_messages)(Handle*, const char*);
    Event* (*wait_event)(Handle*, double);
    int (*render_context_create)(RenderContext**, Handle*, RenderParam*);
    void (*render_context_set_update_callback)(RenderContext*, void (*)(void*), void*);
    std::uint64_t (*render_context_update)(RenderContext*);
    int (*render_context_render)(RenderContext*, RenderParam*);
    void (*render_context_free)(RenderContext*);
};

// The library named `name` ("libmpv.so.2"), loaded on the first call for that name and kept
// for the rest of the run (its codecs register themselves for the process's lifetime); null
// when it cannot be loaded, lacks an entry point or speaks another major version of the API,
// with the reason in `why`.
const Library* Load(const std::string& name, std::string* why = nullptr);

}  // namespace quillora::mpv
