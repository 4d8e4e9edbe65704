-- fails: DROP DATABASE without a connection is refused
HELP DROP DATABASE;
DROP DATABASE;
