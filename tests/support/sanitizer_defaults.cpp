// Sanitizer settings built into every test program and developer tool, so that
// they hold however the program is started (ctest, a debugger, by hand).
//
// The embedded Firebird engine, the ICU and iconv tables it loads for its
// character sets and its plugins keep allocations for the life of the process;
// they are not ours to free, so the leak check leaves those libraries out.
// The C library keeps the locale path list of every locale it loaded from
// LOCPATH for the life of the process as well.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfbclient.so\n"
           "leak:libEngine12.so\n"
           "leak:libSrp.so\n"
           "leak:libicuuc.so\n"
           "leak:libicui18n.so\n"
           "leak:__gconv_lookup_cache\n"
           "leak:__argz_add_sep\n";
}

extern "C" const char* __ubsan_default_options() {
    return "print_stacktrace=1";
}
