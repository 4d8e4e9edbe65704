#!/usr/bin/env bash
# Runs the four new-project SQL scripts with Firebird's own isql on a fresh
# embedded database, in the order the upgrade tool runs them, and checks what
# they made: the registry, the catalogue against expected-columns.txt, the
# rights of the two roles, a sample of foreign keys, the rule engine, and that
# a second run of the DDL script fails without touching the data.
#
#   run-isql.sh [NEW_PROJECT_FOLDER] [--update-expected]
#
# --update-expected rewrites expected-columns.txt from the fresh database
# (after a deliberate change of the schema); the other checks still run.
# Exits non-zero when any script fails or any check fails.
set -uo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
scripts="$here/../../apps/vormend/New Project"
update_expected=0
for arg in "$@"; do
  case "$arg" in
    --update-expected) update_expected=1 ;;
    *) scripts="$arg" ;;
  esac
done
expected="$here/expected-columns.txt"
login=VORTEST

ISQL="$(command -v isql-fb || command -v isql || true)"
if [[ -z "$ISQL" ]]; then
  echo "isql-fb not found (Debian package firebird3.0-utils)" >&2
  exit 2
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/vor-schema.XXXXXX")"
trap 'rm -rf "$work"' EXIT
db="$work/schema.fdb"

passed=0
failed=0
pass() { passed=$((passed + 1)); echo "ok   - $1"; }
fail() { failed=$((failed + 1)); echo "FAIL - $1"; }

# isql as the database owner on the embedded engine; -bail stops at the first error.
sql_as() { # user role file...
  local user="$1" role="$2"
  shift 2
  local args=(-q -user "$user")
  [[ -n "$role" ]] && args+=(-role "$role")
  "$ISQL" "${args[@]}" "$@" "$db"
}
# The value lines of a query (heading off, blanks squeezed, empty lines dropped).
query() { # sql [user] [role]
  printf 'SET HEADING OFF;\n%s\n' "$1" | sql_as "${2:-SYSDBA}" "${3:-}" -bail 2>&1 |
    sed -e 's/[[:space:]]*$//' -e 's/^[[:space:]]*//' -e '/^$/d'
}
catalogue() {
  sql_as SYSDBA "" -bail -i "$here/catalogue.sql" 2>&1 |
    sed -e 's/[[:space:]]*$//' -e 's/  */ /g' -e '/^$/d'
}
expect_eq() { # name actual expected
  if [[ "$2" == "$3" ]]; then pass "$1"; else fail "$1: got [$2], expected [$3]"; fi
}
# A statement that must fail with an error text containing the given part.
expect_error() { # name sql part [user] [role]
  local out
  out="$(printf '%s\n' "$2" | sql_as "${4:-SYSDBA}" "${5:-}" -bail 2>&1)"
  if [[ $? -ne 0 && "$out" == *"$3"* ]]; then
    pass "$1"
  else
    fail "$1: expected an error with [$3], got [$out]"
  fi
}
expect_ok() { # name sql [user] [role]
  local out
  out="$(printf '%s\n' "$2" | sql_as "${3:-SYSDBA}" "${4:-}" -bail 2>&1)"
  if [[ $? -eq 0 && -z "$out" ]]; then pass "$1"; else fail "$1: [$out]"; fi
}

# ---- the four scripts, in order -------------------------------------------
printf "CREATE DATABASE '%s' USER 'SYSDBA' PAGE_SIZE 8192 DEFAULT CHARACTER SET UTF8;\n" "$db" |
  "$ISQL" -q -bail >"$work/create.log" 2>&1 || { cat "$work/create.log"; exit 1; }
# A throw-away database needs no forced writes; each DDL statement commits.
GFIX="$(command -v gfix || true)"
[[ -n "$GFIX" ]] && "$GFIX" -write async -user SYSDBA "$db"

run_script() { # name file
  local log="$work/$1.log"
  if sql_as SYSDBA "" -bail -i "$2" >"$log" 2>&1 && [[ ! -s "$log" ]]; then
    pass "script $1 runs without error"
    return 0
  fi
  fail "script $1 runs without error"
  cat "$log"
  return 1
}
for f in "Vorlane DDL.sql" "Vorlane DML.sql" "Vorlane DCL.sql" "Vorlane Users.sql" "Vorlane Application Scripts.xml"; do
  [[ -f "$scripts/$f" ]] || { echo "missing: $scripts/$f" >&2; exit 1; }
done
# The upgrade tool replaces the placeholders, ignoring case, before it runs a
# script; the login goes into GRANT unquoted, so only a plain identifier other
# than PUBLIC (every user) may stand there.
if [[ ! "$login" =~ ^[A-Za-z][A-Za-z0-9_\$]{0,30}$ || "${login^^}" == PUBLIC ]]; then
  echo "the login \"$login\" is not a plain identifier other than PUBLIC" >&2
  exit 2
fi
sed -e "s/%VORLANE_USERNAME%/$login/gI" -e "s/%VORLANE_PASSWORD%//gI" \
  "$scripts/Vorlane Users.sql" >"$work/users.sql"
if grep -qi '%VORLANE_' "$work/users.sql"; then fail "Users script has no other placeholders"; fi

if ! { run_script DDL "$scripts/Vorlane DDL.sql" &&
  run_script DML "$scripts/Vorlane DML.sql" &&
  run_script DCL "$scripts/Vorlane DCL.sql" &&
  run_script Users "$work/users.sql"; }; then
  echo "$passed passed, $failed failed"
  exit 1
fi

# ---- the converter document ------------------------------------------------
xml="$scripts/Vorlane Application Scripts.xml"
if grep -q '<?xml version="1.0"' "$xml" && grep -Eq '<Data( [^>]*)?>' "$xml" && grep -q '</Data>' "$xml"; then
  pass "application scripts document has its Data root"
else
  fail "application scripts document has its Data root"
fi

# ---- registry and delivered rows -------------------------------------------
registry() { # key
  query "SELECT K.Value2 FROM Orv\$RegistryKey K JOIN Orv\$RegistrySection S ON K.Orv\$RegistrySection = S.ID
         WHERE UPPER(S.Name) = 'VORLANE' AND UPPER(K.Name) = UPPER('$1');"
}
expect_eq "registry VORLANE/MetaVersion is 34" "$(registry MetaVersion)" "34"
expect_eq "registry VORLANE/MetaVersion_Scripts is 2" "$(registry MetaVersion_Scripts)" "2"
expect_eq "registry asks the first developer login to read the model" \
  "$(registry OnStartUp_ReverseEngineering_Meta)" "Y"

rows() { query "SELECT COUNT(*) FROM $1;"; }
while read -r table count; do
  expect_eq "rows of $table" "$(rows "$table")" "$count"
done <<'EOF'
Orv$Keyword 188
Orv$FilterOperator 13
Orv$CachedQueryType 5
Orv$RuleType 8
Orv$RuleTriggerType 22
Orv$AC_NodeType 9
Orv$Datatype 10
Orv$UC_Level 3
Orv$ViewType 7
EOF
expect_eq "keyword AUTO and the 187 reserved words" \
  "$(query "SELECT COUNT(*) FROM Orv\$Keyword WHERE Keyword IN ('AUTO', 'ADD', 'YEAR', 'ROW_COUNT');")" "4"
expect_eq "lookup ORV\$YESNO is a fixed list N No / Y Yes" \
  "$(query "SELECT Q.Orv\$CachedQueryType || ' ' || R.KeyValue || '=' || R.DisplayValue FROM Orv\$CachedQuery Q
            JOIN Orv\$CachedQueryFixedRow R ON R.Orv\$CachedQuery = Q.ID WHERE Q.Identifier = 'ORV\$YESNO'
            ORDER BY R.KeyValue;" | tr '\n' ' ')" "F N=No F Y=Yes "
expect_eq "a login on an unregistered workstation finds the DEFAULT device in a cluster" \
  "$(query "SELECT C.Orv\$Location FROM Orv\$Device D JOIN Orv\$Cluster C ON D.Orv\$Cluster = C.ID
            WHERE D.Identifier = 'DEFAULT';")" "DEFAULT"

lookup_errors=""
while IFS= read -r lookup; do
  [[ -z "$lookup" ]] && continue
  statement="$(query "SELECT CAST(SQL AS VARCHAR(2000)) FROM Orv\$CachedQuery WHERE Identifier = '$lookup';")"
  out="$(printf '%s;\n' "$statement" | sql_as SYSDBA "" -bail 2>&1)" || lookup_errors+="$lookup: $out "
done <<<"$(query "SELECT Identifier FROM Orv\$CachedQuery WHERE SQL IS NOT NULL ORDER BY Identifier;")"
expect_eq "the SQL of every delivered lookup runs" "$lookup_errors" ""

# ---- the first user ---------------------------------------------------------
expect_eq "first user row, no password stored" \
  "$(query "SELECT LoginName || ' ' || Password_ || ' ' || Blocked FROM Orv\$User;")" "$login Invalid N"
expect_eq "first user may open every view" \
  "$(query "SELECT P.Identifier FROM Orv\$UserPermission UP JOIN Orv\$Permission P ON UP.Orv\$Permission = P.ID;")" \
  "OPEN_GENERAL_VIEW"
expect_eq "first user holds both roles" \
  "$(query "SELECT TRIM(RDB\$RELATION_NAME) || ':' || RDB\$GRANT_OPTION FROM RDB\$USER_PRIVILEGES
            WHERE RDB\$USER = '$login' AND RDB\$PRIVILEGE = 'M' ORDER BY 1;" | tr '\n' ' ')" \
  "APPLICATION:2 DEVELOPMENT:0 "

# ---- catalogue against the expected listing ----------------------------------
catalogue >"$work/catalogue.txt"
if [[ $update_expected -eq 1 ]]; then
  cp "$work/catalogue.txt" "$expected"
  echo "note - $expected rewritten"
fi
if diff -u "$expected" "$work/catalogue.txt" >"$work/catalogue.diff"; then
  pass "catalogue matches expected-columns.txt"
else
  fail "catalogue matches expected-columns.txt"
  head -60 "$work/catalogue.diff"
fi

# ---- what the cache database binds by name ------------------------------------
# cache-mapping.txt lists "TABLE t", "COLUMN t.c" and "INDEX name" lines.
missing="$(awk '
  FNR == NR { split($0, w, " ")
              if (w[1] == "TABLE") have["TABLE " w[2]] = 1
              if (w[1] == "COLUMN") have["COLUMN " w[2]] = 1
              if (w[1] == "INDEX") have["INDEX " w[2]] = 1
              next }
  /^#/ || NF == 0 { next }
  !(($1 " " $2) in have) { print "     missing: " $0 }
' "$work/catalogue.txt" "$here/cache-mapping.txt")"
if [[ -z "$missing" ]]; then
  pass "every table, column and index the cache binds exists"
else
  fail "names the cache binds are missing"
  echo "$missing"
fi

# ---- rights of the roles ----------------------------------------------------
expect_eq "Application reads the system tables, writes a user setting and commits" \
  "$(query "SELECT COUNT(*) FROM Orv\$Keyword;
            INSERT INTO Orv\$UserSetting (Orv\$User, Name, Value_) SELECT ID, 'SHOWSYSTEM', 'N' FROM Orv\$User;
            COMMIT; SELECT COUNT(*) FROM Orv\$UserSetting;" "$login" APPLICATION | tr '\n' ' ')" "188 1 "
expect_error "Application may not change the model" \
  "INSERT INTO Orv\$Table (Identifier, IsVirtual, IsSystem) VALUES ('X', 'N', 'N');" \
  "no permission" "$login" APPLICATION
expect_error "a login without a role may not read the system tables" \
  "SELECT COUNT(*) FROM Orv\$User;" "no permission" OTHERUSER
expect_ok "any login passes the commit trigger of the rule engine" \
  "SET HEADING OFF; SELECT 1 FROM RDB\$DATABASE WHERE 1 = 0; COMMIT;" OTHERUSER
expect_ok "Development changes the model" \
  "INSERT INTO Orv\$Table (Identifier, IsVirtual, IsSystem) VALUES ('DEVTEST', 'N', 'N');
   DELETE FROM Orv\$Table WHERE Identifier = 'DEVTEST'; COMMIT;" "$login" DEVELOPMENT

# ---- foreign keys: one broken reference of each kind ----------------------------
while IFS='|' read -r name statement constraint; do
  expect_error "foreign key holds: $name" "$statement" "$constraint"
done <<'EOF'
registry key of a missing section|INSERT INTO Orv$RegistryKey (Orv$RegistrySection, Name, Value1) VALUES (-1, 'X', '-');|FK1_ORV$REGISTRYKEY
view of an unknown view type|INSERT INTO Orv$View (Orv$ViewType, Identifier) VALUES ('XXXX', 'X');|FK1_ORV$VIEW
cluster at an unknown location|INSERT INTO Orv$Cluster (Name, Orv$Location) VALUES ('X', 'NOWHERE');|FK1_ORV$CLUSTER
column of a missing table|INSERT INTO Orv$Column (Orv$Table, SeqNr, Identifier) VALUES (-1, 1, 'X');|FK1_ORV$COLUMN
customised column without its column|INSERT INTO Orv$CustomColumn (ID) VALUES (-1);|FK1_ORV$CUSTOMCOLUMN
class of an unknown class type|INSERT INTO Orv$Class (Model_, Type_, Name) VALUES (1, 'Q', 'X');|FK2_ORV$CLASS
table whose root table is missing|INSERT INTO Orv$Table (Identifier, SuperType_) VALUES ('X', -1);|FK4_ORV$TABLE
fixed row of a missing lookup|INSERT INTO Orv$CachedQueryFixedRow (Orv$CachedQuery, KeyValue, DisplayValue) VALUES (-1, 'A', 'A');|FK1_ORV$CACHEDQUERYFIXEDROW
deleting a referenced code|DELETE FROM Orv$CachedQueryType WHERE Code = 'F';|FK1_ORV$CACHEDQUERY
EOF
expect_eq "deleting an index takes its index columns along and unlinks its column" \
  "$(query "INSERT INTO Orv\$Table (Identifier) VALUES ('T1');
            INSERT INTO Orv\$Column (Orv\$Table, SeqNr, Identifier) SELECT ID, 1, 'C1' FROM Orv\$Table WHERE Identifier = 'T1';
            INSERT INTO Orv\$Index (Identifier, Orv\$Table) SELECT 'PK_T1', ID FROM Orv\$Table WHERE Identifier = 'T1';
            INSERT INTO Orv\$IndexColumn (Orv\$Index, Orv\$Column) SELECT I.ID, C.ID FROM Orv\$Index I, Orv\$Column C
              WHERE I.Identifier = 'PK_T1' AND C.Identifier = 'C1';
            UPDATE Orv\$Column SET Orv\$Index = (SELECT ID FROM Orv\$Index WHERE Identifier = 'PK_T1') WHERE Identifier = 'C1';
            DELETE FROM Orv\$Index WHERE Identifier = 'PK_T1';
            SELECT COUNT(*) FROM Orv\$IndexColumn; SELECT COALESCE(Orv\$Index, 0) FROM Orv\$Column WHERE Identifier = 'C1';
            ROLLBACK;" | tr '\n' ' ')" "0 0 "
expect_error "deleting a table that still has columns is refused" \
  "INSERT INTO Orv\$Table (Identifier) VALUES ('T2');
   INSERT INTO Orv\$Column (Orv\$Table, SeqNr, Identifier) SELECT ID, 1, 'C1' FROM Orv\$Table WHERE Identifier = 'T2';
   DELETE FROM Orv\$Table WHERE Identifier = 'T2';" "FK1_ORV\$COLUMN"
fk_count="$(grep -c '^FOREIGNKEY ' "$work/catalogue.txt")"
fk_out="$(sql_as SYSDBA "" -i "$here/foreign-keys.sql" 2>&1 | sed -e 's/[[:space:]]*$//' -e 's/^[[:space:]]*//' -e '/^$/d')"
expect_eq "every one of the $fk_count foreign keys refuses a broken reference" \
  "$(grep -v '^FKOK ' <<<"$fk_out")" "SUMMARY $fk_count foreign keys, $fk_count refused, 0 not"
expect_eq "a workflow may have more than one Init and Final node" \
  "$(query "INSERT INTO Orv\$AC_Node (Type_, Parent, Name) VALUES (1, 7, 'Init');
            INSERT INTO Orv\$AC_Node (Type_, Parent, Name) VALUES (1, 7, 'Init');
            INSERT INTO Orv\$AC_Node (Type_, Parent, Name) VALUES (8, 7, 'Final');
            INSERT INTO Orv\$AC_Node (Type_, Parent, Name) VALUES (8, 7, 'Final');
            SELECT COUNT(*) FROM Orv\$AC_Node WHERE Parent = 7;
            ROLLBACK;")" "4"
expect_error "a Y/N flag takes only Y or N" \
  "INSERT INTO Orv\$Dictionary (Word, Verified) VALUES ('x', 'y');" 'validation error for column "ORV$DICTIONARY"."VERIFIED"'

# ---- SQL rule engine --------------------------------------------------------
expect_eq "Orv\$StrPos: position, none, null" \
  "$(query "EXECUTE PROCEDURE Orv\$StrPos('c', 'abc'); EXECUTE PROCEDURE Orv\$StrPos('x', 'abc');
            EXECUTE PROCEDURE Orv\$StrPos(NULL, 'abc');" | tr '\n' ' ')" "3 0 <null> "
expect_eq "Orv\$AddSQLWhere replaces the marker" \
  "$(query "EXECUTE PROCEDURE Orv\$AddSQLWhere('SELECT 1 FROM T WHERE <<WHERE>>ORDER BY 1', 'A = 1');")" \
  "SELECT 1 FROM T WHERE A = 1 ORDER BY 1"
expect_eq "Orv\$AddSQLWhere appends a missing condition as 1=1" \
  "$(query "EXECUTE PROCEDURE Orv\$AddSQLWhere('SELECT 1 FROM T WHERE', NULL);")" \
  "SELECT 1 FROM T WHERE 1=1"
rules="INSERT INTO Orv\$Rule (Model_, Type_, Name, IsImplemented, Behavior, Enforce, SQL_Derived)
  VALUES (1, 'R', 'No negative', 'Y', 'R', 'D', 'SELECT ''bad'' FROM RDB\$DATABASE WHERE <<WHERE>>');
INSERT INTO Orv\$Rule (Model_, Type_, Name, IsImplemented, Behavior, Enforce, SQL_Derived)
  VALUES (1, 'R', 'On commit', 'Y', 'R', 'C', 'SELECT ''late'' FROM RDB\$DATABASE WHERE <<WHERE>>');
INSERT INTO Orv\$Rule (Model_, Type_, Name, IsImplemented, Behavior, Enforce, SQL_Derived)
  VALUES (1, 'R', 'Not implemented', 'N', 'R', 'D', 'SELECT ''never'' FROM RDB\$DATABASE');
COMMIT;"
expect_ok "rules for the engine can be stored" "$rules"
rule() { query "SELECT ID FROM Orv\$Rule WHERE Name = '$1';"; }
expect_error "a direct rule raises its violation" \
  "EXECUTE PROCEDURE Orv\$RuleExecute($(rule 'No negative'), '1=1');" "No negative (violation data: bad)"
expect_ok "a rule that finds nothing passes" \
  "EXECUTE PROCEDURE Orv\$RuleExecute($(rule 'No negative'), '1=0'); COMMIT;"
expect_ok "a rule that is not implemented is not run" \
  "EXECUTE PROCEDURE Orv\$RuleExecute($(rule 'Not implemented'), NULL); COMMIT;"
expect_error "an on-commit rule fails the commit, not the statement" \
  "EXECUTE PROCEDURE Orv\$RuleExecute($(rule 'On commit'), '1=1');
   SELECT 'queued ' || COUNT(*) FROM Orv\$RuleToEnforce; COMMIT;" "On commit (violation data: late)"
expect_eq "the enforcement log is written when the session asks for it" \
  "$(query "SELECT RDB\$SET_CONTEXT('USER_SESSION', 'ORV\$RULEENFORCEMENTLOG', 'Y') FROM RDB\$DATABASE;
            EXECUTE PROCEDURE Orv\$RuleExecute($(rule 'No negative'), '1=0'); COMMIT;
            SELECT COUNT(*) FROM Orv\$RuleEnforcementLog;" | tail -1)" "1"
rule_count_before="$(rows 'Orv$Rule')"

# ---- a second run of the DDL stops at once and damages nothing ----------------
expect_ok "a row written after the first run" \
  "INSERT INTO Orv\$Dictionary (Word, Verified) VALUES ('Vorlane', 'Y'); COMMIT;"
out="$(sql_as SYSDBA "" -bail -i "$scripts/Vorlane DDL.sql" 2>&1)"
status=$?
if [[ $status -ne 0 && "$out" == *"CREATE DOMAIN ORV\$ID failed"* ]]; then
  pass "second DDL run fails at its first object"
else
  fail "second DDL run fails at its first object: status $status, [$(head -5 <<<"$out")]"
fi
# Without -bail every statement is tried; each must fail on its existing object.
sql_as SYSDBA "" -i "$scripts/Vorlane DDL.sql" >"$work/rerun.log" 2>&1
catalogue >"$work/catalogue-after.txt"
if diff -q "$work/catalogue.txt" "$work/catalogue-after.txt" >/dev/null; then
  pass "a full second DDL run leaves the schema unchanged"
else
  fail "a full second DDL run leaves the schema unchanged"
  diff -u "$work/catalogue.txt" "$work/catalogue-after.txt" | head -40
fi
expect_eq "data written before the second run is still there" \
  "$(query "SELECT Word || ' ' || Verified FROM Orv\$Dictionary;")" "Vorlane Y"
expect_eq "no row lost by the second run" "$(rows 'Orv$Rule') $(rows 'Orv$Keyword')" "$rule_count_before 188"
expect_eq "registry still at meta version 34" "$(registry MetaVersion)" "34"

echo "$passed passed, $failed failed"
[[ $failed -eq 0 ]]
