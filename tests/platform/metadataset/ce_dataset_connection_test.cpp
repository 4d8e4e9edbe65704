// Datasets served by the message server: the request as the server reads it,
// the rows of its answer in the metadataset, replies of other requests left
// alone, and answers that cannot be read or never come reported as errors.
#include <thread>

#include "core/exceptions.hpp"
#include "core/main_loop.hpp"
#include "db/dataset/client_data_set_stream.hpp"
#include "metadataset_fixture.hpp"
#include "platform/metadata/ce_dataset_connection.hpp"
#include "platform/msgserver/session_ce_client.hpp"
#include "platform/msgserver/test_peer.hpp"

namespace vor::test {
namespace {

//! The answer's rows: ID and NAME.
std::string ReplyRows(int32_t aRequestID, const std::vector<std::pair<int, std::string>>& aRows) {
    // The bytes are laid out as a reply: the request's ID as an integer first, then the saved data
    // set. Passing an ID other than the request's makes a reply that belongs to no waiting
    // connection.
    TClientDataSet rows;
    rows.FieldDefs.Add("ID", ftInteger);
    rows.FieldDefs.Add("NAME", ftString, 40);
    rows.CreateDataSet();
    for (const auto& [id, name] : aRows)
        rows.Storage().Append({Variant(id), Variant(name)});
    TMemoryStream stream;
    stream.WriteInt32(aRequestID);
    SaveClientDataSetToStream(rows, stream);
    return stream.ToString();
}

//! Every row the data set holds (its rows are read on demand).
int RowCount(TDataSet& aDataSet) {
    aDataSet.FetchAll();
    return aDataSet.RecordCount();
}

//! The request as the server reads it.
struct TRequest {
    int32_t ID = 0;
    std::string Text;
    // Pairs in a vector, not a map, so that a test can check the order of the parameters and would
    // notice one sent twice.
    std::vector<std::pair<std::string, std::string>> Params;
};
// Reads in the order the request is written: ID, text, parameter count, then a name and a value
// for each parameter.
TRequest Parse(const std::string& aData) {
    TMemoryStream stream(aData);
    TRequest request;
    request.ID = stream.ReadInt32();
    request.Text = ReadStringFromStream(stream);
    const int32_t count = stream.ReadInt32();
    for (int32_t i = 0; i < count; ++i) {
        // The name is read in a statement of its own because C++ does not fix the order in which
        // arguments are evaluated; two reads in one call could swap name and value.
        std::string name = ReadStringFromStream(stream);
        request.Params.emplace_back(name, ReadStringFromStream(stream));
    }
    // Bytes left over mean the request holds more than this layout accounts for.
    EXPECT_EQ(stream.Remaining(), 0);
    return request;
}

class CEDatasetTest : public MetadatasetFixture {
protected:
    void SetUp() override {
        MetadatasetFixture::SetUp();
        RegisterCEDatasetConnections();
        SetMainLoop(&Loop);
        // The peer is a member and so exists before SetUp runs; its port is known only now, which
        // is why the ini file is written here.
        SaveStringAsUTF8("[Common]\nApplicationIdentifier=TESTAPP\n[Database]\nMain=" + Database->Path() +
                             "\n[CE]\nServer=127.0.0.1\nPort=" + std::to_string(Peer.Port()) + "\n",
                         Database->Folder() + "/project.ini", false);
        TcSessionCEClient::Install(*Session, Dispatch);
    }
    void TearDown() override {
        // The join comes first: the thread uses Peer, and destroying a std::thread that is still
        // joinable ends the process. The session and the main loop then let go of objects that die
        // with the fixture.
        if (Answer.joinable()) Answer.join();
        Session->SetMessageServer(nullptr);
        SetMainLoop(nullptr);
        MetadatasetFixture::TearDown();
    }
    std::unique_ptr<TcMetadataset> Served(const std::string& aKind, const std::string& aSQL) {
        TcMetadatasetParts parts = Parts(aSQL);
        parts.ConnectionClass = aKind;
        parts.MainTableIdentifier = "Customer";
        return TcMetadataset::CreateIn(Session->CT(), parts);
    }
    //! Answers the aIndex-th request (counted from 1) once it arrives with
    //! what aReply makes of it.
    void AnswerWith(size_t aIndex, std::function<void(const TRequest&)> aReply) {
        // Open waits for its answer on the test's thread, so the reply has to come from another
        // one. An earlier answer must be joined before the next call, since assigning to a
        // joinable std::thread terminates the program. What aReply captures by reference must
        // outlive the thread.
        Answer = std::thread([this, aIndex, aReply] {
            if (!Peer.WaitForPackages(aIndex, std::chrono::seconds(30))) return;
            // The index counts all packages since the peer started, so the second request of a
            // test is 2 and is read from Received()[1].
            aReply(Parse(Peer.Received()[aIndex - 1].Data));
        });
    }

    TcTestPeer Peer;
    TManualMainLoop Loop;
    TcMessageDispatch Dispatch;
    std::thread Answer;
};

TEST_F(CEDatasetTest, TheServersRowsFillTheDatasetAndOtherRepliesAreLeftAlone) {
    auto mds = Served("CE SQL",
                      "SELECT ID, Name FROM Customer WHERE ID = :CUSTOMER OR Code = :YEAR OR ID = :CUSTOMER");
    // A second connection on the same session that never asks for anything; it shows below that
    // replies do not reach it.
    auto idle = Served("CE SQL", "SELECT ID, Name FROM Customer");
    ASSERT_NE(dynamic_cast<TcCEDatasetConnectionSQL*>(mds->DatasetConnection()), nullptr);
    mds->DatasetConnection()->ParamByName("CUSTOMER").SetValue(Variant(5));
    mds->DatasetConnection()->ParamByName("YEAR").SetValue(Variant("2026"));
    TRequest seen;
    AnswerWith(1, [&](const TRequest& aRequest) {
        seen = aRequest;
        // a reply to someone else's request first: not this connection's
        Peer.Send(cecmd::DatasetRequestSQL, ReplyRows(aRequest.ID + 777, {{9, "Other"}}));
        Peer.Send(cecmd::DatasetRequestSQL, ReplyRows(aRequest.ID, {{5, "Five"}, {6, "Six"}}));
    });
    mds->Open();
    // The thread writes seen, so it is read only after the join.
    Answer.join();
    ASSERT_EQ(Peer.Received().size(), 1u);
    EXPECT_EQ(Peer.Received()[0].Command, cecmd::DatasetRequestSQL);
    EXPECT_EQ(seen.Text,
              "SELECT ID, Name FROM Customer WHERE ID = :CUSTOMER OR Code = :YEAR OR ID = :CUSTOMER");
    const std::vector<std::pair<std::string, std::string>> params = {{"CUSTOMER", "5"}, {"YEAR", "2026"}};
    EXPECT_EQ(seen.Params, params) << "two parameters, in the order they first appear";

    TDataSet& rows = *mds->Dataset();
    ASSERT_TRUE(rows.Active());
    // The foreign reply carried one row and the right one two, so the count also tells which was
    // taken.
    EXPECT_EQ(RowCount(rows), 2);
    rows.First();
    EXPECT_EQ(rows.FieldByName("NAME").AsString(), "Five");
    rows.Next();
    EXPECT_EQ(rows.FieldByName("ID").AsInteger(), 6);
    auto* connection = dynamic_cast<TcCEDatasetConnection*>(mds->DatasetConnection());
    EXPECT_TRUE(connection->Initialized());
    EXPECT_EQ(connection->RequestedDataID(), 0);
    EXPECT_FALSE(idle->Dataset()->Active()) << "the idle connection took no reply";

    // opened again: a new request, a new answer
    AnswerWith(2, [&](const TRequest& aRequest) {
        EXPECT_NE(aRequest.ID, seen.ID);
        Peer.Send(cecmd::DatasetRequestSQL, ReplyRows(aRequest.ID, {{7, "Seven"}}));
    });
    mds->Open();
    EXPECT_EQ(RowCount(*mds->Dataset()), 1);
}

TEST_F(CEDatasetTest, TheIdentifierKindSendsTheDefinitionsIdentifier) {
    auto mds = Served("CE IDENTIFIER", "SELECT ID, Name FROM Customer");
    AnswerWith(1, [&](const TRequest& aRequest) {
        EXPECT_TRUE(aRequest.Params.empty());
        // The reply goes out under the SQL command although the request came under the identifier
        // command: the connection finds its answer by the request ID.
        Peer.Send(cecmd::DatasetRequestSQL, ReplyRows(aRequest.ID, {{1, "One"}}));
    });
    mds->Open();
    EXPECT_EQ(Peer.Received()[0].Command, cecmd::DatasetRequestIdentifier);
    EXPECT_EQ(RowCount(*mds->Dataset()), 1);
    EXPECT_THROW(mds->DatasetConnection()->HandleGeneratorCall({"GCUSTOMER", "ID"}), EInternal);
}

TEST_F(CEDatasetTest, AnAnswerThatCannotBeReadOrNeverComesIsAnError) {
    auto mds = Served("CE SQL", "SELECT ID, Name FROM Customer");
    auto* connection = dynamic_cast<TcCEDatasetConnection*>(mds->DatasetConnection());
    // Set before Open to keep the wait short in the second half, where no usable reply arrives.
    connection->WaitPolls = 20;
    // the right request ID, then bytes that are no client data set
    AnswerWith(1, [&](const TRequest& aRequest) {
        TMemoryStream garbage;
        garbage.WriteInt32(aRequest.ID);
        // 21 is the length of the text without its terminating zero.
        garbage.WriteBuffer("not a data set at all", 21);
        Peer.Send(cecmd::DatasetRequestSQL, garbage.ToString());
    });
    const auto start = std::chrono::steady_clock::now();
    std::string message;
    try {
        mds->Open();
    } catch (const EUser& e) {
        // If Open does not throw, the message stays empty and the check below fails.
        message = e.Message();
    }
    EXPECT_NE(message.find("cannot be read: Invalid client data set stream."), std::string::npos) << message;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5))
        << "no wait for the time-out";
    Answer.join();

    // bytes that are no package at all: the wait ends and says so
    AnswerWith(2, [&](const TRequest&) { Peer.SendRaw(std::string(64, '\xEE')); });
    // Cleared so that the first error's text cannot stand in for the second.
    message.clear();
    try {
        mds->Open();
    } catch (const EUser& e) {
        message = e.Message();
    }
    EXPECT_EQ(message, "The message server did not answer the dataset request.");
    EXPECT_FALSE(mds->Dataset()->Active());
}

TEST_F(CEDatasetTest, WithoutAServerNothingIsSent) {
    // Takes away the client that SetUp installed, before the data set is created, so Open has to
    // fail without a package reaching the peer.
    Session->SetMessageServer(nullptr);
    auto mds = Served("CE SQL", "SELECT ID, Name FROM Customer");
    std::string message;
    try {
        mds->Open();
    } catch (const EUser& e) {
        message = e.Message();
    }
    EXPECT_EQ(message, "No active connection handler.");
    EXPECT_EQ(Peer.Count(), 0u);
}

} // namespace
} // namespace vor::test
