// The floors of a start-up: a program that does nothing, linked as vok is (the hardening and link
// options of the build). start_floor keeps the shared C++ runtime loaded as vok must have it
// while vok uses anything of it; start_floor_bare drops it (--as-needed), as a vok that needed
// nothing from it would. bench/run_all.sh puts what the loader and the kernel spend on each
// beside vok's and touch's whole runs over one file.
int main() { return 0; }
