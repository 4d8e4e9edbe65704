// src/sqlscript/client_commands.cpp
#include "sqlscript/client_commands.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "sqlscript/db_base_scripter.hpp"
#include "sqlscript/scripter_language.hpp"

namespace vor {

namespace {

// Carries out the client-side commands of a SQL script, such as connecting, ending transactions,
// switching output options, running other scripts and checking query results. A command's
// constructor hands Define its keyword, an optional second keyword, the argument patterns and the
// usage and help texts in English and Dutch. Execute then reads the parsed arguments and, where
// needed, calls the scripter it is given. Settings that must outlast a command are kept on that
// scripter, so one command can steer those after it. Text put in aResultStr is the command's own
// output, and RegisterBaseCommands fills the table of commands that HELP searches.
const char* const kOnOff = "<ON|OFF>";
// An EXECUTE SCRIPT met at nesting level 63 still runs its script, at level 64; one met at level
// 64 is refused.
constexpr int kMaxScriptNesting = 64;
// SLEEP counts seconds; the pause in milliseconds must fit a 32-bit count.
constexpr int64_t kMaxSleepSeconds = INT32_MAX / 1000;

// Blocks the calling thread for the whole time, so the script stands still during SLEEP and during
// the pause in RECONNECT.
void SleepMilliseconds(int64_t aMs) {
    std::this_thread::sleep_for(std::chrono::milliseconds(aMs));
}

} // namespace

// --- CONNECT ---------------------------------------------------------------

TpsConnect::TpsConnect() {
    // The "$" and the names after "&" are the keys under which Execute looks up the values: "$"
    // for the database name, then USER, PASSWORD and ROLE without the "&".
    Define(
        "CONNECT", "", {"$", "&USER", "&PASSWORD", "&ROLE"},
        "'<databasename>' [USER '<username>'] [PASSWORD '<password>'] [ROLE <role>]",
        "'<databasename>' [USER '<username>'] [PASSWORD '<password>'] [ROLE <role>]",
        "Establishes a connection with the database <databasename>, logs in using the \r\nname <username> "
        "and the "
        "password <password>. When the username and/or the \r\npassword are missing Teq will ask for them. "
        "If a "
        "<role> is specified, the \r\nconnection will be established using the rights for the specified "
        "role.",
        "Maakt een verbinding met de database <databasename>, logt in met de naam \r\n<username> en het "
        "wachtwoord "
        "<password>. Wanneer de gebruikersnaam en/of het \r\nwachtwoord ontbreken worden deze door Teq "
        "gevraagd. Als "
        "een <role> wordt \r\nopgegeven, wordt de verbinding gemaakt met de rechten die bij deze rol horen.");
}

// Collects the connection settings, checks them, stores them on the scripter and only then
// replaces the current connection. RECONNECT passes no settings of its own, so what is stored here
// also serves a later reconnect.
void TpsConnect::Execute(TcDBBaseScripter& aDB, TStringList& aArgs, const std::string&,
                         std::string& aResultStr) {
    std::string database = RemoveQuoteChars(aArgs.Values("$"));
    std::string user = RemoveQuoteChars(aArgs.Values("USER"));
    std::string password = RemoveQuoteChars(aArgs.Values("PASSWORD"));
    std::string role = RemoveQuoteChars(aArgs.Values("ROLE"));
    // The hook runs before the checks for an empty user and password, so whatever it leaves in
    // these variables is what gets checked and stored.
    if (aDB.OnParseConnectParameters) {
        aDB.OnParseConnectParameters(database, user, password, role);
    }
    // Both checks come before the first setter and before Disconnect, so a statement that is
    // refused leaves the stored settings and the open connection as they were. An empty database
    // name or role is not refused here and is passed on as it is.
    if (user.empty()) {
        RaiseUserError("User unknown.");
    }
    if (password.empty()) {
        RaiseUserError("Password unknown.");
    }
    aDB.SetDatabaseFileName(database);
    aDB.SetUserName(user);
    aDB.SetPassword(password);
    aDB.SetRole(role);
    // The old connection is closed only after the new settings are known to be complete. From here
    // on there is no way back: if Connect fails, the earlier connection is gone.
    aDB.Disconnect();
    aDB.Connect();
    // under SET SUPPRESS_ERROR a failed connect keeps its message as output
    // instead of the completion text, so it is never reported as done
    if (!aDB.Connected()) {
        aResultStr = aDB.LastOutput();
    }
}

TpsDisConnect::TpsDisConnect() {
    Define("DISCONNECT", "", {}, "", "", "Disconnects from the active database.",
           "Sluit de verbinding met de actieve database.");
}

void TpsDisConnect::Execute(TcDBBaseScripter& aDB, TStringList&, const std::string&, std::string&) {
    aDB.Disconnect();
}

// --- SET TERM ----------------------------------------------------------------

TpsSetTerm::TpsSetTerm() {
    Define(
        "SET TERM", "", {"$"}, "<terminator>", "<terminator>",
        "Changes the SQL statement terminator to <terminator>.",
        "Het standaard teken om een SQL-commando af te sluiten is de puntkomma. Dit is \r\nechter ook het "
        "teken om "
        "binnen de definitie van een trigger of stored procedure \r\neen commando af te sluiten. Daarom "
        "wordt het "
        "afsluitteken voor SQL-opdrachten \r\n(de terminator) tijdens de definitie van een trigger of stored "
        "procedure \r\ntijdelijk veranderd naar een ander teken, bijvoorbeeld het | teken.");
}

// Looks at the statement text as a whole and not at the parsed argument, because the line break
// that gives a leftover comment away may no longer be visible in the argument.
void TpsSetTerm::CheckStatement(const std::string& aStatement) const {
    // a terminator on a later line is what is left of a comment that the
    // splitter took out ("SET TERM -- ;"): the text after it is no terminator
    if (aStatement.find_first_of("\r\n") != std::string::npos)
        throw Exception(ScripterText("Not a valid separator.", "Geen geldig scheidingteken."));
}

void TpsSetTerm::Execute(TcDBBaseScripter& aDB, TStringList& aArgs, const std::string&, std::string&) {
    // Only blanks in front of the terminator are removed here. The new separator is for the
    // statements that follow, so a script that switches to another terminator has to switch back
    // with a second SET TERM that ends in the new one.
    aDB.SetStatementSeparator(TrimLeft(FirstArgValue(aArgs)));
}

// --- Transactions --------------------------------------------------------------

TpsCommit::TpsCommit() {
    Define("COMMIT", "", {}, "[TRANSACTION]", "[TRANSACTION]",
           "Commit the changes of the current transaction. \r\nThe keyword TRANSACTION is optional.",
           "Maakt de wijzigingen in de huidige transactie definitief.\r\nDe toevoeging TRANSACTION is "
           "optioneel.");
}

void TpsCommit::Execute(TcDBBaseScripter& aDB, TStringList&, const std::string&, std::string& aResultStr) {
    // The completion text is set after the call, so a commit that throws never leaves "Transaction
    // commit." as its result. START TRANSACTION and ROLLBACK keep the same order.
    aDB.Commit();
    aResultStr = ScripterText("Transaction commit.", "Transactie commit.");
}

TpsCommitWork::TpsCommitWork() {
    Define("COMMIT WORK", "", {}, "", "", "Commit the changes of the current transaction. ",
           "Maakt de wijzigingen in de huidige transactie definitief.");
    // Hides this variant from HELP altogether, not just from the list: HelpText skips such a
    // command before it compares names, so asking for COMMIT WORK by name does not show its text
    // either.
    fAddToHelp = false;
}

TpsCommitTransaction::TpsCommitTransaction() {
    Define("COMMIT TRANSACTION", "", {}, "[TRANSACTION]", "[TRANSACTION]",
           "Commit the changes of the current transaction. \r\nThe keyword TRANSACTION is optional.",
           "Maakt de wijzigingen in de huidige transactie definitief.\r\nDe toevoeging TRANSACTION is "
           "optioneel.");
}

TpsStartTransaction::TpsStartTransaction() {
    Define("START TRANSACTION", "", {}, "", "", "Starts a transaction.", "Start een transactie.");
}

void TpsStartTransaction::Execute(TcDBBaseScripter& aDB, TStringList&, const std::string&,
                                  std::string& aResultStr) {
    aDB.StartTransaction();
    aResultStr = ScripterText("Transaction start.", "Transactie start.");
}

TpsRollback::TpsRollback() {
    Define(
        "ROLLBACK", "", {}, "[TRANSACTION]", "[TRANSACTION]",
        "Rollback the pending changes of the current transaction.\r\nThe keyword TRANSACTION is optional.",
        "Maakt de wijzigingen in de huidige transactie ongedaan.\r\nDe toevoeging TRANSACTION is optioneel.");
}

void TpsRollback::Execute(TcDBBaseScripter& aDB, TStringList&, const std::string&, std::string& aResultStr) {
    aDB.Rollback();
    aResultStr = ScripterText("Transaction rollback.", "Transactie rollback.");
}

TpsRollbackwork::TpsRollbackwork() {
    Define("ROLLBACK WORK", "", {}, "", "", "Rollback the pending changes of the current transaction.",
           "Maakt de wijzigingen in de huidige transactie ongedaan.");
    // Left out of HELP in the same way as COMMIT WORK, as ROLLBACK already explains the action.
    fAddToHelp = false;
}

TpsRollbackTransaction::TpsRollbackTransaction() {
    Define(
        "ROLLBACK TRANSACTION", "", {}, "[TRANSACTION]", "[TRANSACTION]",
        "Rollback the pending changes of the current transaction.\r\nThe keyword TRANSACTION is optional.",
        "Maakt de wijzigingen in de huidige transactie ongedaan.\r\nDe toevoeging TRANSACTION is optioneel.");
}

// --- Output settings --------------------------------------------------------------

TpsSetPlan::TpsSetPlan() {
    Define("SET PLAN", "", {"|ON|OFF|ONLY"}, "<ON|OFF|ONLY>", "<ON|OFF|ONLY>",
           "If SET PLAN is on, Teq will show the indixes used to execute the query. If SET PLAN is set to "
           "ONLY, the "
           "query is not executed.",
           "Als SET PLAN aan staat wordt weer gegeven welke indexen gebruikt\r\nworden voor de uitvoering "
           "van een "
           "query. Als SET PLAN op ONLY staat, dan wordt de query niet uitgevoerd.");
}

// Only ON and ONLY are tested. Any other value, a missing one included, ends in the last branch
// and switches the plan off, so a new choice needs both a branch here and an entry in the pattern
// given to Define.
void TpsSetPlan::Execute(TcDBBaseScripter& aDB, TStringList& aArgs, const std::string&, std::string&) {
    const std::string value = FirstArgValue(aArgs);
    if (SameText(value, "ON")) {
        aDB.SetShowPlan(TcDBScripter_ShowPlan::spOn);
    } else if (SameText(value, "ONLY")) {
        aDB.SetShowPlan(TcDBScripter_ShowPlan::spOnly);
    } else {
        aDB.SetShowPlan(TcDBScripter_ShowPlan::spOff);
    }
}

TpsSetWaronOnRecordsReturned::TpsSetWaronOnRecordsReturned() {
    Define(
        "SET WARN_ON_RECORDS_RETURNED", "", {"$"}, "<number|0>", "<aantal|0>",
        "Setting the WARN_ON_RECORDS_RETURNED will give you a warning after the <number> records have been "
        "fetched.\r\nUse 0 to disable the warning. By default the <number> is 1000.",
        "De optie WARN_ON_RECORDS_RETURNED geeft aan na hoeveel resultaat records Teq\r\neen waarschuwing "
        "moet "
        "geven. Door deze waarschuwing is het mogelijk om een uit\r\nde hand gelopen query tijdig te "
        "stoppen. Door "
        "de optie op 0 records te\r\nzetten, wordt de waarschuwing uitgeschakeld.");
}

void TpsSetWaronOnRecordsReturned::Execute(TcDBBaseScripter& aDB, TStringList& aArgs, const std::string&,
                                           std::string&) {
    // Text that is not a number raises no error here; it reaches the scripter as -1, which keeps
    // it apart from the 0 that a user gives to disable the warning.
    aDB.SetWarnOnRecordsReturned(StrToIntDef(FirstArgValue(aArgs), -1));
}

// --- EXECUTE SCRIPT ------------------------------------------------------------------

TpsScript::TpsScript() {
    Define("EXECUTE SCRIPT", "", {"$"}, "'<scriptname>'", "'<scriptname>'",
           "Executes the script <scriptname>.", "Voert het script <scriptname> uit.");
}

// Reads the whole script into memory and runs it through the scripter that is executing this
// command, so the nested script works on the same connection and can itself contain EXECUTE
// SCRIPT. The completion text is set only when the nested run returns without throwing.
void TpsScript::Execute(TcDBBaseScripter& aDB, TStringList& aArgs, const std::string&,
                        std::string& aResultStr) {
    std::string fileName = RemoveQuoteChars(FirstArgValue(aArgs));
    // A name that starts with "/" is used as it stands. Any other name is put directly behind
    // ScriptDir() with no separator added, so with a directory of "/sql/" the name "a/b.sql"
    // becomes "/sql/a/b.sql"; the directory has to bring its own closing slash.
    if (fileName.empty() || fileName[0] != '/') {
        fileName = aDB.ScriptDir() + fileName;
    }
    // Binary mode keeps the bytes of the script as they are, line ends included. The stream lives
    // until this method returns, so a chain of nested scripts holds one open file per level.
    std::ifstream in(fileName, std::ios::binary);
    // The file is opened before the nesting level is tested, so a script that does not exist is
    // reported as such at any depth.
    if (!in) {
        throw EFOpenError(Format("Cannot open file \"%s\". No such file or directory", {fileName}));
    }
    std::ostringstream text;
    text << in.rdbuf();
    // A script that runs itself, directly or through others, would recurse
    // until the stack is gone.
    if (aDB.ScriptNestingLevel() >= kMaxScriptNesting) {
        throw Exception(Format("EXECUTE SCRIPT \"%s\" is nested more than %d levels deep.",
                               {fileName, kMaxScriptNesting}));
    }
    // Raises the level for as long as the nested script runs. The destructor lowers it again on a
    // normal return and when Execute throws, so a failed script does not use up a level for the
    // scripts that come after it.
    struct TLevel {
        TcDBBaseScripter& DB;
        explicit TLevel(TcDBBaseScripter& aDB) : DB(aDB) {
            DB.SetScriptNestingLevel(DB.ScriptNestingLevel() + 1);
        }
        ~TLevel() { DB.SetScriptNestingLevel(DB.ScriptNestingLevel() - 1); }
    } level(aDB);
    aDB.Execute(text.str());
    aResultStr = "Script executed.";
}

// --- ON/OFF switches ---------------------------------------------------------------------

TpsSetEcho::TpsSetEcho() {
    Define("SET ECHO", "", {"|ON|OFF"}, kOnOff, kOnOff,
           "If the ECHO is on, the executed statement will be displayed before the\r\nresult in the result "
           "screen.",
           "Als ECHO aan staat worden de commando's vóór het resultaat afgebeeld in\r\nhet uitvoervenster.");
}

void TpsSetEcho::Execute(TcDBBaseScripter& aDB, TStringList& aArgs, const std::string&, std::string&) {
    aDB.SetShowEcho(FirstArgIsOn(aArgs));
}

TpsSetError::TpsSetError() {
    Define("SET SUPPRESS_ERROR", "", {"|ON|OFF"}, kOnOff, kOnOff,
           "If SUPPRESS_ERROR is switched on errors while be ignored when executing a \r\nscript. After an "
           "error Teq will "
           "continue to execute the next statement. The \r\nerror message will be displayed in the result "
           "screen.",
           "Als SUPPRESS_ERROR aan staat wordt er bij een foutmelding gewoon doorgegaan met \r\nde "
           "uitvoering van het "
           "volgende commando. De foutmelding wordt wel weergegeven.\r\nin het resultaatvenster.");
}

void TpsSetError::Execute(TcDBBaseScripter& aDB, TStringList& aArgs, const std::string&, std::string&) {
    // Besides the scripter's own error handling, this switch changes how other commands end: CHECK
    // reads it to choose between raising an error and reporting one as output, and CONNECT and
    // RECONNECT look at Connected() afterwards because a failure may not have thrown.
    aDB.SetSuppressExceptions(FirstArgIsOn(aArgs));
}

TpsTimeDisplay::TpsTimeDisplay() {
    Define(
        "SET TIME_DISPLAY", "", {"|ON|OFF"}, kOnOff, kOnOff,
        "If the TIME_DISPLAY is on, both the date and the time will be displayed in the\r\nresult screen for "
        "datetime fields.",
        "Als TIME_DISPLAY aan staat worden in het resultaatvenster zowel de datum als\r\nde tijd afgebeeld "
        "voor "
        "datum velden.");
}

void TpsTimeDisplay::Execute(TcDBBaseScripter& aDB, TStringList& aArgs, const std::string&, std::string&) {
    aDB.SetTimeDisplay(FirstArgIsOn(aArgs));
}

TpsShowRecordCount::TpsShowRecordCount() {
    Define("SET SHOW_RECORD_COUNT", "", {"|ON|OFF"}, kOnOff, kOnOff,
           "If SHOW_RECORD_COUNT is on, at the end of each query the number\r\nof returned records will be "
           "displayed.",
           "Als SHOW_RECORD_COUNT aan staat wordt aan het einde van iedere query het\r\naantal resultaat "
           "rijen (records) "
           "getoond.");
}

void TpsShowRecordCount::Execute(TcDBBaseScripter& aDB, TStringList& aArgs, const std::string&,
                                 std::string&) {
    aDB.SetShowRecordCount(FirstArgIsOn(aArgs));
}

TpsSuppressOutput::TpsSuppressOutput() {
    Define(
        "SET SUPPRESS_OUTPUT", "", {"|ON|OFF"}, kOnOff, kOnOff,
        "If the SUPPRESS_OUTPUT is on, the result of every query in the current statementblock is "
        "suppressed. The "
        "SUPPRESS_OUTPUT is automatically disabled for the next statementblock.",
        "Als SUPPRESS_OUTPUT aan staat wordt het resultaat van de statements in het huidge statementblok "
        "niet "
        "getoond. Bij het uitvoeren van het volgende statementblock wordt SUPPRESS_OUTPUT automatisch weer "
        "aangezet.");
}

void TpsSuppressOutput::Execute(TcDBBaseScripter& aDB, TStringList& aArgs, const std::string&, std::string&) {
    // Only sets the switch. Turning it off again for the next statement block is not done by this
    // command.
    aDB.SetSuppressOutput(FirstArgIsOn(aArgs));
}

// --- Transaction settings ------------------------------------------------------------------

TpsSetStartTransaction::TpsSetStartTransaction() {
    Define("SET START_TRANSACTION", "", {"|IMPLICIT|EXPLICIT"}, "<IMPLICIT|EXPLICIT>", "<IMPLICIT|EXPLICIT>",
           "Switches between the implicit and explicit transaction model.",
           "Wisselt tussen het impliciete en expliciete transactie model.");
}

void TpsSetStartTransaction::Execute(TcDBBaseScripter& aDB, TStringList& aArgs, const std::string&,
                                     std::string&) {
    // Only IMPLICIT is tested; whatever else arrives selects the explicit model.
    aDB.SetStartTransactionMode(SameText(FirstArgValue(aArgs), "IMPLICIT")
                                    ? TcDBScripter_StartTransactionMode::stmImplicit
                                    : TcDBScripter_StartTransactionMode::stmExplicit);
}

TpsSetTransactionMode::TpsSetTransactionMode() {
    Define("SET TRANSACTION_MODE", "SET TRANSACTION MODE", {"|READONLY|READCOMMITTED|SNAPSHOT"},
           "<READONLY|READCOMMITTED|SNAPSHOT>", "<READONLY|READCOMMITTED|SNAPSHOT>",
           "Sets the transaction mode.", "Stelt het type transactie in.");
}

// Turns one word into a full set of transaction settings. READONLY gives snapshot with read only
// access, READCOMMITTED gives read committed with record versions and read write access, and the
// remaining case, SNAPSHOT, gives snapshot with read write access. Isolation level and access mode
// are set in each branch, so nothing of an earlier choice is left over.
void TpsSetTransactionMode::Execute(TcDBBaseScripter& aDB, TStringList& aArgs, const std::string&,
                                    std::string& aResultStr) {
    const std::string value = FirstArgValue(aArgs);
    if (SameText(value, "READONLY")) {
        aDB.SetTransactionIsolationLevel(TcDBScripter_TransactionIsolationLevel::tiSnapshot);
        aDB.SetTransactionAccessMode(TcDBScripter_TransactionAccessMode::taReadOnly);
    } else if (SameText(value, "READCOMMITTED")) {
        aDB.SetTransactionIsolationLevel(TcDBScripter_TransactionIsolationLevel::tiReadCommittedRecVersion);
        aDB.SetTransactionAccessMode(TcDBScripter_TransactionAccessMode::taReadWrite);
    } else {
        aDB.SetTransactionIsolationLevel(TcDBScripter_TransactionIsolationLevel::tiSnapshot);
        aDB.SetTransactionAccessMode(TcDBScripter_TransactionAccessMode::taReadWrite);
    }
    // These modes never wait for a lock, whatever was set before. A script that wants to wait has
    // to use SET TRANSACTION with WAIT.
    aDB.SetTransactionLockingMode(TcDBScripter_TransactionLockingMode::tlNoWait);
    // The description is read back from the scripter, so it has to come after the setters; moved
    // up, it would describe the previous settings.
    aResultStr = Format(ScripterText("New transaction will be %s.", "De volgende transactie zal %s zijn."),
                        {aDB.GetTransactionDescription()});
}

TpsSetTransaction::TpsSetTransaction() {
    Define(
        "SET TRANSACTION", "",
        {"&|READ WRITE|READ ONLY", "&|WAIT|NO WAIT",
         "&|READ COMMITTED|SNAPSHOT|ISOLATION LEVEL SNAPSHOT|ISOLATION LEVEL READ COMMITTED "
         "RECORD_VERSION|ISOLATION LEVEL READ COMMITTED NO RECORD_VERSION"},
        "<READ WRITE|READ ONLY> <WAIT|NO WAIT> <ISOLATION LEVEL <SNAPSHOT|READ COMMITTED <RECORD_VERSION|NO "
        "RECORD_VERSION>>>",
        "<READ WRITE|READ ONLY> <WAIT|NO WAIT> <ISOLATION LEVEL <SNAPSHOT|READ COMMITTED <RECORD_VERSION|NO "
        "RECORD_VERSION>>>",
        "Sets the transaction mode.", "Stelt het type transactie in.");
}

// Starts from fixed defaults and lets the given options override them. Options that are left out
// therefore fall back to read write, no wait and snapshot and do not keep their earlier value.
// "SET TRANSACTION READ ONLY WAIT" thus gives read only, wait and snapshot, even if read committed
// was set before.
void TpsSetTransaction::Execute(TcDBBaseScripter& aDB, TStringList& aArgs, const std::string&,
                                std::string& aResultStr) {
    aDB.SetTransactionAccessMode(TcDBScripter_TransactionAccessMode::taReadWrite);
    aDB.SetTransactionLockingMode(TcDBScripter_TransactionLockingMode::tlNoWait);
    aDB.SetTransactionIsolationLevel(TcDBScripter_TransactionIsolationLevel::tiSnapshot);
    // The options are recognised by their text and not by their position or key, so their order
    // does not matter. READ WRITE, NO WAIT and the snapshot forms have no branch because they
    // equal the defaults set above; if a default changes, the option that it stood for needs a
    // branch of its own.
    for (int k = 0; k < aArgs.Count(); ++k) {
        const std::string value = UpperCase(aArgs.ValueFromIndex(k));
        if (value == "READ ONLY") {
            aDB.SetTransactionAccessMode(TcDBScripter_TransactionAccessMode::taReadOnly);
        } else if (value == "WAIT") {
            aDB.SetTransactionLockingMode(TcDBScripter_TransactionLockingMode::tlWait);
        } else if (value == "READ COMMITTED" || value == "ISOLATION LEVEL READ COMMITTED RECORD_VERSION") {
            aDB.SetTransactionIsolationLevel(
                TcDBScripter_TransactionIsolationLevel::tiReadCommittedRecVersion);
        } else if (value == "ISOLATION LEVEL READ COMMITTED NO RECORD_VERSION") {
            aDB.SetTransactionIsolationLevel(
                TcDBScripter_TransactionIsolationLevel::tiReadCommittedNoRecVersion);
        }
    }
    aResultStr = Format(ScripterText("New transaction will be %s.", "De volgende transaction zal %s zijn."),
                        {aDB.GetTransactionDescription()});
}

TpsSetRootDir::TpsSetRootDir() {
    Define(
        "SET ROOT_DIRECTORY", "", {"$"}, "'<directory>'", "'<directory>'",
        "Sets the base directory for the databases to <directory>. After setting the base\r\ndirectory you "
        "can omit "
        "the directory when using other commands such as CONNECT.",
        "Stelt de basis directory voor databases en scripts in op <directory>. Door het \r\ninstellen van "
        "een basis "
        "directory is het mogelijk om bij andere commando's het \r\npad naar de databasefile weg te laten.");
}

void TpsSetRootDir::Execute(TcDBBaseScripter& aDB, TStringList& aArgs, const std::string&, std::string&) {
    // Quotes are taken off before the directory is stored, so they do not become part of the path
    // when the scripter uses it for a database name.
    aDB.SetDatabaseRootDir(RemoveQuoteChars(FirstArgValue(aArgs)));
}

TpsReconnect::TpsReconnect() {
    Define(
        "RECONNECT", "", {}, "", "",
        "Executes a COMMIT, disconnects from the database (DISCONNECT)\r\nand reconnects to the database "
        "(CONNECT)",
        "Voert een COMMIT uit, verbreekt de verbinding met de database (DISCONNECT)\r\nen maakt opnieuw een "
        "verbinding met de database (CONNECT)");
}

void TpsReconnect::Execute(TcDBBaseScripter& aDB, TStringList&, const std::string&, std::string& aResultStr) {
    // Committing comes first because the pending changes belong to the connection that is about to
    // be closed. If the commit throws, the lines below are not reached and the connection stays
    // open.
    aDB.Commit();
    aDB.Disconnect();
    // Leaves two seconds between closing and opening the connection; the script waits this long on
    // every RECONNECT.
    SleepMilliseconds(2000);
    aDB.Connect();
    // As in CONNECT, a failure that did not throw shows up only as a missing connection, and its
    // message is passed on as the result.
    if (!aDB.Connected()) {
        aResultStr = aDB.LastOutput();
    }
}

TpsEcho::TpsEcho() {
    Define("ECHO", "", {"$"}, "<Text>", "<Tekst>", "Displayes the text <text> to the output screen.",
           "Beeld de tekst <text> af op het uitvoer scherm.");
}

void TpsEcho::Execute(TcDBBaseScripter&, TStringList& aArgs, const std::string&, std::string& aResultStr) {
    // The text goes out as the result of the command, without touching the scripter.
    aResultStr = FirstArgValue(aArgs);
}

TpsShowRecordHeader::TpsShowRecordHeader() {
    Define(
        "SET SHOW_RECORD_HEADER", "", {"|ON|OFF"}, kOnOff, kOnOff,
        "If the SHOW_RECORD_HEADER is on, the columnnames and a separatorline will be displayed\r\n before "
        "the "
        "result in the result screen.",
        "Als SHOW_RECORD_HEADER aan staat worden de kolomnamen en een scheindingsregel afgebeeld\r\nvóór het "
        "resultaat in het uitvoervenster.");
}

void TpsShowRecordHeader::Execute(TcDBBaseScripter& aDB, TStringList& aArgs, const std::string&,
                                  std::string&) {
    aDB.SetShowRecordHeader(FirstArgIsOn(aArgs));
}

TpsSleep::TpsSleep() {
    Define("SLEEP", "", {"$"}, "<number>", "<number>", "Waits <number> of seconds before continuing.",
           "Wacht <number> seconden voordat er verder gegaan wordt.");
}

void TpsSleep::Execute(TcDBBaseScripter&, TStringList& aArgs, const std::string&, std::string&) {
    // Text that is not a number raises an error here, unlike in SET WARN_ON_RECORDS_RETURNED,
    // where a fallback value is used.
    const int64_t seconds = StrToInt64(FirstArgValue(aArgs));
    // The range is tested before the multiplication. The highest value allowed, 2147483, gives
    // 2147483000 milliseconds, which still fits below 2147483647; one second more would not. Zero
    // is accepted and gives no real pause.
    if (seconds < 0 || seconds > kMaxSleepSeconds) {
        throw Exception(Format("SLEEP needs a number of seconds from 0 to %d.", {kMaxSleepSeconds}));
    }
    SleepMilliseconds(seconds * 1000);
}

TpsSetParameter::TpsSetParameter() {
    Define("SET PARAMETER", "", {"$", "$"}, "<name> <value>", "<name> <value>",
           "Sets parameter <name> to <value>.", "Zet de parameter <name> naar <value>.");
}

// Stores, replaces or removes a parameter, depending on the value: "SET PARAMETER x 5" stores 5
// under x, and "SET PARAMETER x" without a value removes x again. A parameter can therefore not be
// given an empty value with this command.
void TpsSetParameter::Execute(TcDBBaseScripter& aDB, TStringList& aArgs, const std::string&, std::string&) {
    // Name and value are taken by position, and the count is tested first because either of them
    // can be missing from the list.
    const std::string name = aArgs.Count() > 0 ? aArgs.ValueFromIndex(0) : std::string();
    const std::string value = aArgs.Count() > 1 ? aArgs.ValueFromIndex(1) : std::string();
    // Without a name there is nothing to set or remove, and the statement passes without a
    // message.
    if (name.empty()) {
        return;
    }
    if (value.empty()) {
        // Removing a name that is not in the list is no error: IndexOf then gives a negative index
        // and the delete is skipped.
        const int32_t index = aDB.Parameters().IndexOf(name);
        if (index >= 0) {
            aDB.Parameters().Delete(index);
        }
    } else {
        aDB.Parameters().SetValue(name, value);
    }
}

TpsSetParameterReplace::TpsSetParameterReplace() {
    Define("SET PARAMETER_REPLACE", "", {"|ON|OFF"}, kOnOff, kOnOff,
           "Enables or disabled the replacement of parameters.",
           "Zet het vervangen van de parameters aan of uit.");
}

void TpsSetParameterReplace::Execute(TcDBBaseScripter& aDB, TStringList& aArgs, const std::string&,
                                     std::string&) {
    aDB.SetReplaceParameters(FirstArgIsOn(aArgs));
}

TpsSetAutoDDL::TpsSetAutoDDL() {
    Define("SET AUTODDL", "", {"|ON|OFF"}, kOnOff, kOnOff,
           "Enables or disabled the autocommit after a DDL statement.",
           "Zet de automatische commit na een DDL opdracht aan of uit.");
}

void TpsSetAutoDDL::Execute(TcDBBaseScripter& aDB, TStringList& aArgs, const std::string&, std::string&) {
    aDB.SetAutoCommitDDL(FirstArgIsOn(aArgs));
}

TpsShowStats::TpsShowStats() {
    Define(
        "SET STATISTICS_DISPLAY", "", {"|ON|OFF"}, kOnOff, kOnOff,
        "If STATISTICS_DISPLAY is on, after each SQL-statement a statistical summary\r\nwill be displayed.",
        "Als STATISTICS_DISPLAY aan staat worden na elke SQL-commando statistische\r\ngegevens verstrekt, "
        "waaronder "
        "de tijdsduur van de verwerking.");
}

void TpsShowStats::Execute(TcDBBaseScripter& aDB, TStringList& aArgs, const std::string&, std::string&) {
    aDB.SetShowStats(FirstArgIsOn(aArgs));
}

// --- CHECK ---------------------------------------------------------------------------------

TpsCheck::TpsCheck() {
    Define("CHECK", "", {"$"}, "<statement>", "<statement>",
           "Executes the statement and checks if any records were retourned.\r\nExecute "
           "'ABORTIFCHECKFAILDED' to see if "
           "any checks failed.",
           "Voert het statement uit en controleert of er records geretourneerd worden.\r\nVoer "
           "'ABORTIFCHECKFAILDED' uit "
           "om te controleren of een van de checks een resultaat gaf.");
}

// Runs the given statement as a query that is expected to return no rows; a row counts as a failed
// check. The query's normal output is dropped, so that only the verdict or the query's own error
// remains. The changed scripter settings are put back on both ways out, before any error is
// raised.
void TpsCheck::Execute(TcDBBaseScripter& aDB, TStringList& aArgs, const std::string&,
                       std::string& aResultStr) {
    const bool showHeader = aDB.ShowRecordHeader();
    // The header setting belongs to the user, so the old value is kept in showHeader and restored.
    // The internal flag is simply set back to false afterwards, not to an earlier value.
    aDB.SetShowRecordHeader(false);
    aDB.SetExecuteInternal(true);
    bool queryFailed = false;
    std::string queryError;
    try {
        aDB.ExecuteStatement(FirstArgValue(aArgs));
        // a query that SET SUPPRESS_ERROR passed over keeps its message: it
        // is what the check shows instead of a silent pass
        queryFailed = aDB.LastStatementFailed();
        // The message has to be copied before the next line clears the last output, or the reason
        // for the failure would be lost.
        if (queryFailed) queryError = aDB.LastOutput();
        aDB.SetLastOutput("");
        // Each failing CHECK adds one to the count, however many rows its query returned: three
        // rows still count as one failed check.
        if (aDB.LastRecordCount() > 0) {
            aDB.IncNumberOfChecksFailed();
            if (aDB.AfterStatement) {
                // The callback's signature asks for this variable, but its value is not read
                // afterwards, so a listener cannot change the outcome of the check through it.
                bool succes = false;
                aDB.AfterStatement(aDB, this, "", succes);
            }
        }
    } catch (...) {
        // Repeats the restore steps from below the try block, because a rethrown exception skips
        // those. A setting that is changed before the query has to be put back in both places.
        aDB.SetShowRecordHeader(showHeader);
        aDB.SetExecuteInternal(false);
        aDB.Close();
        throw;
    }
    aDB.SetShowRecordHeader(showHeader);
    aDB.SetExecuteInternal(false);
    aDB.Close();
    // Tests the total of the run and not just this statement. With SUPPRESS_ERROR on, a first
    // check that returns rows raises the count from 0 to 1; a second check that returns none still
    // finds 1 and reports "Check failed." as well.
    if (aDB.NumberOfChecksFailed() > 0) {
        if (!aDB.SuppressExceptions()) {
            RaiseUserError("Check failed.");
        }
        // SET SUPPRESS_ERROR shows the failed check and goes on; the next
        // CHECK of the run outside it stops the run (the count stays above 0)
        aResultStr = queryFailed ? queryError + "\r\nCheck failed." : "Check failed.";
        // Nothing was thrown in this case, so the flag is what tells the scripter that the
        // statement failed.
        aDB.SetLastStatementFailed(true);
        return;
    }
    // Reached when no check has failed so far but the query itself could not be run. It is marked
    // as failed too, without adding to the count of failed checks.
    if (queryFailed) {
        aResultStr = queryError;
        aDB.SetLastStatementFailed(true);
    }
}

// --- HELP ----------------------------------------------------------------------------------

TpsHelp::TpsHelp() {
    Define(
        "HELP", "", {"$"}, "[<command>]", "[<command>]",
        "HELP shows a list of all the commands.\r\nHELP <command> shows a brief explaination of a <command>.",
        "HELP toont een lijst met alle Teq commando's.\r\nHELP <commando> geeft een korte uitleg over "
        "<command>.");
}

// Builds the text for HELP. Without an argument it gives one line per visible keyword; with one it
// gives the usage line and the explanation of the keyword that matches. The list holds plain
// pointers to commands owned by the table, so the table must not change while this runs.
std::string HelpText(const TcPreparsedStatements& aTable, const std::string& aArgument) {
    std::vector<std::pair<std::string, const TcPreparsedStatement*>> keywords;
    for (int k = 0; k < aTable.Count(); ++k) {
        const TcPreparsedStatement* command = aTable.GetObject(k);
        keywords.emplace_back(command->Statement(), command);
        // A second keyword becomes an entry of its own, so SET TRANSACTION_MODE and SET
        // TRANSACTION MODE are both listed and can both be asked for.
        if (!command->AlternateStatement().empty()) {
            keywords.emplace_back(command->AlternateStatement(), command);
        }
    }
    // Sorting works on the keyword, so a second keyword lands at its own place in the list. Being
    // stable, the sort keeps entries with equal names in the order in which they were registered.
    std::stable_sort(keywords.begin(), keywords.end(),
                     [](const auto& a, const auto& b) { return CompareText(a.first, b.first) < 0; });
    std::string result;
    for (const auto& [keyword, command] : keywords) {
        // Hidden commands drop out before the names are compared, so they are missing from the
        // list and from a search by name alike.
        if (!command->AddToHelp()) {
            continue;
        }
        if (aArgument.empty()) {
            result += keyword + " " + command->ParamInfo() + "\r\n";
        } else if (SameText(keyword, aArgument)) {
            result += keyword + " " + command->ParamInfo() + "\r\n" + command->HelpText();
        }
    }
    // The whole keyword has to match, not just its beginning: asking for "SET" does not bring up
    // the SET commands. When nothing has matched, the argument is repeated in the message.
    if (result.empty()) {
        result = aArgument + ScripterText(" is a unknown command.", " is een onbekend commando.");
    }
    return result;
}

void TpsHelp::Execute(TcDBBaseScripter& aDB, TStringList& aArgs, const std::string&,
                      std::string& aResultStr) {
    // The qualified name is needed because commands also have a member called HelpText; without
    // the namespace, the call would find that member instead of the function above.
    aResultStr = ::vor::HelpText(aDB.PreparsedStatements(), FirstArgValue(aArgs));
}

// --- Registration ----------------------------------------------------------------------------

void RegisterBaseCommands(TcPreparsedStatements& aTable) {
    // The table takes ownership of the command objects, and one object serves all uses of its
    // command. A script that runs another script can enter the same object again before the first
    // call has returned, so an Execute should keep its working values in locals or on the scripter
    // and not in members.
    aTable.Add(std::make_unique<TpsConnect>());
    aTable.Add(std::make_unique<TpsDisConnect>());
    aTable.Add(std::make_unique<TpsSetTerm>());
    aTable.Add(std::make_unique<TpsCommit>());
    aTable.Add(std::make_unique<TpsCommitWork>());
    aTable.Add(std::make_unique<TpsCommitTransaction>());
    aTable.Add(std::make_unique<TpsStartTransaction>());
    aTable.Add(std::make_unique<TpsRollback>());
    aTable.Add(std::make_unique<TpsRollbackwork>());
    aTable.Add(std::make_unique<TpsRollbackTransaction>());
    aTable.Add(std::make_unique<TpsSetPlan>());
    aTable.Add(std::make_unique<TpsSetWaronOnRecordsReturned>());
    aTable.Add(std::make_unique<TpsScript>());
    aTable.Add(std::make_unique<TpsSetEcho>());
    aTable.Add(std::make_unique<TpsSetError>());
    aTable.Add(std::make_unique<TpsHelp>());
    aTable.Add(std::make_unique<TpsTimeDisplay>());
    aTable.Add(std::make_unique<TpsShowRecordCount>());
    aTable.Add(std::make_unique<TpsSuppressOutput>());
    aTable.Add(std::make_unique<TpsSetStartTransaction>());
    aTable.Add(std::make_unique<TpsSetTransactionMode>());
    aTable.Add(std::make_unique<TpsSetTransaction>());
    aTable.Add(std::make_unique<TpsSetRootDir>());
    aTable.Add(std::make_unique<TpsReconnect>());
    aTable.Add(std::make_unique<TpsEcho>());
    aTable.Add(std::make_unique<TpsShowRecordHeader>());
    aTable.Add(std::make_unique<TpsSleep>());
    aTable.Add(std::make_unique<TpsSetParameter>());
    aTable.Add(std::make_unique<TpsSetParameterReplace>());
    aTable.Add(std::make_unique<TpsSetAutoDDL>());
    aTable.Add(std::make_unique<TpsCheck>());
}

} // namespace vor
