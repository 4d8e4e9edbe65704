// The active database of a project file, as the front ends choose it: the
// ini's Database section lists the databases by name (name=URL) and may name
// the active one in its entry "Active".
#pragma once

namespace vor {

class TcBaseSession;

//! Chooses the session's active database from its database list (read
//! from the project ini's Database section): an entry named "Active" gives
//! the name of the active database and leaves the list, as it names no
//! database itself; without one, a list of exactly one database makes that
//! one active; otherwise none is chosen.
void ChooseActiveDatabase(TcBaseSession& aSession);

} // namespace vor
