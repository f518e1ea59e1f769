// The software GL driver keeps worker threads and small allocations alive to the end of the
// process; the leak checker can neither stop those threads reliably nor tell their memory from
// ours, so leak checking is off for the drawing tests. Address and undefined-behaviour checks
// stay on.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }
