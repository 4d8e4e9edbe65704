// Files of a connection: sending through a connection that records what it
// writes (chunked while a page streams lines), and uploads read from
// multipart form posts and stored under plain names.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "core/exceptions.hpp"
#include "page_fixture.hpp"

namespace vor {
namespace {

// The digit at offset k is k % 10, so a slice shows where it was cut: in Numbers(1000) bytes 0-1
// are 01 and bytes 998-999 are 89.
std::string Numbers(size_t aSize) {
    std::string text;
    for (size_t k = 0; text.size() < aSize; ++k)
        text += static_cast<char>('0' + k % 10);
    return text;
}

//! A connection that keeps the header calls and every byte it writes.
class TcRecordingConnection : public TcWebConnection {
public:
    using TcWebConnection::TcWebConnection;
    // These overrides do not call the base class, so the written bytes stay in fSent, in order.
    // The header is counted but its text is not kept, so fSent can be compared with the body
    // alone.
    void WriteText(std::string_view aText) override { fSent += aText; }
    void WriteBuffer(const char* aData, size_t aCount) override { fSent.append(aData, aCount); }
    void WriteHeader() override { ++fHeaders; }
    // The size is recorded at the start and the position reached at the end: "begin 0+6;end 19;"
    // is a file that grew from 6 to 19 bytes while it was sent.
    void BeginSendFile(const std::string&, int64_t aPosition, int64_t aSize) override {
        fEvents += "begin " + std::to_string(aPosition) + "+" + std::to_string(aSize) + ";";
    }
    void EndSendFile(int64_t aPosition, int64_t) override {
        fEvents += "end " + std::to_string(aPosition) + ";";
    }
    std::string fSent, fEvents;
    int fHeaders = 0;
};

class Files : public PageFixture {
protected:
    // The factory decides which class Run creates. RunPage casts to TcRecordingConnection, so a
    // test that replaces the factory must return that class or one derived from it.
    void SetUp() override {
        PageFixture::SetUp();
        fConnectionFactory = [](TcWebManager& aManager, TcWebSite* aSite) {
            return std::make_unique<TcRecordingConnection>(aManager, aSite);
        };
        Write("data.bin", Numbers(1000));
    }
    // The body becomes procedure X of a page, which the template calls. The returned reference
    // points into fLast, so the next call destroys the connection an earlier reference stands for:
    // finish the checks on one result before running another page.
    TcRecordingConnection& RunPage(const std::string& aBody,
                                   std::function<void(TcWebConnection&)> aPrepare = {}) {
        Write("page.hpas", "procedure X;\nbegin\n" + aBody + "\nend;\n");
        fLast = Run("<#X>", "page.hpas", std::move(aPrepare));
        return static_cast<TcRecordingConnection&>(*fLast);
    }
    std::unique_ptr<TcWebConnection> fLast;
};

TEST_F(Files, SentFileGoesOutOnceWithItsHeader) {
    auto& c = RunPage("SendFile('data.bin');");
    EXPECT_EQ(c.fStatusCode, 200u);
    EXPECT_EQ(c.fHeaders, 1);
    EXPECT_EQ(c.fSent, Numbers(1000));
    EXPECT_EQ(c.fContentLength, 1000);
    EXPECT_EQ(c.CustomHeader("Accept-Ranges"), "bytes");
    EXPECT_EQ(c.CustomHeader("Content-Disposition"), "attachment; filename=\"data.bin\"");
    EXPECT_TRUE(c.fRangeIsCompleteFile);
    EXPECT_TRUE(c.fUploadingCompleteFile);
    EXPECT_EQ(c.fEvents, "begin 0+1000;end 1000;");

    // a HEAD request gets the header only
    auto& head = RunPage("SendFile('data.bin');", [](TcWebConnection& aC) { aC.fSendHeaderOnly = true; });
    // From here on c must not be used, as this run replaced the connection it refers to.
    EXPECT_EQ(head.fHeaders, 1);
    EXPECT_EQ(head.fSent, "");
    EXPECT_EQ(head.fContentLength, 1000);
}

TEST_F(Files, AFileAfterStreamedLinesGoesInChunks) {
    std::string big = Numbers(70000); // more than two blocks of the sender
    Write("big.bin", big);
    auto& c = RunPage("SendLineToClient('abc', False); SendFile('big.bin');");
    // A chunk is its size in hex, CR LF, the data and CR LF; 70000 is 11170 in hex. The file is
    // one chunk however many blocks it is read in, and the chunk of size 0 ends the body.
    EXPECT_EQ(c.fSent, "3;\r\nabc\r\n"
                       "11170\r\n" +
                           big + "\r\n0\r\n\r\n");

    // the part headers of several ranges are chunks of their own (the parts
    // carry the type the streamed page already has)
    auto& parts = RunPage("SendLineToClient('', False); SendFile('data.bin');",
                          [](TcWebConnection& aC) { aC.fRanges = *ParseRangeHeader("bytes=0-1,-2"); });
    // The ranges are the first two and the last two of 1000 bytes, so the second part is 998-999.
    // The streamed line adds no chunk here: the expected bytes start with this part header.
    std::string header1 = "\r\n--G5kf3aDd3aah7k673dhknd4sds43\r\nContent-Type: text/html; charset=utf-8\r\n"
                          "Content-Range: bytes 0-1/1000\r\n\r\n";
    std::string header2 = "\r\n--G5kf3aDd3aah7k673dhknd4sds43\r\nContent-Type: text/html; charset=utf-8\r\n"
                          "Content-Range: bytes 998-999/1000\r\n\r\n";
    std::string trailer = "\r\n--G5kf3aDd3aah7k673dhknd4sds43--\r\n";
    auto chunk = [](const std::string& aText) {
        char size[16];
        std::snprintf(size, sizeof size, "%zX\r\n", aText.size());
        return size + aText + "\r\n";
    };
    EXPECT_EQ(parts.fSent,
              chunk(header1) + chunk("01") + chunk(header2) + chunk("89") + chunk(trailer) + "0\r\n\r\n");
    EXPECT_EQ(parts.fStatusCode, 206u);
    // The content length counts the multipart body without the chunk framing; each 2 stands for
    // the two data bytes of a part.
    EXPECT_EQ(parts.fContentLength,
              static_cast<int64_t>(header1.size() + 2 + header2.size() + 2 + trailer.size()));
}

//! A connection that lets files being written go out as they grow.
class TcGrowingConnection : public TcRecordingConnection {
public:
    using TcRecordingConnection::TcRecordingConnection;
    bool AllowSharedFileRead() const override { return true; }
};

//! The chunks of a chunked body put together; "" when the last chunk is missing.
std::string Unchunked(const std::string& aBody) {
    std::string data;
    size_t at = 0;
    while (at < aBody.size()) {
        // Goes from one size line to the next. With "3;", CR LF, "abc", CR LF at position 0, line
        // is 2, the data starts at 4 and the next size line at 2 + 2 + 3 + 2 = 9; stoul stops at
        // the semicolon.
        const size_t line = aBody.find("\r\n", at);
        const size_t size = std::stoul(aBody.substr(at, line - at), nullptr, 16);
        if (size == 0) return aBody.substr(line) == "\r\n\r\n" ? data : std::string();
        data += aBody.substr(line + 2, size);
        at = line + 2 + size + 2;
    }
    return {};
}

// A writer marks the file it is still writing with a write lock; a page that
// sends it streams it while it grows and ends once it stops growing.
TEST_F(Files, AFileLockedByItsWriterGoesOutAsItGrows) {
    Write("log.txt", "first;");
    // A flock lock belongs to the open file, not to the process, so the page's own open of this
    // file meets the lock although it runs in the same process.
    const int writer = ::open(SitePath("log.txt").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::flock(writer, LOCK_EX), 0);
    std::thread growing([writer] {
        for (const char* part : {"second;", "third;"}) {
            // The pauses make the sender wait at the end of the file. It has to outlast 400 ms
            // without growth, or the body would end before the later parts.
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            ASSERT_GT(::write(writer, part, std::strlen(part)), 0);
        }
    });
    fConnectionFactory = [](TcWebManager& aManager, TcWebSite* aSite) {
        return std::make_unique<TcGrowingConnection>(aManager, aSite);
    };
    auto& whole = RunPage("SendFile('log.txt');");
    growing.join();
    EXPECT_EQ(whole.fStatusCode, 200u);
    EXPECT_EQ(whole.fTransferEncoding, "chunked");
    EXPECT_EQ(Unchunked(whole.fSent), "first;second;third;");
    EXPECT_EQ(whole.fEvents, "begin 0+6;end 19;");

    // from a position on: the part of a length not known yet
    auto& part = RunPage("SendFile('log.txt');",
                         [](TcWebConnection& aC) { aC.fRanges = *ParseRangeHeader("bytes=6-"); });
    // The writer thread is done, but its descriptor still holds the lock, so the file counts as
    // growing and neither end nor total can be named. Position 6 is just behind the first part.
    EXPECT_EQ(part.fStatusCode, 206u);
    EXPECT_EQ(part.CustomHeader("Content-Range"), "bytes */*");
    EXPECT_EQ(Unchunked(part.fSent), "second;third;");

    // an end it never reaches: it does not grow, and the log says so
    auto& beyond = RunPage("SendFile('log.txt');",
                           [](TcWebConnection& aC) { aC.fRanges = *ParseRangeHeader("bytes=0-99"); });
    EXPECT_EQ(beyond.fSent, "0\r\n\r\n");
    const auto errors = fManager->LogLines(TWebLog::wlError);
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.back().find("Streamed file " + SitePath("log.txt") + " does not grow."),
              std::string::npos)
        << errors.back();

    // once its writer let go, it is a file like any other
    ::close(writer);
    // Closing the descriptor released the lock, so this run sends a known length in plain bytes
    // instead of chunks, though the factory still makes the growing connection.
    auto& done = RunPage("SendFile('log.txt');");
    EXPECT_EQ(done.fSent, "first;second;third;");
    EXPECT_EQ(done.fContentLength, 19);
    // a connection that does not allow it sends what is there
    const int again = ::open(SitePath("log.txt").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(again, LOCK_EX), 0);
    fConnectionFactory = [](TcWebManager& aManager, TcWebSite* aSite) {
        return std::make_unique<TcRecordingConnection>(aManager, aSite);
    };
    EXPECT_EQ(RunPage("SendFile('log.txt');").fSent, "first;second;third;");
    ::close(again);
}

TEST_F(Files, PagesSendOnlyFilesOfTheirSite) {
    // The file exists one folder above the site, so the refusal comes from where it lies and not
    // from a missing file.
    std::ofstream(fRoot / "secret.txt") << "secret";
    auto& outside = RunPage("SendFile('../secret.txt');");
    EXPECT_EQ(outside.fStatusCode, 500u);
    EXPECT_NE(outside.fContent.find("Invalid filename."), std::string::npos);
    EXPECT_EQ(outside.fSent, "");
    auto& missing = RunPage("SendFile('none.bin');");
    EXPECT_EQ(missing.fStatusCode, 500u);
    EXPECT_EQ(missing.fSent, "");
}

TEST_F(Files, DownloadsTakeTheirTypeFromTheName) {
    auto& c = RunPage("SendFileAs('data.bin', 'report.pdf');");
    EXPECT_EQ(c.fContentType, "application/pdf");
    EXPECT_EQ(c.CustomHeader("Content-Disposition"), "attachment; filename=\"report.pdf\"");
    EXPECT_EQ(c.fSent, Numbers(1000));
    auto& stream = RunPage("PrepareForContentStream('list.csv'); WriteStringToStream(ContentStream, 'a;b');");
    EXPECT_EQ(stream.fContentType, "text/csv");
    EXPECT_EQ(stream.fContentDisposition, "attachment; filename=\"list.csv\"");
    // The string is stored behind its length in four bytes, lowest first: 3, then the text, 7
    // bytes together. The explicit count is needed because the literal holds zero bytes.
    EXPECT_EQ(stream.fContentStream.ToString(), std::string("\x03\0\0\0a;b", 7)); // a stream string
}

// Builds one part up to the line break behind its data. aAfter is appended unchanged, so it has to
// bring the closing boundary line or further parts itself.
std::string Multipart(const std::string& aBreak, const std::string& aDisposition, const std::string& aData,
                      const std::string& aAfter) {
    const std::string b = "--XyZ";
    return b + aBreak + "Content-Disposition: form-data; " + aDisposition + aBreak +
           "Content-Type: application/octet-stream" + aBreak + aBreak + aData + aBreak + aAfter;
}

TEST(Uploads, TheFilePartOfTheFormAsATableOfCases) {
    // Data that invites a wrong cut: a line break, a zero byte and, at the start of a line, the
    // beginning of the boundary. The count of 12 takes in the literal's own closing zero.
    const std::string binary = std::string("a\r\nb\0c\n--Xy", 12);
    // The expected data leaves out the line break before the boundary line, as that belongs to the
    // form. Without a closing line the data runs to the end of the body.
    struct Case {
        const char* name;
        std::string body;
        std::string data;
        std::string fileName;
    } cases[] = {
        {"CR LF", Multipart("\r\n", "name=\"file\"; filename=\"a.txt\"", binary, "--XyZ--\r\n"), binary,
         "a.txt"},
        {"LF only", Multipart("\n", "name=\"FILE\"; filename=\"a.txt\"", "abc", "--XyZ--\n"), "abc", "a.txt"},
        {"leading empty lines",
         "\r\n\r\n" + Multipart("\r\n", "name=\"file\"; filename=\"b\"", "x", "--XyZ--"), "x", "b"},
        {"a field after the file",
         Multipart("\r\n", "name=\"file\"; filename=\"c\"", "data",
                   "--XyZ\r\nContent-Disposition: form-data; name=\"note\"\r\n\r\nhello\r\n--XyZ--\r\n"),
         "data", "c"},
        {"no closing line",
         "--XyZ\r\nContent-Disposition: form-data; name=\"file\"; filename=\"d\"\r\n\r\nrest", "rest", "d"},
        {"empty file", Multipart("\r\n", "name=\"file\"; filename=\"e\"", "", "--XyZ--\r\n"), "", "e"},
        {"filename before name", Multipart("\r\n", "filename=\"f.txt\"; name=\"file\"", "y", "--XyZ--\r\n"),
         "y", "f.txt"},
    };
    TcWebManager manager(nullptr, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TcWebConnectionScriptable connection(manager, nullptr);
        connection.fPostBody = c.body;
        TMemoryStream stream;
        // These bytes are longer than some of the uploads, so a stream that was overwritten from
        // its start but not emptied would show a leftover.
        stream.Write("old", 3);
        std::string fileName;
        connection.SaveStreamFromRequest("file", stream, fileName);
        EXPECT_EQ(stream.ToString(), c.data);
        EXPECT_EQ(stream.Position(), 0);
        EXPECT_EQ(fileName, c.fileName);
    }

    TcWebConnectionScriptable connection(manager, nullptr);
    TMemoryStream stream;
    std::string fileName;
    // the file's part after other parts of the form is found
    connection.fPostBody = "--XyZ\r\nContent-Disposition: form-data; name=\"FT\"\r\n\r\n0123\r\n" +
                           Multipart("\r\n", "name=\"file\"; filename=\"g\"", "z", "--XyZ--\r\n");
    connection.SaveStreamFromRequest("file", stream, fileName);
    EXPECT_EQ(stream.ToString(), "z");
    EXPECT_EQ(fileName, "g");
    connection.fPostBody = Multipart("\r\n", "name=\"other\"; filename=\"a\"", "x", "--XyZ--");
    try {
        connection.SaveStreamFromRequest("file", stream, fileName);
        ADD_FAILURE() << "a form without the file was accepted";
    } catch (const EUser& e) {
        EXPECT_STREQ(e.what(), "The form holds no file file.");
    }
    connection.fPostBody = "a=1&b=2";
    try {
        connection.SaveStreamFromRequest("file", stream, fileName);
        ADD_FAILURE() << "a body without boundary was accepted";
    } catch (const EUser& e) {
        EXPECT_STREQ(e.what(), "Invalid header.");
    }
}

TEST_F(Files, UploadsAreStoredUnderPlainNamesOnly) {
    // The stored name is what follows the last slash or backslash, without control characters:
    // ../../../etc/cron.d/job gives job. Names ending in .hpas or .access are refused in any
    // letter case. One literal is split behind \x01 because the b after it would be read as
    // another hex digit.
    struct Case {
        std::string clientName;
        std::string stored; //!< "" = refused
    } cases[] = {
        {"report.pdf", "report.pdf"},
        {"C:\\Users\\ann\\report.pdf", "report.pdf"},
        {"../../../etc/cron.d/job", "job"},
        {"a\x01"
         "b\x7f.txt",
         "ab.txt"},
        {"page.hpas", ""},
        {"news/PAGE.HPAS", ""},
        {".access", ""},
        {"x.Access", ""},
        {"..", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clientName);
        TcWebConnectionScriptable connection(*fManager, fManager->Site(0));
        connection.fPostBody =
            Multipart("\r\n", "name=\"file\"; filename=\"" + c.clientName + "\"", "content", "--XyZ--\r\n");
        if (c.stored.empty()) {
            EXPECT_THROW(connection.SaveFileFromRequest("file", "uploads"), EUser);
            continue;
        }
        std::string path = connection.SaveFileFromRequest("file", "uploads");
        EXPECT_EQ(path, SitePath("uploads/" + c.stored));
        EXPECT_EQ(LoadFileToString(path), "content");
    }
    // nothing else was written anywhere in the site
    size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(fRoot / "site" / "uploads")) {
        (void)entry;
        ++files;
    }
    // Four uploads are stored, but two share the name report.pdf and end up as one file. Folders
    // are counted too, so a stray one would show.
    EXPECT_EQ(files, 3u);
    // RunPage writes a file of this name itself, so it must not be called in this test.
    EXPECT_FALSE(fs::exists(fRoot / "site" / "page.hpas"));
}

} // namespace
} // namespace vor
