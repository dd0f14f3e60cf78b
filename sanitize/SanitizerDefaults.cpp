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
           "leak:libSM\n";
}

extern "C" const char* __ubsan_default_options() {
    return "print_stacktrace=1:halt_on_error=1";
}
