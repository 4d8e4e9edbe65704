// What the diagram tests share: a clean start for the unit state of the free
// texts and planes, and streams from hex text.
#pragma once

#include <gtest/gtest.h>

#include "core/streams.hpp"
#include "diagram/text_plane.hpp"
#include "sample_diagram.hpp"

namespace vor::test {

class DiagramTest : public ::testing::Test {
protected:
    void SetUp() override {
        LastPlaneColor() = 16579839;
        LastTextFont().reset();
    }
    static std::string Save(TcdDiagram& aDiagram) {
        TMemoryStream s;
        aDiagram.SaveToStream(s);
        return s.ToString();
    }
    static void Load(TcdDiagram& aDiagram, const std::string& aBytes) {
        TBytesStream s(aBytes);
        aDiagram.LoadFromStream(s);
    }
};

} // namespace vor::test
