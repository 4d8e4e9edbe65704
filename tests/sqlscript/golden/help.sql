/* HELP lists every command with its syntax, and explains one. */
HELP;
HELP SHOW PROCEDURE;
HELP COMMIT WORK;
HELP SET TRANSACTION MODE;
