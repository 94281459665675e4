#pragma once
// A PostgreSQL connection for the Database pool, through libpq. Every wait on the server is
// bounded by the call's deadline; a connection whose server went away, or that did not answer
// in time, reports itself broken and the pool makes a new one.
#include <chrono>
#include <memory>
#include <string>

#include "services/database.hpp"

namespace quillora::services {

// `url` is a libpq connection URI; `statementTimeout` also bounds each statement on the server.
std::unique_ptr<DbConnection> OpenPostgresConnection(const std::string& url, DbClock::time_point deadline,
                                                     std::chrono::milliseconds statementTimeout,
                                                     std::string* error);

}  // namespace quillora::services
