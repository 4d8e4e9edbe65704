// Reverse engineering on plain databases on a real embedded database: the
// schema comes into the physical and conceptual models, and forward
// engineering then has nothing to do.
#include "transform_fixture.hpp"

namespace vor::test {
namespace {

class ReverseTest : public TransformFixture {
protected:
    //! Runs one operation on a connection of its own and returns its script (without the dated header).
    std::string Operation(const std::function<void(TcTransformations&)>& aRun) {
        auto db = Database->Connect();
        std::string script;
        {
            TcTransformations trafo(db->Transaction(), 33);
            trafo.SuppressScriptHeader = true;
            trafo.ShowOutOfSyncWarning = false;
            trafo.AcceptArtificialKeys = true;
            trafo.ApplicationOnly = true;
            aRun(trafo);
            script = Joined([&] {
                std::vector<std::string> lines;
                for (const auto& item : trafo.Script())
                    lines.push_back(item.Str);
                return lines;
            }());
        }
        db->Transaction().Commit();
        return script;
    }
    void RoundTrip() {
        Operation([](TcTransformations& aTrafo) { aTrafo.ReverseEngineering(false); });
        EXPECT_EQ(Operation([](TcTransformations& aTrafo) { aTrafo.ForwardEngineering(false); }), "");
    }
};

TEST_F(ReverseTest, SampleApplicationRoundTrips) {
    Database = std::make_unique<PlatformDatabase>(true);
    RoundTrip();
    EXPECT_EQ(
        Rows("SELECT Identifier, GenerateKey FROM Orv$Class WHERE Type_ = 'C' AND IsSystem = 'N' ORDER BY 1"),
        (std::vector<std::string>{"CUSTOMER|Y", "ORDERLINE|Y", "ORDERS|Y", "PRODUCT|Y"}));
}

} // namespace
} // namespace vor::test
