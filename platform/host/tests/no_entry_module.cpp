// A shared object that is not a plug-in: it has no module entry.
extern "C" __attribute__((visibility("default"))) int not_a_module_entry() { return 7; }
