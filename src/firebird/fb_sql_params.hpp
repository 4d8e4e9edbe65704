// Named parameters of statement texts: ":NAME" becomes "?" for the server.
#pragma once

#include <string>
#include <vector>

namespace vor {

//! The statement as the server takes it, and per "?" the parameter's name
//! ("" for a positional "?").
struct TcFbParsedSQL {
    std::string SQL;
    std::vector<std::string> Names;
    //! False for statements that are sent as written (DDL, EXECUTE BLOCK):
    //! their parameters are the server's positional ones.
    bool Parsed = true;
};

//! Replaces ":NAME" outside quotes and comments by "?". CREATE, ALTER,
//! RECREATE and EXECUTE BLOCK statements keep their text: ":var" inside
//! procedure bodies names a variable, not a parameter.
TcFbParsedSQL ParseNamedParams(const std::string& aSQL);

} // namespace vor
