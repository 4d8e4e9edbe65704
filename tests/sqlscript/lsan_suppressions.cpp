// tests/sqlscript/lsan_suppressions.cpp
// The embedded Firebird engine and the ICU library it loads keep allocations
// for the life of the process; they are not ours to free. Built into the test
// program so that the leak check ignores them however the test is started.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfbclient.so\nleak:libEngine12.so\nleak:libSrp.so\nleak:libicuuc.so\n";
}
