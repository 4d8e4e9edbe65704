// The mail outbox and the database word list, written through the test's
// transaction wrapper.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/referential/db_dictionary.hpp"
#include "platform/referential/referential.hpp"
#include "referential_fixture.hpp"

namespace vor {
namespace {

using test::ErrorOf;
using Outbox = test::ReferentialTest;

TEST_F(Outbox, MessageWithRecipientLinesAndAttachmentsByFileName) {
    test::TempFolder folder("vor-outbox");
    const std::string path = folder.File("report.txt");
    // The length is given because a plain literal would end at the zero byte: 5 + 1 + 4 = 10
    // bytes, the size expected of the attachment below. The temporary stream closes at the end of
    // the statement, so the file is complete before it is posted.
    std::ofstream(path, std::ios::binary) << std::string("bytes\0here", 10);
    TStringList files;
    files.Add(path);
    const std::string longSubject(120, 's');
    // The recipients are parted by both CRLF and a bare LF; each line must become one row without
    // a stray carriage return.
    const int32_t id = PostwickMessage(*CT, "me@example.org", "a@example.org\r\nb@example.org\nc@example.org",
                                       longSubject, "Body text", &files);
    EXPECT_GT(id, 0);
    const std::string key = std::to_string(id);
    // The subject of 120 characters is stored cut to its first 100.
    EXPECT_EQ(Rows("SELECT Subject, Sender, Body FROM Orv$Mailoutgoing WHERE ID = " + key),
              (std::vector<std::string>{std::string(100, 's') + "|me@example.org|Body text"}));
    EXPECT_EQ(Rows("SELECT Recipient FROM Orv$Mailrecipient WHERE Mailoutgoing = " + key + " ORDER BY ID"),
              (std::vector<std::string>{"a@example.org", "b@example.org", "c@example.org"}));
    EXPECT_EQ(
        Rows("SELECT Filename, OCTET_LENGTH(Data_) FROM Orv$Mailattachment WHERE Mailoutgoing = " + key),
        (std::vector<std::string>{"report.txt|10"}));
    // a second message takes the next number; nothing was committed
    EXPECT_GT(PostwickMessage(*CT, "me", "x", "s", "b", nullptr), id);
    EXPECT_TRUE(DB->Transaction().InTransaction());
}

TEST_F(Outbox, MissingAttachmentIsAClearError) {
    TStringList files;
    files.Add("/nonexistent/vor-outbox/missing.pdf");
    // ErrorOf returns the message of the exception, which has to name the file that could not be
    // read.
    EXPECT_NE(ErrorOf([&] { PostwickMessage(*CT, "me", "a", "s", "b", &files); }).find("missing.pdf"),
              std::string::npos);
}

using Dictionary = test::ReferentialTest;

TEST_F(Dictionary, AddedWordsAreStoredUnverifiedAndLoadWithTheirFlag) {
    DB->ExecSQL("INSERT INTO Orv$Dictionary (Word, Verified) VALUES ('Zebra', 'Y')");
    TcDBDictionary dictionary;
    dictionary.Init(*CT);
    dictionary.AddWord("O'Brien", true);
    EXPECT_GE(dictionary.IndexOf("o'brien"), 0);
    // The word is stored with 'N' although AddWord was given true.
    EXPECT_EQ(Rows("SELECT Word, Verified FROM Orv$Dictionary ORDER BY Word"),
              (std::vector<std::string>{"O'Brien|N", "Zebra|Y"}));

    TcDBDictionary loaded;
    loaded.Init(*CT);
    // The qualified call runs the base class version, which only changes the list in memory.
    // Calling it through TcDBDictionary would store the word, and the final count would be 3.
    loaded.TcDictionary::AddWord("Stale", false); // listed only: loading drops it
    loaded.LoadFromDatabase();
    ASSERT_EQ(loaded.Count(), 2);
    EXPECT_LT(loaded.IndexOf("STALE"), 0);
    const int brien = loaded.IndexOf("O'BRIEN");
    const int zebra = loaded.IndexOf("ZEBRA");
    ASSERT_GE(brien, 0);
    ASSERT_GE(zebra, 0);
    // The list keeps the word in upper case for lookup, while the spelling from the table is kept
    // beside it.
    EXPECT_EQ(loaded.Strings(zebra), "ZEBRA");
    EXPECT_EQ(loaded.GetCorrectSpelling(zebra), "Zebra");
    EXPECT_TRUE(loaded.Info(zebra).Verified);
    EXPECT_FALSE(loaded.Info(brien).Verified);
    // loading stored nothing again
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM Orv$Dictionary"), (std::vector<std::string>{"2"}));
}

TEST_F(Dictionary, ProcessWideInstanceAndUninitialisedUse) {
    EXPECT_EQ(&GetDBDictionary(), &GetDBDictionary());
    TcDBDictionary dictionary;
    // Without Init there is no transaction to read through, so loading must raise an error with a
    // text.
    EXPECT_NE(ErrorOf([&] { dictionary.LoadFromDatabase(); }), "");
}

} // namespace
} // namespace vor
