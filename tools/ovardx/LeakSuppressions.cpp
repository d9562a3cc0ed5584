// libgettextpo keeps a copy of each catalog's file name that po_file_free
// does not release; the leak checker of sanitizer builds is told to ignore
// it in the tool as in the test programs, which run the tool.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libgettextpo.so\n";
}
