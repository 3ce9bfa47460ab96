// A shared library that is not one of ours: it has no name table.
extern "C" int modnoexp_value() { return 1; }
