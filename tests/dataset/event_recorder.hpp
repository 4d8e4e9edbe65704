// Records the events of a data set as a list of names, for comparing event
// orders with the expected sequences.
#pragma once

#include <string>
#include <vector>

#include "db/dataset/data_set.hpp"

namespace vor::test {

// One recorder collects the events of a data set in the order they fire. Attach installs the
// handlers and Take hands over the result as one line of text.
class EventRecorder {
public:
    std::vector<std::string> Events;

    // Replaces any handler already set for these events. The handlers hold a pointer to this
    // recorder, so it must not be moved while attached.
    void Attach(TDataSet& aDataSet) {
        auto record = [this](const char* aName) {
            // The name is kept as a bare pointer, which works because each caller passes a string
            // literal.
            return [this, aName](TDataSet&) { Events.push_back(aName); };
        };
        aDataSet.BeforeOpen = record("BeforeOpen");
        aDataSet.AfterOpen = record("AfterOpen");
        aDataSet.BeforeClose = record("BeforeClose");
        aDataSet.AfterClose = record("AfterClose");
        aDataSet.BeforeInsert = record("BeforeInsert");
        aDataSet.AfterInsert = record("AfterInsert");
        aDataSet.BeforeEdit = record("BeforeEdit");
        aDataSet.AfterEdit = record("AfterEdit");
        aDataSet.BeforePost = record("BeforePost");
        aDataSet.AfterPost = record("AfterPost");
        aDataSet.BeforeCancel = record("BeforeCancel");
        aDataSet.AfterCancel = record("AfterCancel");
        aDataSet.BeforeDelete = record("BeforeDelete");
        aDataSet.AfterDelete = record("AfterDelete");
        aDataSet.BeforeScroll = record("BeforeScroll");
        aDataSet.AfterScroll = record("AfterScroll");
        aDataSet.BeforeRefresh = record("BeforeRefresh");
        aDataSet.AfterRefresh = record("AfterRefresh");
        aDataSet.OnNewRecord = record("OnNewRecord");
        // The action argument is left untouched, so recording an error does not change how it is
        // handled.
        aDataSet.OnPostError = [this](TDataSet&, EDatabaseError&, TDataAction&) {
            Events.push_back("OnPostError");
        };
        aDataSet.OnDeleteError = [this](TDataSet&, EDatabaseError&, TDataAction&) {
            Events.push_back("OnDeleteError");
        };
    }
    // Joins the names with single spaces and empties the list, so the next call returns only later
    // events. With nothing recorded the text is empty.
    std::string Take() {
        std::string text;
        for (const auto& event : Events) {
            text += (text.empty() ? "" : " ") + event;
        }
        Events.clear();
        return text;
    }
};

} // namespace vor::test
