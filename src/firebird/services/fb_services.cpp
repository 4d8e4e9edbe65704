// The Firebird services API: backup, restore and users.
#include "firebird/services/fb_services.hpp"

#include <firebird/Interface.h>
#include <ibase.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "core/dialogs.hpp"
#include "core/files.hpp"
#include "core/format.hpp"
#include "core/strings.hpp"
#include "firebird/fb_api.hpp"
#include "firebird/fb_database.hpp"

namespace vor {

// Builds a service parameter block; the buffer is wiped when freed because
// it may hold a password.
class TcSpb {
public:
    // Starts an empty block of the given kind, SPB_ATTACH for a login or SPB_START for a task. The
    // status object is only referenced, so it must outlive the builder; the methods below pass the
    // thread's shared one.
    TcSpb(unsigned aKind, TcFbStatus& aStatus) : fStatus(aStatus) {
        fBuilder = FbUtil().getXpbBuilder(fStatus.Get(), aKind, nullptr, 0);
        fStatus.Check();
    }
    // The wipe has to come before dispose, which gives the memory back. getBuffer hands out a
    // const pointer, hence the cast. The builder is null only when the constructor got none, and
    // then there is nothing to free.
    ~TcSpb() {
        if (fBuilder) {
            const unsigned length = fBuilder->getBufferLength(fStatus.Get());
            auto* buffer = const_cast<unsigned char*>(fBuilder->getBuffer(fStatus.Get()));
            if (buffer && length) {
                std::memset(buffer, 0, length);
            }
            fBuilder->dispose();
        }
    }
    // A copy would dispose the same builder a second time.
    TcSpb(const TcSpb&) = delete;
    TcSpb& operator=(const TcSpb&) = delete;
    // Adds a clump without a value. In a start block the action tag goes in first, since it
    // decides how the clumps after it are read.
    void Tag(unsigned char aTag) {
        fBuilder->insertTag(fStatus.Get(), aTag);
        fStatus.Check();
    }
    // The value is passed as a C string, so it ends at the first zero byte.
    void Text(unsigned char aTag, const std::string& aValue) {
        fBuilder->insertString(fStatus.Get(), aTag, aValue.c_str());
        fStatus.Check();
    }
    void Int(unsigned char aTag, int aValue) {
        fBuilder->insertInt(fStatus.Get(), aTag, aValue);
        fStatus.Check();
    }
    // Length and Buffer describe memory that the builder owns. Use them while this object lives
    // and after the last clump is added.
    unsigned Length() { return fBuilder->getBufferLength(fStatus.Get()); }
    const unsigned char* Buffer() { return fBuilder->getBuffer(fStatus.Get()); }

private:
    TcFbStatus& fStatus;
    Firebird::IXpbBuilder* fBuilder = nullptr;
};

namespace {

// Service answers hold numbers with the low byte first: the bytes 2C 01 give 0x2C + 0x100 = 300.
unsigned Read16(const unsigned char* aData) {
    return aData[0] | (aData[1] << 8);
}
// The top byte is widened to unsigned before the shift, because shifting it into the sign bit of
// an int would be wrong for values from 0x80. FF FF FF FF gives -1.
int32_t Read32(const unsigned char* aData) {
    return static_cast<int32_t>(aData[0] | (aData[1] << 8) | (aData[2] << 16) |
                                (static_cast<uint32_t>(aData[3]) << 24));
}

// One status per thread, shared by all service managers and parameter blocks of that thread. A
// later call reuses it, so each result has to be checked before the next call that takes the
// status.
TcFbStatus& ServiceStatus() {
    thread_local TcFbStatus status;
    return status;
}

} // namespace

// Splits at the first colon only, so "srv:C:\data\a.fdb" gives "srv" and "C:\data\a.fdb".
// "C:\data\a.fdb", "/data/a.fdb" and a name without a colon are local: aServer stays empty and
// aPath takes the whole text. The trimmed copy is made before the outputs are cleared, so aURL may
// be one of them.
void SplitDatabaseURL(const std::string& aURL, std::string& aServer, std::string& aPath) {
    const std::string url = Trim(aURL);
    aServer.clear();
    aPath.clear();
    // One letter before the colon counts as a drive, which means a server name needs at least two
    // characters to be recognized.
    const bool drive = url.size() >= 2 && url[1] == ':' && std::isalpha(static_cast<unsigned char>(url[0]));
    const size_t colon = url.find(':');
    if (drive || url.empty() || url[0] == '/' || colon == std::string::npos) {
        aPath = url;
        return;
    }
    aServer = Trim(url.substr(0, colon));
    aPath = Trim(url.substr(colon + 1));
}

// Attaches at once, so a constructed object has a usable connection; a refused login raises here.
// An empty user name or password is left out of the block instead of being sent as an empty value.
TcFbServiceManager::TcFbServiceManager(const std::string& aServer, const std::string& aUserName,
                                       const std::string& aPassword)
    : fServer(aServer) {
    TcFbStatus& status = ServiceStatus();
    TcSpb spb(Firebird::IXpbBuilder::SPB_ATTACH, status);
    // the file names of the tasks are UTF-8, as the databases' (TcDatabase_IBX)
    spb.Tag(isc_spb_utf8_filename);
    if (!aUserName.empty()) {
        spb.Text(isc_spb_user_name, aUserName);
    }
    if (!aPassword.empty()) {
        spb.Text(isc_spb_password, aPassword);
    }
    // A local attachment uses the bare service name; for server "srv" it becomes
    // "srv:service_mgr".
    const std::string name = aServer.empty() ? "service_mgr" : aServer + ":service_mgr";
    fService = FbProvider().attachServiceManager(status.Get(), name.c_str(), spb.Length(), spb.Buffer());
    status.Check();
}

TcFbServiceManager::~TcFbServiceManager() {
    if (fService) {
        TcFbStatus& status = ServiceStatus();
        fService->detach(status.Get());
        // A successful detach also gives up the interface reference. Only after a failed one is it
        // still held and must be released here.
        if (status.Failed()) {
            fService->release();
        }
        // Clears the shared status, so that a failed detach leaves no error behind for the
        // thread's next service call.
        status.Get()->init();
    }
}

// Asks the server whether the task of this attachment is still at work. The answer is the item
// byte followed by a four-byte number, where nonzero means running.
bool TcFbServiceManager::Running() {
    TcFbStatus& status = ServiceStatus();
    const unsigned char items[] = {isc_info_svc_running};
    unsigned char buffer[64];
    fService->query(status.Get(), 0, nullptr, sizeof items, items, sizeof buffer, buffer);
    // The error of a task that ended badly comes back here.
    status.Check();
    return buffer[0] == isc_info_svc_running && Read32(buffer + 1) != 0;
}

// Sleeps at most 6000 times 5 ms, about 30 seconds, and then returns without an error even if the
// task still runs. An error that Running raises goes to the caller.
void TcFbServiceManager::WaitFinished() {
    // A task may still run after its last output, and report its error only
    // when it has ended; the next task may start only then.
    for (int attempt = 0; attempt < 6000 && Running(); ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Waits like WaitFinished but swallows errors, because they belong to an earlier task or to one
// whose error is already being raised. After an error it asks again until the server answers that
// nothing runs, within the same limit of about 30 seconds. ReadLines calls it inside a catch
// block, so nothing may escape.
void TcFbServiceManager::Drain() noexcept {
    for (int attempt = 0; attempt < 6000; ++attempt) {
        try {
            if (!Running()) {
                return;
            }
        } catch (...) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// An attachment runs one task at a time, so what is left of the previous one is drained first. The
// call returns once the task has begun; the caller must then read its output to learn how it
// ended.
void TcFbServiceManager::Start(TcSpb& aRequest) {
    TcFbStatus& status = ServiceStatus();
    Drain();
    fService->start(status.Get(), aRequest.Length(), aRequest.Buffer());
    status.Check();
}

// Reads the output to its end and then waits for the task itself, since an error may come only
// then. If either step or the callback throws, the task is drained so that the attachment can take
// another one, and the first error goes on to the caller.
void TcFbServiceManager::ReadLines(const TServiceLogCallback& aLog) {
    try {
        ReadOutput(aLog);
        WaitFinished();
    } catch (...) {
        Drain();
        throw;
    }
}

// Each query brings one line: the item byte, a two-byte length, the text from offset 3. For
// "hello" the length bytes are 05 00 and the text fills p[3] to p[7].
void TcFbServiceManager::ReadOutput(const TServiceLogCallback& aLog) {
    TcFbStatus& status = ServiceStatus();
    const unsigned char items[] = {isc_info_svc_line};
    std::vector<unsigned char> buffer(16384);
    for (;;) {
        fService->query(status.Get(), 0, nullptr, sizeof items, items, static_cast<unsigned>(buffer.size()),
                        buffer.data());
        // An error of the task (a missing file, a failed write) comes back
        // here, after or instead of output.
        status.Check();
        const unsigned char* p = buffer.data();
        if (*p != isc_info_svc_line) {
            break;
        }
        const unsigned length = Read16(p + 1);
        // An empty answer does not by itself mean the end. The byte after the length tells whether
        // the task has merely nothing ready yet, in which case the query is repeated.
        if (length == 0) {
            if (p[3] == isc_info_data_not_ready) {
                continue;
            }
            break;
        }
        // Without a callback the lines are still fetched and dropped, so the loop reaches the end
        // of the task and its errors.
        if (aLog) {
            aLog(std::string(reinterpret_cast<const char*>(p + 3), length));
        }
    }
}

// Both names are opened by the server process, so they are paths on its machine and carry no
// server prefix. Returns only after ReadLines has seen the task end or its wait has run out.
void TcFbServiceManager::Backup(const std::string& aDatabasePath, const std::string& aBackupFile,
                                const TServiceLogCallback& aLog) {
    TcFbStatus& status = ServiceStatus();
    TcSpb spb(Firebird::IXpbBuilder::SPB_START, status);
    spb.Tag(isc_action_svc_backup);
    spb.Text(isc_spb_dbname, aDatabasePath);
    spb.Text(isc_spb_bkp_file, aBackupFile);
    // The backup only reads; it does not spend time clearing out old record versions on the way.
    spb.Int(isc_spb_options, isc_spb_bkp_no_garbage_collect);
    // Verbose makes the task send its progress as lines, which ReadLines passes to aLog.
    spb.Tag(isc_spb_verbose);
    Start(spb);
    ReadLines(aLog);
}

void TcFbServiceManager::Restore(const std::string& aBackupFile, const std::string& aDatabasePath,
                                 bool aReplace, const TServiceLogCallback& aLog) {
    TcFbStatus& status = ServiceStatus();
    TcSpb spb(Firebird::IXpbBuilder::SPB_START, status);
    spb.Tag(isc_action_svc_restore);
    spb.Text(isc_spb_bkp_file, aBackupFile);
    spb.Text(isc_spb_dbname, aDatabasePath);
    // With replace an existing database file is overwritten; with create the task fails if the
    // file is already there.
    spb.Int(isc_spb_options, aReplace ? isc_spb_res_replace : isc_spb_res_create);
    spb.Tag(isc_spb_verbose);
    Start(spb);
    ReadLines(aLog);
}

// Works in two steps: it joins the raw answer from as many queries as needed, then parses it.
// Parsing waits until all pieces are there because a clump may be cut at the end of a buffer.
std::vector<TcFbUser> TcFbServiceManager::Users() {
    TcFbStatus& status = ServiceStatus();
    {
        TcSpb spb(Firebird::IXpbBuilder::SPB_START, status);
        spb.Tag(isc_action_svc_display_user);
        Start(spb);
    }
    // The answer: isc_info_svc_get_users, a 2-byte length, then per user the
    // clumps username, firstname, middlename, lastname, userid, groupid.
    std::string data;
    const unsigned char items[] = {isc_info_svc_get_users};
    std::vector<unsigned char> buffer(32768);
    for (;;) {
        fService->query(status.Get(), 0, nullptr, sizeof items, items, static_cast<unsigned>(buffer.size()),
                        buffer.data());
        status.Check();
        const unsigned char* p = buffer.data();
        if (*p != isc_info_svc_get_users) {
            break;
        }
        const unsigned length = Read16(p + 1);
        data.append(reinterpret_cast<const char*>(p + 3), length);
        // The byte after the data says whether the answer was cut to fit the buffer; only then is
        // there more to fetch.
        if (length == 0 || p[3 + length] != isc_info_truncated) {
            break;
        }
    }
    // Raises a late error of the task before the list is built from its answer.
    WaitFinished();
    std::vector<TcFbUser> users;
    const auto* p = reinterpret_cast<const unsigned char*>(data.data());
    const unsigned char* end = p + data.size();
    // Reads a two-byte length and the text, then moves p past both: 06 00 "SYSDBA" advances it by
    // 8.
    auto text = [&](std::string& aTarget) {
        const unsigned length = Read16(p);
        aTarget.assign(reinterpret_cast<const char*>(p + 2), length);
        p += 2 + length;
    };
    while (p < end) {
        const unsigned char tag = *p++;
        switch (tag) {
        case isc_spb_sec_username:
            // A user name opens a new entry; the clumps that follow belong to it until the next
            // user name.
            users.emplace_back();
            text(users.back().UserName);
            break;
        case isc_spb_sec_firstname:
        case isc_spb_sec_middlename:
        case isc_spb_sec_lastname: {
            std::string value;
            text(value);
            // A value that comes before the first user name is read, to keep p in step, and then
            // dropped.
            if (!users.empty()) {
                (tag == isc_spb_sec_firstname    ? users.back().FirstName
                 : tag == isc_spb_sec_middlename ? users.back().MiddleName
                                                 : users.back().LastName) = value;
            }
            break;
        }
        case isc_spb_sec_userid:
        case isc_spb_sec_groupid:
        // The admin flag is not stored, but its four bytes must be skipped or the next tag would
        // be read from the middle of the number.
        case isc_spb_sec_admin: {
            const int32_t value = Read32(p);
            p += 4;
            if (!users.empty() && tag != isc_spb_sec_admin) {
                (tag == isc_spb_sec_userid ? users.back().UserID : users.back().GroupID) = value;
            }
            break;
        }
        default:
            p = end; // unknown clump: stop reading rather than guess its size
            break;
        }
    }
    return users;
}

// Fetches the whole list on each call and stops at the first match. Without a match aUser is left
// untouched.
bool TcFbServiceManager::FindUser(const std::string& aUserName, TcFbUser& aUser) {
    for (const TcFbUser& user : Users()) {
        if (SameText(user.UserName, aUserName)) {
            aUser = user;
            return true;
        }
    }
    return false;
}

// The password is sent even when it is empty, unlike in ModifyUser.
void TcFbServiceManager::AddUser(const TcFbUser& aUser, const std::string& aPassword) {
    TcFbStatus& status = ServiceStatus();
    TcSpb spb(Firebird::IXpbBuilder::SPB_START, status);
    spb.Tag(isc_action_svc_add_user);
    spb.Text(isc_spb_sec_username, aUser.UserName);
    spb.Text(isc_spb_sec_password, aPassword);
    spb.Text(isc_spb_sec_firstname, aUser.FirstName);
    spb.Text(isc_spb_sec_middlename, aUser.MiddleName);
    spb.Text(isc_spb_sec_lastname, aUser.LastName);
    spb.Int(isc_spb_sec_userid, aUser.UserID);
    spb.Int(isc_spb_sec_groupid, aUser.GroupID);
    Start(spb);
    // Nobody wants the output here, but reading it is what brings back the server's error, such as
    // a user name that already exists.
    ReadLines({});
}

// The names and ids are sent whatever they hold, so aUser should carry the values to keep, for
// instance an entry from FindUser with the changes made to it.
void TcFbServiceManager::ModifyUser(const TcFbUser& aUser, const std::string& aPassword) {
    TcFbStatus& status = ServiceStatus();
    TcSpb spb(Firebird::IXpbBuilder::SPB_START, status);
    spb.Tag(isc_action_svc_modify_user);
    spb.Text(isc_spb_sec_username, aUser.UserName);
    // An empty password means no change; the clump is left out.
    if (!aPassword.empty()) {
        spb.Text(isc_spb_sec_password, aPassword);
    }
    spb.Text(isc_spb_sec_firstname, aUser.FirstName);
    spb.Text(isc_spb_sec_middlename, aUser.MiddleName);
    spb.Text(isc_spb_sec_lastname, aUser.LastName);
    spb.Int(isc_spb_sec_userid, aUser.UserID);
    spb.Int(isc_spb_sec_groupid, aUser.GroupID);
    Start(spb);
    ReadLines({});
}

void TcFbServiceManager::DeleteUser(const std::string& aUserName) {
    TcFbStatus& status = ServiceStatus();
    TcSpb spb(Firebird::IXpbBuilder::SPB_START, status);
    spb.Tag(isc_action_svc_delete_user);
    spb.Text(isc_spb_sec_username, aUserName);
    Start(spb);
    ReadLines({});
}

// Pads the number to the digits of aGenerations, so names sort by age: base "db", number 3 of 10
// and ".fbk" give "db.03.fbk". A number with more digits is written in full, and a count below 1
// is treated as 1.
std::string NumberedBackupName(const std::string& aBase, int aNumber, int aGenerations,
                               const std::string& aExtension) {
    const int digits = static_cast<int>(std::to_string(std::max(aGenerations, 1)).size());
    return Format("%s.%.*d%s", {aBase, digits, aNumber, aExtension});
}

// Returns the name of the finished backup, or an empty string when the login was cancelled;
// failures are raised. With generations, this program renames and removes the files itself, so the
// server's path must mean the same file here.
std::string BackupFirebirdDatabase(const std::string& aServer, const std::string& aPath,
                                   const std::string& aBackupFileName, int aNrOfBackupFilesToKeep,
                                   const std::string& aUserName, const std::string& aPassword,
                                   const TServiceLogCallback& aLogCallback) {
    namespace fs = std::filesystem;
    // Without complete credentials the user logs in for the backup; no files
    // are touched when the login is cancelled.
    std::string userName = aUserName;
    std::string password = aPassword;
    if ((userName.empty() || password.empty()) &&
        !Dialogs().LoginDialog("SYSDBA login for backup", userName, password)) {
        return {};
    }
    // Without generations the server writes straight to the given name and nothing is rotated.
    if (aNrOfBackupFilesToKeep <= 0) {
        TcFbServiceManager service(aServer, userName, password);
        service.Backup(aPath, aBackupFileName, aLogCallback);
        return aBackupFileName;
    }
    const fs::path file(aBackupFileName);
    // "/b/db.fbk" splits into "/b/db" and ".fbk"; with three generations the newest backup becomes
    // "/b/db.1.fbk".
    const std::string base = (file.parent_path() / file.stem()).string();
    const std::string extension = file.extension().string();
    auto numbered = [&](int aNumber) {
        return NumberedBackupName(base, aNumber, aNrOfBackupFilesToKeep, extension);
    };
    // The server writes the backup beside the generations under a name the
    // rotation does not count; only a finished backup moves the older files
    // up, so a failed one leaves every generation as it was.
    const std::string fresh = base + ".new" + extension;
    {
        std::error_code ignored;
        // Clears a leftover from an interrupted run; a missing file is the normal case.
        fs::remove(fresh, ignored);
    }
    try {
        // The manager lives only inside this block, so it is detached before the renaming starts.
        TcFbServiceManager service(aServer, userName, password);
        service.Backup(aPath, fresh, aLogCallback);
    } catch (...) {
        std::error_code ignored;
        fs::remove(fresh, ignored);
        throw;
    }
    // the highest generation present, whatever its count of digits (an
    // earlier setting may have kept more generations)
    std::string highestName;
    int highest = 0;
    std::string folder = file.parent_path().string();
    // A bare file name has no parent path, and the search needs a real folder.
    if (folder.empty()) folder = ".";
    FindHighestNumberedFile(folder, file.stem().string() + ".", extension, highestName, highest);
    // Starts at the highest number and includes the last one to keep, whose name the next loop
    // needs: with 5 present and 3 to keep, it goes through 5, 4 and 3.
    for (int n = highest; n >= aNrOfBackupFilesToKeep; --n) {
        std::error_code ignored;
        fs::remove(numbered(n), ignored);
    }
    // Goes downwards so that each target name is free: 2 moves to 3 before 1 moves to 2. Upwards,
    // 1 would land on 2 before that was moved. Gaps in the numbering are skipped.
    for (int n = aNrOfBackupFilesToKeep - 1; n >= 1; --n) {
        if (fs::exists(numbered(n))) {
            fs::rename(numbered(n), numbered(n + 1));
        }
    }
    const std::string target = numbered(1);
    fs::rename(fresh, target);
    return target;
}

// The environment variable wins over the file, of which only the first line counts. An empty name
// or an unreadable file gives an empty password, not an error.
std::string ServerAdministratorPassword(const std::string& aPasswordFile) {
    if (const char* password = std::getenv("ISC_PASSWORD"); password != nullptr && password[0] != '\0') {
        return password;
    }
    std::string password;
    if (aPasswordFile.empty()) return password;
    std::ifstream in(aPasswordFile);
    std::getline(in, password);
    // getline leaves the carriage return of a Windows line end in the text.
    if (!password.empty() && password.back() == '\r') password.pop_back();
    return password;
}

// Finds out by connecting itself and counting the other attachments; its own connection is closed
// again before it returns.
bool DatabaseInUse(const std::string& aServer, const std::string& aPath, const std::string& aUserName,
                   const std::string& aPassword) {
    std::error_code error;
    // A local file that does not exist cannot be in use, and connecting to it would only fail. On
    // a named server the path cannot be checked from here.
    if (aServer.empty() && !std::filesystem::exists(aPath, error)) return false;
    std::unique_ptr<TcDatabase> db = TcDatabase_IBX::CreateDatabaseObject();
    try {
        db->Connect(aServer.empty() ? aPath : aServer + ":" + aPath, aUserName, aPassword, {});
    } catch (const EIBInterBaseError& e) {
        // another engine (another program on the embedded engine) holds the file open
        if (e.HasCode(isc_already_opened) || e.HasCode(isc_lock_conflict)) return true;
        // Other failures, such as a wrong password, say nothing about use and go to the caller.
        throw;
    }
    // the server's own attachments (garbage collector, cache writer) have the system flag
    const int others = db->Transaction().GetDBInt("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE "
                                                  "MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND "
                                                  "COALESCE(MON$SYSTEM_FLAG, 0) = 0");
    db->Transaction().Commit();
    db->Disconnect();
    return others > 0;
}

// Returns false only when the login is cancelled; a database in use and a failed restore are
// raised as errors. The check runs before the service is attached, and its own connection is gone
// by the time the restore starts.
bool RestoreFirebirdDatabase(const std::string& aServer, const std::string& aPath,
                             const std::string& aBackupFile, const std::string& aUserName,
                             const std::string& aPassword, const TServiceLogCallback& aLogCallback) {
    std::string userName = aUserName;
    std::string password = aPassword;
    if ((userName.empty() || password.empty()) &&
        !Dialogs().LoginDialog("SYSDBA login for restore", userName, password)) {
        return false;
    }
    // a restore replaces the file under the programs that work on it
    if (DatabaseInUse(aServer, aPath, userName, password))
        RaiseUserErrorFmt("The database %s is in use. Close the programs that work on it and restore again.",
                          {aPath});
    TcFbServiceManager service(aServer, userName, password);
    // Passes true for replace, so an existing database at aPath is overwritten.
    service.Restore(aBackupFile, aPath, true, aLogCallback);
    return true;
}

} // namespace vor
