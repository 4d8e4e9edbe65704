// Errors of the database layer.
#pragma once

#include "core/exceptions.hpp"

namespace vor {

//! A failure reported by a database back end (the server, the client library
//! or the data-set machinery). The layer appends the failing statement to its
//! message and hands it to the connection's `HandleDatabaseError`.
VOR_DECLARE_EXCEPTION(EDatabaseError, Exception);

} // namespace vor
