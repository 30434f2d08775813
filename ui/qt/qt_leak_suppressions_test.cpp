// Under LeakSanitizer (the asan preset): fontconfig keeps its caches until
// the process ends and never frees them; that is not ours to report.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
