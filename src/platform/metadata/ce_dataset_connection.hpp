// Dataset connections whose rows come from the message server: "CE SQL"
// sends the dataset's SQL text, "CE IDENTIFIER" the dataset definition's
// identifier and lets the server decide what to return. The request (command
// 10000950 or 10000951) carries:
//
//   int32          request ID (the millisecond tick count)
//   stream string  the SQL text, or the dataset definition's identifier
//   int32          parameter count
//   per parameter  stream string name, stream string value as text
//
// and the answer (command 10000950 for both) the request ID followed by the
// client data set stream (db/dataset/client_data_set_stream.hpp) to the end.
// `Open` waits for it on the main thread, polling every 50 ms and letting
// only the message-server socket's events through, for at most 201 polls
// (about 10 seconds); a reply for another connection's request is left to
// that connection, a late reply to an abandoned request is ignored. A reply
// that cannot be read, and a request the server does not answer in time, are
// reported as errors: an empty dataset shown as if it had no rows would hide
// the failure.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "db/dataset/client_data_set.hpp"
#include "firebird/services/dataset_connection.hpp"

namespace vor {

class TcCEClient;
class TcMessageDispatch;
class TcMetadataset;

namespace cecmd {
inline constexpr int32_t DatasetRequestSQL = 10000950;
inline constexpr int32_t DatasetRequestIdentifier = 10000951;
} // namespace cecmd

//! The polls of a request's wait, 50 ms each.
inline constexpr int kCEDatasetWaitPolls = 201;
inline constexpr int kCEDatasetPollMilliseconds = 50;

class TcCEDatasetConnection : public TcDatasetConnection {
public:
    //! aMDS must be a metadataset of a session with an installed message-server
    //! client; the connection listens on that client's dispatcher.
    TcCEDatasetConnection(IcConnectionMetadataset& aMDS, TDataSet* aDataset);
    ~TcCEDatasetConnection() override;

    void SetSQL(const std::string& aText) override;
    std::string GetSQL() const override { return fSQL; }
    //! These datasets produce no keys: the internal error "NYI".
    void HandleGeneratorCall(const TcGeneratorColumn& aColumn) override;
    //! Not supported: virtual columns need a connection of their own kind.
    void AddVirtualColumnDef(TcVirtualColumnDef& aColumn) override;
    //! The columns of the metadata for an SQL text; none otherwise.
    void PopulateColumnInfo() override;
    TParam* FindParam(std::string_view aName) override;
    TParam& ParamByName(std::string_view aName) override;
    //! Parses the ":name" markers of the SQL text once (in the order of
    //! their first appearance), then lets the metadataset bind them.
    void Prepare() override;
    //! The reply holds every row.
    void FetchAll() override {}
    int ParamCount() override;
    TParams& Params() override;
    void Open() override;

    //! How many polls a request waits (tests shorten it).
    int WaitPolls = kCEDatasetWaitPolls;
    int32_t RequestedDataID() const noexcept { return fRequestedDataID; }
    bool Initialized() const noexcept { return fInitialized; }

protected:
    //! Writes the kind's part of the request and sets `fCommand`.
    virtual void WriteRequestData(TStream& aStream) = 0;
    TcMetadataset& Metadataset() const;
    int32_t fCommand = 0;

private:
    TcCEDatasetConnection(IcConnectionMetadataset& aMDS, std::unique_ptr<TClientDataSet> aDataset);
    void ParseParams();
    //! The dispatcher listener: loads the reply to the pending request.
    void Received(const void* aSender, int32_t aDispatchEvent, bool& aHandled);

    std::unique_ptr<TClientDataSet> fClientDataSet;
    TParams fParams;
    std::string fSQL;
    std::string fParamSQL;
    bool fPrepared = false;
    int32_t fRequestedDataID = 0;
    bool fInitialized = false;
    //! The reply to the pending request could not be read: its message.
    std::string fReplyError;
    TcCEClient* fClient = nullptr;
    TcMessageDispatch* fDispatch = nullptr;
};

//! "CE SQL": the dataset's SQL text.
class TcCEDatasetConnectionSQL : public TcCEDatasetConnection {
public:
    using TcCEDatasetConnection::TcCEDatasetConnection;

protected:
    void WriteRequestData(TStream& aStream) override;
};

//! "CE IDENTIFIER": the dataset definition's identifier.
class TcCEDatasetConnectionIdentifier : public TcCEDatasetConnection {
public:
    using TcCEDatasetConnection::TcCEDatasetConnection;

protected:
    void WriteRequestData(TStream& aStream) override;
};

//! Registers "CE SQL" and "CE IDENTIFIER" in the dataset-connection registry
//! (idempotent; called from the desktop client's start-up).
void RegisterCEDatasetConnections();

} // namespace vor
