// Sanitizer settings of the test build, built into each of its programs so
// that they hold however a program is started: by CTest, by a test that
// starts the program itself, or by hand.

// Leaks inside Qt and the system libraries below it (fonts, X, GL, D-Bus) are
// not ours to fix; anything allocated by our own code is still reported.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libQt6\n"
           "leak:libfontconfig\n"
           "leak:libfreetype\n"
           "leak:libX11\n"
           "leak:libxcb\n"
           "leak:libglib\n"
           "leak:libgobject\n"
           "leak:libdbus\n"
           "leak:libGLX\n"
           "leak:libEGL\n"
           "leak:libxkbcommon\n"
           "leak:libICE\n"
           "leak:libSM\n"
           // NTL's scratch space for each thread, held from its TLS.
           "leak:libntl\n";
}

extern "C" const char* __ubsan_default_options() {
    return "print_stacktrace=1:halt_on_error=1";
}

// The leak checker of this compiler walks each thread's dynamic TLS blocks
// from a list the C library can leave pointing at blocks already freed once
// a library loaded at run time (Qt's own plugins, under the chart's) is let
// go; it then crashes at exit and the program ends with status 1. Without
// the TLS as roots the check can only report more, never hide a leak: what
// the libraries above hold from their TLS is suppressed with the rest of
// theirs, and the suppressions used are not listed on stderr, which the
// tests read.
extern "C" const char* __lsan_default_options() {
    return "use_tls=0:print_suppressions=0";
}
