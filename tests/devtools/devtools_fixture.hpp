// A logged-in session for the developer tools, with the script tree's
// questions answered from queues and the node windows recorded.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "devtools/script_node_services.hpp"
#include "devtools/script_tree.hpp"
#include "platform/session/session_fixture.hpp"

namespace vor::test {

//! Answers each question with the next queued answer; an empty queue cancels.
class TQueuedDialogs : public IScriptTreeDialogs {
public:
    // The caption goes into Asked before the queue is looked at, so a question that ends up
    // cancelled is still on record. On cancel aValue keeps what the caller put there; otherwise
    // the front answer replaces it.
    bool InputQuery(const std::string& aCaption, const std::string&, std::string& aValue) override {
        Asked.push_back(aCaption);
        if (Answers.empty()) return false;
        aValue = Answers.front();
        Answers.pop_front();
        return true;
    }
    bool PickFromList(const std::string& aCaption, const std::string&,
                      const std::vector<std::pair<std::string, std::string>>&, std::string& aKey) override {
        // The offered items are not consulted: the queued answer is handed back as the key, so a
        // test must queue the key itself, such as STAT. All three kinds of question draw on the
        // one queue, in the order they are asked.
        return InputQuery(aCaption, "", aKey);
    }
    bool SelectFolder(const std::string& aCaption, std::string& aFolder) override {
        return InputQuery(aCaption, "", aFolder);
    }
    std::deque<std::string> Answers;
    std::vector<std::string> Asked;
};

//! An editor that records what the node asks of it.
class TRecordingEditor : public IScriptEditorForm {
public:
    explicit TRecordingEditor(std::vector<std::string>& aLog) : fLog(aLog) {}
    // The destructor writes to a log it holds by reference, so that log must outlive the editor.
    ~TRecordingEditor() override { fLog.push_back("closed"); }
    void BringToFront() override { fLog.push_back("front"); }
    void ShowPage(int aPage) override { fLog.push_back("page " + std::to_string(aPage)); }
    void GotoLine(int aLine) override { fLog.push_back("line " + std::to_string(aLine)); }
    void FocusEditor() override { fLog.push_back("focus"); }
    void SelectWordInCaretLine(const std::string& aWord) override { fLog.push_back("word " + aWord); }

private:
    std::vector<std::string>& fLog;
};

// Editors write into the Log of the form factory that made them, so the order of events across
// several editors can be compared as one list.
class TRecordingForms : public IScriptNodeForms {
public:
    std::unique_ptr<IScriptEditorForm> CreateEditor(TcScriptNode& aNode, TcBaseSession&, int, int) override {
        Log.push_back("open " + aNode.Identifier);
        return std::make_unique<TRecordingEditor>(Log);
    }
    std::vector<std::string> Log;
};

class DevtoolsTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        SetScriptTreeDialogs(&Dialogs);
        RegisterScriptNodeForms(&Forms);
    }
    void TearDown() override {
        // Both registrations point at members of this fixture and are withdrawn before those
        // members are destroyed; otherwise the next test would start with dangling pointers.
        SetScriptTreeDialogs(nullptr);
        RegisterScriptNodeForms(nullptr);
        SessionTest::TearDown();
    }
    TQueuedDialogs Dialogs;
    TRecordingForms Forms;
};

} // namespace vor::test
