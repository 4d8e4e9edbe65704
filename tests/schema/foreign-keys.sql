/* Breaks every declared reference of the platform schema once.

   First one seed row is written into every ORV$/ODB$ table: every NOT NULL
   column without a default gets a value of its type, a referencing column the
   key of an existing row of the referenced table (tables are filled in passes
   until no more succeed, so parents come first). Then, per foreign key, the
   referencing column of that table's seed row is set to a value no referenced
   row has; the database must refuse it as a foreign-key violation. A table
   that already has rows may keep its seed row out (a unique key); one that
   ends up empty is listed. Prints one line per foreign key, then a summary.
   Everything is rolled back at the end. */
SET HEADING OFF;
SET TERM ^ ;

EXECUTE BLOCK RETURNS (LINE VARCHAR(300))
AS
  DECLARE Rel VARCHAR(31);
  DECLARE Fld VARCHAR(31);
  DECLARE FType SMALLINT;
  DECLARE FLen SMALLINT;
  DECLARE RefRel VARCHAR(31);
  DECLARE RefFld VARCHAR(31);
  DECLARE Cons VARCHAR(31);
  DECLARE PkFld VARCHAR(31);
  DECLARE Cols VARCHAR(8000);
  DECLARE Vals VARCHAR(8000);
  DECLARE Val VARCHAR(200);
  DECLARE Stmt VARCHAR(8000);
  DECLARE Progress INTEGER;
  DECLARE Pass INTEGER = 0;
  DECLARE Seeded INTEGER;
  DECLARE Ok INTEGER = 0;
  DECLARE Bad INTEGER = 0;
  DECLARE Counter INTEGER = 0;
BEGIN
  /* Seed rows, pass by pass. RDB$SET_CONTEXT remembers which tables have one. */
  Progress = 1;
  WHILE (Progress > 0 AND Pass < 20) DO
  BEGIN
    Progress = 0;
    Pass = Pass + 1;
    FOR SELECT TRIM(R.RDB$RELATION_NAME) FROM RDB$RELATIONS R
        WHERE (R.RDB$RELATION_NAME STARTING WITH 'ORV$' OR R.RDB$RELATION_NAME STARTING WITH 'ODB$')
          AND R.RDB$RELATION_TYPE = 0
        ORDER BY R.RDB$RELATION_NAME INTO :Rel DO
    BEGIN
      IF (RDB$GET_CONTEXT('USER_TRANSACTION', 'SEED.' || Rel) IS NULL) THEN
      BEGIN
        Cols = '';
        Vals = '';
        FOR SELECT TRIM(RF.RDB$FIELD_NAME), F.RDB$FIELD_TYPE, F.RDB$CHARACTER_LENGTH
            FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE
            WHERE RF.RDB$RELATION_NAME = :Rel
              AND (RF.RDB$NULL_FLAG = 1 OR EXISTS (SELECT 1 FROM RDB$RELATION_CONSTRAINTS C
                     JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = C.RDB$INDEX_NAME
                     WHERE C.RDB$RELATION_NAME = :Rel AND C.RDB$CONSTRAINT_TYPE = 'FOREIGN KEY'
                       AND S.RDB$FIELD_NAME = RF.RDB$FIELD_NAME))
              AND RF.RDB$DEFAULT_SOURCE IS NULL
            ORDER BY RF.RDB$FIELD_POSITION INTO :Fld, :FType, :FLen DO
        BEGIN
          RefRel = NULL;
          SELECT FIRST 1 TRIM(P.RDB$RELATION_NAME), TRIM(PS.RDB$FIELD_NAME)
          FROM RDB$RELATION_CONSTRAINTS C
          JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = C.RDB$INDEX_NAME
          JOIN RDB$REF_CONSTRAINTS RC ON RC.RDB$CONSTRAINT_NAME = C.RDB$CONSTRAINT_NAME
          JOIN RDB$RELATION_CONSTRAINTS P ON P.RDB$CONSTRAINT_NAME = RC.RDB$CONST_NAME_UQ
          JOIN RDB$INDEX_SEGMENTS PS ON PS.RDB$INDEX_NAME = P.RDB$INDEX_NAME
          WHERE C.RDB$RELATION_NAME = :Rel AND C.RDB$CONSTRAINT_TYPE = 'FOREIGN KEY'
            AND S.RDB$FIELD_NAME = :Fld
          INTO :RefRel, :RefFld;
          IF (RefRel IS NOT NULL) THEN
            Val = '(SELECT FIRST 1 "' || RefFld || '" FROM "' || RefRel || '")';
          ELSE IF (FType = 7) THEN
            Val = '9876';
          ELSE IF (FType IN (8, 16)) THEN
            Val = '987654';
          ELSE IF (FType IN (14, 37)) THEN
            Val = '''' || LEFT('XSEED', FLen) || '''';
          ELSE IF (FType = 12) THEN
            Val = 'CURRENT_DATE';
          ELSE IF (FType = 35) THEN
            Val = 'CURRENT_TIMESTAMP';
          ELSE
            Val = 'NULL';
          Cols = Cols || IIF(Cols = '', '', ', ') || '"' || Fld || '"';
          Vals = Vals || IIF(Vals = '', '', ', ') || Val;
        END
        Stmt = 'INSERT INTO "' || Rel || '" (' || Cols || ') VALUES (' || Vals || ')';
        BEGIN
          EXECUTE STATEMENT Stmt;
          Seeded = RDB$SET_CONTEXT('USER_TRANSACTION', 'SEED.' || Rel, 'Y');
          Progress = Progress + 1;
          WHEN ANY DO
            Seeded = 0;
        END
      END
    END
  END

  FOR SELECT TRIM(R.RDB$RELATION_NAME) FROM RDB$RELATIONS R
      WHERE (R.RDB$RELATION_NAME STARTING WITH 'ORV$' OR R.RDB$RELATION_NAME STARTING WITH 'ODB$')
        AND R.RDB$RELATION_TYPE = 0
        AND RDB$GET_CONTEXT('USER_TRANSACTION', 'SEED.' || TRIM(R.RDB$RELATION_NAME)) IS NULL
      ORDER BY R.RDB$RELATION_NAME INTO :Rel DO
  BEGIN
    EXECUTE STATEMENT 'SELECT COUNT(*) FROM "' || Rel || '"' INTO :Seeded;
    IF (Seeded = 0) THEN
    BEGIN
      LINE = 'NOROW ' || Rel;
      SUSPEND;
    END
  END

  /* Every foreign key: point the seed row's column at a missing row. */
  FOR SELECT TRIM(C.RDB$CONSTRAINT_NAME), TRIM(C.RDB$RELATION_NAME), TRIM(S.RDB$FIELD_NAME), F.RDB$FIELD_TYPE
      FROM RDB$RELATION_CONSTRAINTS C
      JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = C.RDB$INDEX_NAME
      JOIN RDB$RELATION_FIELDS RF ON RF.RDB$RELATION_NAME = C.RDB$RELATION_NAME AND RF.RDB$FIELD_NAME = S.RDB$FIELD_NAME
      JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE
      WHERE C.RDB$CONSTRAINT_TYPE = 'FOREIGN KEY'
        AND (C.RDB$RELATION_NAME STARTING WITH 'ORV$' OR C.RDB$RELATION_NAME STARTING WITH 'ODB$')
      ORDER BY C.RDB$CONSTRAINT_NAME INTO :Cons, :Rel, :Fld, :FType DO
  BEGIN
    Counter = Counter + 1;
    SELECT FIRST 1 TRIM(S.RDB$FIELD_NAME)
    FROM RDB$RELATION_CONSTRAINTS C
    JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = C.RDB$INDEX_NAME
    WHERE C.RDB$RELATION_NAME = :Rel AND C.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY'
    INTO :PkFld;
    Val = IIF(FType IN (14, 37), '''~''', IIF(FType = 7, '-9876', '-987654'));
    Stmt = 'UPDATE "' || Rel || '" SET "' || Fld || '" = ' || Val || ' WHERE "' || PkFld || '" = ' ||
           '(SELECT FIRST 1 "' || PkFld || '" FROM "' || Rel || '" WHERE "' || Fld || '" IS DISTINCT FROM ' || Val || ')';
    EXECUTE STATEMENT 'SELECT COUNT(*) FROM "' || Rel || '"' INTO :Seeded;
    BEGIN
      EXECUTE STATEMENT Stmt;
      LINE = IIF(Seeded = 0, 'FKNOROW ', 'FKACCEPTED ') || Cons;
      WHEN ANY DO
        LINE = IIF(GDSCODE = 335544466, 'FKOK ', 'FKERROR ') || Cons || ' ' || GDSCODE;
    END
    IF (LINE STARTING WITH 'FKOK') THEN Ok = Ok + 1; ELSE Bad = Bad + 1;
    SUSPEND;
  END
  LINE = 'SUMMARY ' || Counter || ' foreign keys, ' || Ok || ' refused, ' || Bad || ' not';
  SUSPEND;
END^

SET TERM ; ^
ROLLBACK;
