// Compiles the test programs' precompiled header (test_pch.h) once.
