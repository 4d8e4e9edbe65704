// A Firebird statement whose errors reach its user unchanged: the query
// layer's Execute and Open append the statement and translate database
// errors on the spot, which the data set (its error events) and the second
// binding (its own error handling) must do themselves.
#pragma once

#include "firebird/fb_database.hpp"

namespace vor {

class TcDatasetStatement : public TcQuery_IBX {
public:
    using TcQuery_IBX::TcQuery_IBX;
    void RawOpen() { DoOpen(); }
    void RawExecute() { DoExecute(); }
    void RawNext() { DoNext(); }
    void RawPrepare() { DoPrepare(); }
    bool AtEnd() const { return GetEOFImpl(); }
    bool AtStart() const { return GetBOFImpl(); }
};

} // namespace vor
