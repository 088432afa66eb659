// The library the run-time loading tests open: one exported function and one exported value.

extern "C" __attribute__((visibility("default"))) int fw_test_add_one(int value) {
    return value + 1;
}

extern "C" __attribute__((visibility("default"))) const char fw_test_name[] = "FwPlatformTestLib";
