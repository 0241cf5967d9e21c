// The floor of a start-up with the shared C++ runtime: a program that does nothing, linked as vok
// is (the hardening and link options of the build) and against libstdc++ as vok must be, so that
// bench/run_all.sh can put what the loader and the kernel spend on that beside vok's and touch's
// whole runs over one file.
int main() { return 0; }
