#pragma once

// What the reference backend needs to offer scoring: create the service once at start-up,
// then mount its routes on the server.
//
//   POST /api/ERS?stext=...      the WAV as the body -> {"Id","AudioUrl","ImageUrl","Score","WordScores"}
//   GET  /api/ERS/media/<file>   a kept recording (WAV) or result picture (PNG)

#include <httplib.h>

#include "services/scorer/ers_service.hpp"

namespace quillora::scorer {

// `service` must outlive the server's use of the routes.
void MountErsRoutes(httplib::Server& server, ErsService& service);

}  // namespace quillora::scorer
