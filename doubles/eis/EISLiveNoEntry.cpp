// A build of the stabilisation engine library that lacks the entry symbol EISLibGet, for the
// "no entry symbol" load failure.
extern "C" __attribute__((visibility("default"))) int EISLiveNoEntryMarker(void) { return 1; }
