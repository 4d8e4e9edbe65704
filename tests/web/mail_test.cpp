/*
 * Sends mails through a library that is loaded at run time to a small SMTP server inside the test,
 * then compares the commands and the message that server received with what was asked for. One
 * test goes through it in order: without the library, with it, with bad addresses, and with too
 * long a list of files. The library folder, the settings file named in the environment and the
 * server's list of commands are shared by these steps, so their order matters.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/exceptions.hpp"
#include "smtp_peer.hpp"
#include "web/mail_library.hpp"

namespace vor {
namespace {

TEST(Mail, AMessageGoesThroughTheLibraryToAnSmtpServer) {
    // Not found in an empty folder (nor beside the test program).
    auto empty = std::filesystem::temp_directory_path() / ("vormail-" + std::to_string(::getpid()));
    std::filesystem::create_directories(empty);
    SetMailLibraryFolder(empty.string());
    try {
        MailSendOneMessage("a@example.org", "", "b@example.org", "", "", "s", "m", nullptr);
        ADD_FAILURE() << "sent without a library";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Unable to load Postwick.dll");
    }

    test::TcSmtpPeer peer;
    auto settings = empty / "postwick.ini";
    std::ofstream(settings) << "[SMTP]\nServer=smtp://127.0.0.1:" << peer.Port() << "\n";
    setenv("VORLANE_POSTWICK_SETTINGS", settings.c_str(), 1);
    auto attachment = empty / "note.txt";
    std::ofstream(attachment) << "attached text";
    SetMailLibraryFolder(VOR_MAIL_LIBRARY_DIR); // installed now: found without a restart
    TStringList files;
    files.Add(attachment.string());
    MailSendOneMessage("Shop <shop@example.org>", "Example", "ann@example.org; bob@example.org",
                       "cc@example.org", "hidden@example.org", "Order 12\r\nBcc: injected@example.org",
                       "Thank you.", &files);
    EXPECT_EQ(MailLibraryVersion(), 2);
    auto commands = peer.Commands();
    auto has = [&](const std::string& aLine) {
        return std::find(commands.begin(), commands.end(), aLine) != commands.end();
    };
    EXPECT_TRUE(has("MAIL FROM:<shop@example.org>"));
    for (const char* rcpt : {"RCPT TO:<ann@example.org>", "RCPT TO:<bob@example.org>",
                             "RCPT TO:<cc@example.org>", "RCPT TO:<hidden@example.org>"})
        EXPECT_TRUE(has(rcpt)) << rcpt;
    EXPECT_FALSE(has("RCPT TO:<injected@example.org>"));
    std::string message = peer.Message();
    // Both line break characters became blanks, so the text behind them stays part of the subject
    // line and makes neither a header nor a recipient.
    EXPECT_NE(message.find("Subject: Order 12  Bcc: injected@example.org"), std::string::npos) << message;
    EXPECT_NE(message.find("Thank you."), std::string::npos);
    EXPECT_NE(message.find("note.txt"), std::string::npos);
    EXPECT_EQ(message.find("hidden@example.org"), std::string::npos); // blind copies stay out of the text

    // an address from a form field is checked as an address: nothing it holds
    // reaches the envelope, and no mail goes when one is no address
    for (const char* to : {"ann@example.org>\r\nRCPT TO:<relay@example.net", "ann@example.org\r\nDATA",
                           "<ann@example.org> <relay@example.net>", "ann example.org", "@example.org", "ann@",
                           "a@b@c", "Ann <ann@example.org", "ann@example.org\n"}) {
        SCOPED_TRACE(to);
        // An unchanged count means the address was refused before a single command reached the
        // server.
        const size_t before = peer.Commands().size();
        try {
            MailSendOneMessage("shop@example.org", "", to, "", "", "s", "m", nullptr);
            ADD_FAILURE() << "sent";
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), "The mail was not sent: an address is not valid.");
        }
        EXPECT_EQ(peer.Commands().size(), before);
    }
    // The sender goes into the envelope too, so a line break in it has to be refused like one in a
    // recipient.
    EXPECT_THROW(MailSendOneMessage("shop@example.org\r\nRCPT TO:<x@y>", "", "ann@example.org", "", "", "s",
                                    "m", nullptr),
                 Exception);
    // Looks through the commands of the whole test, the accepted mail included, for the address
    // that the refused ones tried to add.
    for (const auto& line : peer.Commands())
        EXPECT_EQ(line.find("relay@example.net"), std::string::npos) << line;

    TStringList many;
    for (int i = 0; i < 51; ++i)
        many.Add("f" + std::to_string(i));
    EXPECT_THROW(MailSendOneMessage("a@x", "", "b@x", "", "", "s", "m", &many), Exception);
    // An environment variable outlives the test, so this one is taken back before its settings
    // file is deleted.
    unsetenv("VORLANE_POSTWICK_SETTINGS");
    std::filesystem::remove_all(empty);
}

} // namespace
} // namespace vor
