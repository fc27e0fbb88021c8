/* A shared library in place of ONNX Runtime that reports version 1.22.0 and no interface 23. */
#include <stddef.h>
#include <stdint.h>

typedef struct {
    const void* (*GetApi)(uint32_t version);
    const char* (*GetVersionString)(void);
} FakeApiBase;

static const void* fake_get_api(uint32_t version) {
    (void)version;
    return NULL;
}

static const char* fake_version(void) { return "1.22.0"; }

static const FakeApiBase fake_base = {fake_get_api, fake_version};

const FakeApiBase* OrtGetApiBase(void) { return &fake_base; }
