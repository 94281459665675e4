// The video library's entry points and layouts as the player declares them, held against the
// library's own header: a mismatch fails the build.
#include <gtest/gtest.h>
#include <mpv/client.h>
#include <mpv/render.h>

#include <cstddef>
#include <type_traits>

#include "platform/video/mpv_library.hpp"

namespace quillora {
namespace {

// Size and alignment alone would pass two fields of equal size that had changed places, so structs
// whose fields are read by position also get SAME_OFFSET checks. The last semicolon is left to the
// line that uses the macro.
#define SAME_LAYOUT(ours, theirs)                  \
    static_assert(sizeof(ours) == sizeof(theirs)); \
    static_assert(alignof(ours) == alignof(theirs))
// Both structs are asked for the same field name, so a field checked here has to keep the header's
// spelling in the player's declaration.
#define SAME_OFFSET(ours, theirs, field) static_assert(offsetof(ours, field) == offsetof(theirs, field))

SAME_LAYOUT(mpv::Node, mpv_node);
SAME_OFFSET(mpv::Node, mpv_node, format);
// A node list holds two pointers side by side, values and keys. Swapped, they would leave size and
// alignment as they are, and the two offset checks are what would stop the build.
SAME_LAYOUT(mpv::NodeList, mpv_node_list);
SAME_OFFSET(mpv::NodeList, mpv_node_list, values);
SAME_OFFSET(mpv::NodeList, mpv_node_list, keys);
SAME_LAYOUT(mpv::Event, mpv_event);
SAME_OFFSET(mpv::Event, mpv_event, error);
SAME_OFFSET(mpv::Event, mpv_event, reply_userdata);
SAME_OFFSET(mpv::Event, mpv_event, data);
SAME_LAYOUT(mpv::EventProperty, mpv_event_property);
SAME_OFFSET(mpv::EventProperty, mpv_event_property, format);
SAME_OFFSET(mpv::EventProperty, mpv_event_property, data);
SAME_LAYOUT(mpv::LogMessage, mpv_event_log_message);
SAME_OFFSET(mpv::LogMessage, mpv_event_log_message, text);
SAME_LAYOUT(mpv::StartFile, mpv_event_start_file);
SAME_LAYOUT(mpv::EndFile, mpv_event_end_file);
SAME_OFFSET(mpv::EndFile, mpv_event_end_file, error);
SAME_OFFSET(mpv::EndFile, mpv_event_end_file, playlist_entry_id);
SAME_LAYOUT(mpv::CommandResult, mpv_event_command);
SAME_LAYOUT(mpv::RenderParam, mpv_render_param);
SAME_OFFSET(mpv::RenderParam, mpv_render_param, data);

// The casts let constants of different enum or integer types be compared as plain numbers.
#define SAME_VALUE(ours, theirs) static_assert(static_cast<long long>(ours) == static_cast<long long>(theirs))
SAME_VALUE(mpv::FormatString, MPV_FORMAT_STRING);
SAME_VALUE(mpv::FormatFlag, MPV_FORMAT_FLAG);
SAME_VALUE(mpv::FormatInt64, MPV_FORMAT_INT64);
SAME_VALUE(mpv::FormatDouble, MPV_FORMAT_DOUBLE);
SAME_VALUE(mpv::FormatNode, MPV_FORMAT_NODE);
SAME_VALUE(mpv::FormatNodeArray, MPV_FORMAT_NODE_ARRAY);
SAME_VALUE(mpv::FormatNodeMap, MPV_FORMAT_NODE_MAP);
SAME_VALUE(mpv::EventNone, MPV_EVENT_NONE);
SAME_VALUE(mpv::EventLogMessage, MPV_EVENT_LOG_MESSAGE);
SAME_VALUE(mpv::EventCommandReply, MPV_EVENT_COMMAND_REPLY);
SAME_VALUE(mpv::EventStartFile, MPV_EVENT_START_FILE);
SAME_VALUE(mpv::EventEndFile, MPV_EVENT_END_FILE);
SAME_VALUE(mpv::EventFileLoaded, MPV_EVENT_FILE_LOADED);
SAME_VALUE(mpv::EventPropertyChange, MPV_EVENT_PROPERTY_CHANGE);
SAME_VALUE(mpv::EndFileError, MPV_END_FILE_REASON_ERROR);
SAME_VALUE(mpv::RenderInvalid, MPV_RENDER_PARAM_INVALID);
SAME_VALUE(mpv::RenderApiType, MPV_RENDER_PARAM_API_TYPE);
SAME_VALUE(mpv::RenderBlockForTargetTime, MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME);
SAME_VALUE(mpv::RenderSwSize, MPV_RENDER_PARAM_SW_SIZE);
SAME_VALUE(mpv::RenderSwFormat, MPV_RENDER_PARAM_SW_FORMAT);
SAME_VALUE(mpv::RenderSwStride, MPV_RENDER_PARAM_SW_STRIDE);
SAME_VALUE(mpv::RenderSwPointer, MPV_RENDER_PARAM_SW_POINTER);
static_assert(mpv::RenderUpdateFrame == MPV_RENDER_UPDATE_FRAME);
// The header packs its version as major << 16 | minor, so a value of 0x20003 shifts down to 2. A
// header with another minor version still passes.
static_assert(mpv::ClientApiMajor == (MPV_CLIENT_API_VERSION >> 16));

// The entry points that take no library types have the header's own signatures.
static_assert(std::is_same_v<decltype(mpv::Library::client_api_version), decltype(&mpv_client_api_version)>);
// Comparing pointer types covers the return type and the parameters together, so a changed
// signature in the header shows up here rather than as a bad call at run time.
static_assert(std::is_same_v<decltype(mpv::Library::error_string), decltype(&mpv_error_string)>);

// The characters of two C strings are compared at run time, as == on them would compare addresses.
TEST(MpvDeclarations, MatchTheLibrarysHeader) {
    // The layouts are checked while compiling; the renderer's name is a string.
    EXPECT_STREQ(mpv::RenderApiSoftware, MPV_RENDER_API_TYPE_SW);
}

}  // namespace
}  // namespace quillora
