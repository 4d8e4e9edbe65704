// Which columns of a table are computed, have a default value, or belong to
// its primary key: read once per table from the system tables and kept per
// connection (each connect starts a fresh cache), so that the update
// statements of every data set on the connection ask the server only once.
#pragma once

#include <map>
#include <mutex>
#include <string>

namespace vor {

class TcDatabase_IBX;

//! Which columns of a table are computed, have a default value, or belong
//! to its primary key; read once per table from the system tables and kept
//! per connection.
class TMySchema {
public:
    struct TFieldNode {
        std::string FieldName;
        bool COMPUTED_BLR = false;
        bool DEFAULT_VALUE = false;
        bool In_Key = false;
    };

    virtual ~TMySchema() = default;
    virtual void FreeNodes();
    virtual bool Has_DEFAULT_VALUE(TcDatabase_IBX& aDatabase, const std::string& aRelation,
                                   const std::string& aField);
    virtual bool Has_COMPUTED_BLR(TcDatabase_IBX& aDatabase, const std::string& aRelation,
                                  const std::string& aField);
    virtual bool In_Key(TcDatabase_IBX& aDatabase, const std::string& aRelation, const std::string& aField);

private:
    const TFieldNode* Node(TcDatabase_IBX& aDatabase, const std::string& aRelation,
                           const std::string& aField);
    std::mutex fLock;
    std::map<std::string, std::map<std::string, TFieldNode>> fRelations;
};

} // namespace vor
