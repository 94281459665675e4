#pragma once
// Lesson media under /media/: each sentence's audio, the module's whole audio and the
// audio of words and phrases, as MP3, made on first request. Media needs no token: the
// app fetches it with the method-override header alone.
#include <httplib.h>

#include "services/media_cache.hpp"
#include "services/service_context.hpp"

namespace quillora::services {

void MountMediaRoutes(httplib::Server& server, const ServiceContext& context);

// Replies with the job's MP3, or the part a range asks for (or a 500 when it cannot be made);
// shared with the daily store.
void SendMedia(const ServiceContext& context, const MediaJob& job, const httplib::Request& req,
               httplib::Response& res);

}  // namespace quillora::services
