/* A shared library in place of ONNX Runtime that lacks its entry point. */
int ostrel_fake_runtime_marker(void) { return 1; }
