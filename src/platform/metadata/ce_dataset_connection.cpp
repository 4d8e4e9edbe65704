/*
 * Fetches a dataset's rows from the message server. Open writes a numbered request, sends it and
 * polls the client's socket; meanwhile the dispatcher calls Received, which loads the answer into
 * the client data set the connection owns. The two share fRequestedDataID, where zero means that
 * no request is pending, and fReplyError, which carries a reading failure back to Open. The two
 * kinds of connection differ only in WriteRequestData, which writes the SQL text or the identifier
 * and chooses the command.
 */
#include "platform/metadata/ce_dataset_connection.hpp"

#include <atomic>
#include <chrono>
#include <thread>

#include "core/exceptions.hpp"
#include "core/message_dispatch.hpp"
#include "db/dataset/client_data_set_stream.hpp"
#include "firebird/fb_sql_params.hpp"
#include "platform/metadata/metadataset.hpp"
#include "platform/msgserver/ce_client.hpp"
#include "platform/msgserver/session_ce_client.hpp"
#include "platform/session/base_session.hpp"
#include "platform/views/dataset_def.hpp"

namespace vor {

namespace {

//! The millisecond tick count, but never the ID of an earlier request of
//! this process: two requests within one millisecond must not share it.
int32_t NewRequestID() {
    // Shared by the whole process, as the answers for different connections are told apart by this
    // ID alone. With the last ID at 5000, a tick count of 5000 gives 5001, while a tick count of
    // 5007 is taken as it is.
    static std::atomic<int32_t> sLast{0};
    const auto ticks = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count();
    int32_t id = static_cast<int32_t>(ticks & 0x7FFFFFFF);
    int32_t last = sLast.load();
    for (;;) {
        int32_t next = id > last ? id : last + 1;
        if (next <= 0) next = 1;
        // On failure `last` is reloaded with the stored value, so the next turn computes from an
        // ID another thread may just have taken.
        if (sLast.compare_exchange_weak(last, next)) return next;
    }
}

} // namespace

// The dataset passed in is not used. Delegating creates the client data set before the base class
// needs a pointer to it.
TcCEDatasetConnection::TcCEDatasetConnection(IcConnectionMetadataset& aMDS, TDataSet* aDataset)
    : TcCEDatasetConnection(aMDS, std::make_unique<TClientDataSet>()) {
    (void)aDataset;
}

// The base class is constructed first and gets the raw pointer while aDataset still owns the
// object; only then does the ownership move to fClientDataSet. If the session has no
// TcSessionCEClient, fClient stays null and Open raises its connection error.
TcCEDatasetConnection::TcCEDatasetConnection(IcConnectionMetadataset& aMDS,
                                             std::unique_ptr<TClientDataSet> aDataset)
    : TcDatasetConnection(aMDS, aDataset.get()), fClientDataSet(std::move(aDataset)) {
    fRequirePrimaryKeyForUpdate = false;
    auto* server = dynamic_cast<TcSessionCEClient*>(Metadataset().Session().MessageServer());
    if (server) {
        fClient = &server->Client();
        fDispatch = &server->MessageDispatch();
        fDispatch->AddListener(this, [this](const void* aSender, int32_t aEvent, int32_t, bool& aHandled,
                                            int32_t&) { Received(aSender, aEvent, aHandled); });
    }
}

TcCEDatasetConnection::~TcCEDatasetConnection() {
    // The listener captured `this`, so it has to leave the dispatcher before the object is gone.
    if (fDispatch) fDispatch->RemoveListener(this);
}

TcMetadataset& TcCEDatasetConnection::Metadataset() const {
    auto* mds = dynamic_cast<TcMetadataset*>(&MDS());
    if (!mds) RaiseInternalError("TcCEDatasetConnection", "A metadataset is expected.");
    return *mds;
}

// Marks the parameters as stale even if the text is the same: the next ParseParams clears them
// along with their values.
void TcCEDatasetConnection::SetSQL(const std::string& aText) {
    fSQL = aText;
    fPrepared = false;
}

void TcCEDatasetConnection::HandleGeneratorCall(const TcGeneratorColumn& aColumn) {
    (void)aColumn;
    RaiseInternalError("TcCEDatasetConnection.HandleGeneratorCall", "NYI");
}

void TcCEDatasetConnection::AddVirtualColumnDef(TcVirtualColumnDef& aColumn) {
    RaiseDeveloperErrorFmt("The virtual column %s is not supported on a dataset of the message server.",
                           {aColumn.Identifier});
}

void TcCEDatasetConnection::PopulateColumnInfo() {
    if (!fSQL.empty()) MDS().PopulateColumnInfo(fSQL);
}

// Each parameter accessor comes through here, so parameters exist as soon as the SQL is set. "a =
// :x or b = :y or c = :x" gives two parameters, x and y, because a repeated name is found and
// skipped.
void TcCEDatasetConnection::ParseParams() {
    if (fPrepared) return;
    fParamSQL = fSQL;
    fParams.Clear();
    for (const std::string& name : ParseNamedParams(fParamSQL).Names)
        if (!name.empty() && !fParams.FindParam(name)) fParams.CreateParam(ftUnknown, name);
    fPrepared = true;
}

void TcCEDatasetConnection::Prepare() {
    ParseParams();
    TcDatasetConnection::Prepare();
}

TParam* TcCEDatasetConnection::FindParam(std::string_view aName) {
    ParseParams();
    return fParams.FindParam(aName);
}

TParam& TcCEDatasetConnection::ParamByName(std::string_view aName) {
    ParseParams();
    return fParams.ParamByName(aName);
}

int TcCEDatasetConnection::ParamCount() {
    ParseParams();
    return fParams.Count();
}

TParams& TcCEDatasetConnection::Params() {
    ParseParams();
    return fParams;
}

void TcCEDatasetConnection::Open() {
    // Closed before anything can fail, so an error below does not leave the previous rows on show.
    fClientDataSet->Close();
    const int32_t id = NewRequestID();
    TMemoryStream request;
    request.WriteInt32(id);
    WriteRequestData(request);
    // The parameters must be bound before their values are written below.
    Prepare();
    request.WriteInt32(fParams.Count());
    for (int i = 0; i < fParams.Count(); ++i) {
        WriteTextToStream(request, fParams[i].Name);
        WriteTextToStream(request, fParams[i].AsString());
    }
    if (!fClient || !fClient->CanConnect()) RaiseUserError("No active connection handler.");
    // Set before sending, so that Received can recognise the answer whenever it is dispatched.
    fRequestedDataID = id;
    fReplyError.clear();
    request.SetPosition(0);
    if (!fClient->SendStream(fCommand, request) || !fClient->Active()) {
        fRequestedDataID = 0;
        RaiseUserError("No active connection handler.");
    }
    // Ends as soon as Received resets the ID, otherwise after 201 sleeps of 50 ms, which is 10,050
    // ms plus the time spent on events.
    for (int poll = 0; poll < WaitPolls && fRequestedDataID != 0; ++poll) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kCEDatasetPollMilliseconds));
        fClient->ClientSocket().ProcessSocketEvents(true);
    }
    if (!fReplyError.empty()) RaiseUserError(fReplyError);
    if (fRequestedDataID != 0) {
        // given up: a reply that still comes carries an ID nobody waits for
        fRequestedDataID = 0;
        RaiseUserError("The message server did not answer the dataset request.");
    }
}

void TcCEDatasetConnection::Received(const void* aSender, int32_t aDispatchEvent, bool& aHandled) {
    // Answers to both kinds of request arrive under the SQL command, so the event is not compared
    // with fCommand.
    if (aDispatchEvent != kCECommandEventBase + cecmd::DatasetRequestSQL || aSender != fClient) return;
    TStream* data = fClient->CurrentData();
    if (!data || data->Remaining() < 4) return;
    // Remembered because reading the ID moves the stream, and the connection the answer belongs to
    // must read it from the same place.
    const int64_t start = data->Position();
    const int32_t id = data->ReadInt32();
    if (fRequestedDataID == 0 || id != fRequestedDataID) {
        // another connection's reply, or one to a request given up on
        data->SetPosition(start);
        return;
    }
    // Reset before loading, so that Open stops waiting even when the load throws.
    fRequestedDataID = 0;
    aHandled = true;
    try {
        LoadClientDataSetFromStream(*fClientDataSet, *data);
    } catch (const std::exception& e) {
        fReplyError =
            std::string("The message server's answer to the dataset request cannot be read: ") + e.what();
        return;
    }
    // Done for the first answer that loads; later calls of Open only replace the rows.
    if (!fInitialized) {
        fInitialized = true;
        TcDatasetConnection::ApplyFieldProperties();
        Metadataset().ActivateRules();
    }
}

void TcCEDatasetConnectionSQL::WriteRequestData(TStream& aStream) {
    WriteTextToStream(aStream, GetSQL());
    fCommand = cecmd::DatasetRequestSQL;
}

// Without a dataset definition an empty identifier is sent. The parameters that follow still come
// from the text given to SetSQL.
void TcCEDatasetConnectionIdentifier::WriteRequestData(TStream& aStream) {
    TcDatasetDef* def = Metadataset().DatasetDef();
    WriteTextToStream(aStream, def ? def->Identifier() : std::string());
    fCommand = cecmd::DatasetRequestIdentifier;
}

void RegisterCEDatasetConnections() {
    GetDatasetConnectionManager().AddClass<TcCEDatasetConnectionSQL>("CE SQL");
    GetDatasetConnectionManager().AddClass<TcCEDatasetConnectionIdentifier>("CE IDENTIFIER");
}

} // namespace vor
