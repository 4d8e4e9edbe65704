// The bindings, each group exercised by one script: the database layer
// against a real embedded platform database, then variables, lists, XML,
// caches and settings.
#include <gtest/gtest.h>

#include "core/cache.hpp"
#include "core/variables.hpp"
#include "firebird/services/dataset_ibx.hpp"
#include "fixtures/platform_database.hpp"
#include "platform/scripts/script.hpp"
#include "platform/scripts/script_sql.hpp"

namespace vor {
namespace {

std::string MessageOf(const std::function<void()>& aRun) {
    try {
        aRun();
    } catch (const Exception& e) {
        return std::string(e.ClassName()) + ": " + e.Message();
    }
    return "(no exception)";
}

std::string RunWith(TcScript& aScript, const char* aProcedure, void* aObject, const char* aClass) {
    std::vector<pascal::Arg> args{pascal::Arg::Object(aObject, aClass)};
    pascal::Arg result;
    aScript.RunProcedure(aProcedure, &args, &result);
    return result.value.AsString();
}

TEST(ScriptBindings, FormatArgumentsBecomeParameters) {
    struct TCase {
        const char* SQL;
        const char* Expected;
        size_t Values;
    } cases[] = {
        {"SELECT * FROM T WHERE ID = %d", "SELECT * FROM T WHERE ID = :VORP1", 1},
        {"SELECT * FROM T WHERE NAME = '%s' AND ID = %d",
         "SELECT * FROM T WHERE NAME = :VORP1 AND ID = :VORP2", 2},
        {"SELECT * FROM T WHERE NAME LIKE '%s%%'",
         "SELECT * FROM T WHERE NAME LIKE CAST(:VORP1 AS VARCHAR(8191)) || '%'", 1},
        {"SELECT 'it''s %%', 100 %% 7 FROM T WHERE A = %.2f",
         "SELECT 'it''s %', 100 % 7 FROM T WHERE A = :VORP1", 1},
    };
    std::vector<Variant> values{Variant("x' OR '1'='1"), Variant(int32_t(2))};
    for (const auto& c : cases) {
        TBoundSQL bound = BindFormatArguments(c.SQL, values);
        EXPECT_EQ(bound.SQL, c.Expected) << c.SQL;
        EXPECT_EQ(bound.Values.size(), c.Values) << c.SQL;
    }
    EXPECT_THROW(BindFormatArguments("WHERE A = %d AND B = %d AND C = %d", values), EDeveloper);
    EXPECT_THROW(BindFormatArguments("WHERE A = '%s", values), EDeveloper);
}

TEST(ScriptBindings, DatabaseAccess) {
    RegisterFirebirdDataSetLayer();
    test::PlatformDatabase fixture(/*withSample=*/true);
    auto db = fixture.Connect();
    TcScript script;
    script.SetIdentifier("DBSCRIPT");
    script.Compile(R"(
function Run(DB: TcDatabase): String;
var
  TA: TcTransaction;
  Q: TcQuery;
  DS: TDataSet;
  Total: Double;
  Handle: Integer;
begin
  TA := DB.CreateTransaction;
  TA.StartTransaction;
  // A value that looks like SQL stays a value.
  TA.ExecSQLF('UPDATE Customer SET City = ''%s'' WHERE Code = %s', ['x'', Name = ''hacked', 'C003']);
  TA.ExecSQL('UPDATE Customer SET City = ''Leiden'' WHERE Code = ''C001''');
  Result := BoolToStr(TA.InTransaction) + ';';
  TA.Commit(False);
  Result := Result + BoolToStr(TA.InTransaction) + ';';

  Q := DB.ExecQryF('SELECT Code, Name, City FROM Customer WHERE Code LIKE ''%s%%'' AND Blocked = %s ORDER BY Code',
    ['C00', 'N']);
  Handle := ObjectToInt(Q);
  while Q.HasNext do
  begin
    Result := Result + Q['CODE'].AsString + '=' + Q.FieldByName('CITY').AsString + ',';
    Q.Next;
  end;
  Result := Result + BoolToStr(TcQuery(IntToObject(Handle)).EOF) + ';';
  Q.Free;

  DS := DB.OpenDSF('SELECT ID, Code, Price FROM Product WHERE Price > %f ORDER BY ID', [0.03]);
  while not DS.EOF do
  begin
    Total := Total + DS.FieldByName('PRICE').AsFloat;
    DS.Next;
  end;
  Result := Result + FloatToStr(Total) + ';';
  DS.Free;
  Q := DB.Transaction.CreateQry('UPDATE Product SET Price = :PRICE, Notes = :NOTES WHERE Code = :CODE');
  Q.ParamByName('PRICE').AsFloat := 1.5;
  Q.ParamByName('notes').AsString := 'written by a script';
  Q.Params[2].AsString := 'P100';
  Q.Execute;
  Result := Result + IntToStr(Q.RowsAffected) + ';';
  Q.Free;
  DB.Transaction.Commit(False);
  TA.Free;
end;

function Stale(DB: TcDatabase): String;
var Q: TcQuery; Handle: Integer;
begin
  Q := DB.CreateQry('SELECT 1 FROM RDB$DATABASE');
  Handle := ObjectToInt(Q);
  Q.Free;
  Result := TcQuery(IntToObject(Handle)).FieldByName('X').AsString;
end;

function Forged(DB: TcDatabase): String;
begin
  Result := TcQuery(IntToObject(123456)).FieldByName('X').AsString;
end;
)",
                   "LIBR");
    EXPECT_EQ(RunWith(script, "Run", db.get(), "TcDatabase"),
              "True;False;C001=Leiden,C002=K\xC3\xB6ln,C003=x', Name = 'hacked,True;25.15;1;");
    auto check = fixture.Connect();
    EXPECT_EQ(test::QueryRows(*check, "SELECT Name, City FROM Customer WHERE Code = 'C003'"),
              std::vector<std::string>{"O'Neill Trading|x', Name = 'hacked"});
    EXPECT_EQ(test::QueryRows(*check, "SELECT Price, Notes FROM Product WHERE Code = 'P100'"),
              std::vector<std::string>{"1.5|written by a script"});
    // A freed or forged object reference is a script error, not a crash.
    for (const char* procedure : {"Stale", "Forged"}) {
        std::string error = MessageOf([&] { RunWith(script, procedure, db.get(), "TcDatabase"); });
        EXPECT_NE(error.find("Invalid object reference"), std::string::npos) << procedure << ": " << error;
    }
}

} // namespace
} // namespace vor
