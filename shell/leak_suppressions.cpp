// Leak checks of sanitizer builds: fontconfig keeps its caches for the life
// of the process by design, so what it holds at exit is not ours to free.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libQt6Gui.so\n";
}
