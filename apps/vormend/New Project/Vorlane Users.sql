/*
  The first user of a new Vorlane database: the login that creates it.

  %VORLANE_USERNAME% is replaced by that login before the script runs. The
  login must be a plain identifier (a letter followed by letters, digits, "_"
  or "$") other than PUBLIC, which would grant the roles to every user; the
  tool that fills in the name refuses any other. The grants name the login as
  a USER, so that no name can make it a role, procedure or other grantee.

  No password is stored here or anywhere in the database: the database server
  checks the login's password, and Orv$User.Password_ only ever holds the
  placeholder "Invalid". The first user's password is therefore the one that
  person chose for the server login used to create the project; this script
  neither needs nor sets one.

  The first user may open every view (permission OPEN_GENERAL_VIEW), gets both
  database roles, and may grant the role Application to the users they add.

  Runs after "Vorlane DDL.sql", "Vorlane DML.sql" and "Vorlane DCL.sql".
*/

SET AUTODDL ON;

INSERT INTO Orv$User (LoginName, Name, Password_, Blocked)
  VALUES (UPPER('%VORLANE_USERNAME%'), '%VORLANE_USERNAME%', 'Invalid', 'N');

INSERT INTO Orv$UserPermission (Orv$User, Orv$Permission)
  SELECT U.ID, P.ID
  FROM Orv$User U, Orv$Permission P
  WHERE U.LoginName = UPPER('%VORLANE_USERNAME%') AND P.Identifier = 'OPEN_GENERAL_VIEW';

COMMIT;

GRANT Application TO USER %VORLANE_USERNAME% WITH ADMIN OPTION;
GRANT Development TO USER %VORLANE_USERNAME%;

COMMIT;
