// Linked into every fuzz target: the font library keeps the caches it makes on
// first use for the life of the program; they are not leaks of the code fuzzed.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
