// A shared library that is no driver: it exports no descriptor.
extern "C" int plcport_no_descriptor() { return 0; }
