// A companion DLL that one build of the simulated library imports, as vendor
// libraries import DLLs installed beside them: Kivmod must load such a
// library from its installation folder.
extern "C" __declspec(dllexport) int QcCompanionReady(void) { return 1; }
