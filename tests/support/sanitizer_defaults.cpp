// Sanitizer settings built into every test program and developer tool, so that
// they hold however the program is started (ctest, a debugger, by hand).
//
// The embedded Firebird engine, the ICU and iconv tables it loads for its
// character sets and its plugins keep allocations for the life of the process;
// they are not ours to free, so the leak check leaves those libraries out.
// The C library keeps the locale path list of every locale it loaded from
// LOCPATH, and the loader the tables of every library opened at run time, for
// the life of the process as well. The desktop's windows run on GLib's main
// context and fontconfig's font cache, which keep their tables until exit;
// printing asks the print system's library, whose globals live as long.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfbclient.so\n"
           "leak:libEngine12.so\n"
           "leak:libSrp.so\n"
           "leak:libicuuc.so\n"
           "leak:libicui18n.so\n"
           "leak:__gconv_lookup_cache\n"
           "leak:__argz_add_sep\n"
           "leak:testing::internal::ThreadLocal\n"
           "leak:dl_open_worker\n"
           "leak:_dl_map_object_deps\n"
           "leak:add_to_global_resize\n"
           "leak:libglib-2.0.so\n"
           "leak:libfontconfig.so\n"
           "leak:libcups.so\n";
}

// The leak check does not scan thread-local storage: with the embedded engine
// loaded, the C library's table of dynamically loaded thread-local blocks
// holds entries the leak checker cannot read, and its thread tracer crashed
// on them at exit ("Tracer caught signal 11") although every test had passed.
// What only a thread-local variable of the test framework holds is not a leak.
extern "C" const char* __lsan_default_options() {
    return "use_tls=0";
}

extern "C" const char* __ubsan_default_options() {
    return "print_stacktrace=1";
}
